#pragma once
// The wheel and Tab as the operator knows them from any desktop, for every window of the
// program.
//
// The wheel turns a drop-down or a number field only once the operator has given it the
// keyboard focus (a click into it, Tab; the focus a window gives its first control as it
// opens is not the operator's). Under a pointer that only passes over it, the
// wheel leaves its value and its focus alone and goes where it goes over the page around
// it. A page that turns with a scroll bar of its own (a block of channels a step) turns
// with the wheel anywhere over it, as over that bar; elsewhere the scroll area that holds
// the page scrolls.
//
// The operator chose a value, not a place: a control that a window refills with another
// channel's, unit's or record's value (a page turned, another unit, another run or file)
// is no longer chosen, though it keeps the focus, until the operator clicks into it or
// gives it the focus again.
//
// Tab and Shift+Tab leave a grid that only shows values for the window's next and previous
// control; the arrow keys still move inside it. A grid whose cells the operator edits (a
// box laid over the cell) keeps the Tab of its own.
class QAbstractItemView;
class QAbstractSlider;
class QApplication;
class QWidget;

namespace platform {

// From now on, for every widget of the application. Call once, after the QApplication is
// made and before any window.
void installDesktopInput(QApplication& app);

// The wheel over `page`, wherever no control under the pointer takes it, turns `bar` as
// over the bar itself (its change handler runs as for any move of the bar). Every move of
// the bar, however made, refills the page: it forgets the choices within it.
void scrollPageWith(QWidget& page, QAbstractSlider& bar);

// `within` (a control, or what holds controls) now shows the values of another channel,
// unit or record: the operator's choice of any control in it is forgotten.
void forgetChoices(QWidget& within);

// `arrows`, a scroll bar used as the spin button of the entry box `field`, step it with the
// wheel as a number field turns: only while the operator has put the focus in `field`.
void spinButtonOf(QWidget& field, QAbstractSlider& arrows);

// The grid's cells are edited through a box of its own: its Tab stays as it is.
void keepTabInGrid(QAbstractItemView& grid);

} // namespace platform

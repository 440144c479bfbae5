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
// over the bar itself (its change handler runs as for any move of the bar).
void scrollPageWith(QWidget& page, QAbstractSlider& bar);

// The grid's cells are edited through a box of its own: its Tab stays as it is.
void keepTabInGrid(QAbstractItemView& grid);

} // namespace platform

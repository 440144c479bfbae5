#pragma once
// The focus of an entry box as the operator meets it. A move of the focus into the box
// selects its whole text, so that typing replaces the value: Tab, a click, a move of the
// program's own (Enter, an arrow key), and the move that a box shown in between held up
// (the box gets the focus back with its window once the other box is closed). The
// click that gives the focus leaves that selection as it is; a later click into the
// box places the caret as usual.
//
// Focus that comes and goes with the window is no move: returning from another
// program, a popup or a box shown over the window selects nothing.
#include <Qt>

#include <functional>

class QWidget;

namespace platform {

// The focus reasons of a window that comes and goes, not of a move within it.
bool windowFocus(Qt::FocusReason reason);
// The same, and the menu bar taking the keys and giving them back: focus that chooses no
// control (platform/desktopinput.h). An entry box counts the menu bar's return as a move
// and selects its text, so windowFocus leaves that reason out.
bool passingFocus(Qt::FocusReason reason);

// Watches a QLineEdit or QPlainTextEdit for the rest of its life. `gotFocus`,
// when given, runs after each move of the focus into the box. Install it after the
// box's other event filters, so that it sees the focus click first.
void selectWholeTextOnFocus(QWidget& box, std::function<void()> gotFocus = {});

} // namespace platform

#pragma once
// A change of a window's skinned frame (its margins, its folded menu bar) changes the
// minimum size its layout gives the window, and every change of a top-level window's
// minimum size makes Qt send the window manager the window's size hints, with the
// window's present geometry as its own size. On a maximised or full-screen window that
// geometry is the screen's, and a window manager that takes the hints as the window's
// normal geometry then restores the window to the screen's size.
//
// MinimumSizeHold, held for the time of a frame change, keeps the window's layout from
// setting the minimum size until the change is complete, and sets it once at the end:
// a change that leaves the minimum as it was sends nothing. On a maximised or
// full-screen window the minimum waits until the window manager has given the window
// its own size back, so that the hints carry that size.
#include <QLayout>
#include <QPointer>

class QWidget;

namespace vornform {

class MinimumSizeHold {
public:
    explicit MinimumSizeHold(QWidget* window);
    ~MinimumSizeHold();
    MinimumSizeHold(const MinimumSizeHold&) = delete;
    MinimumSizeHold& operator=(const MinimumSizeHold&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QLayout> layout_;
    QLayout::SizeConstraint constraint_ = QLayout::SetNoConstraint;
};

} // namespace vornform

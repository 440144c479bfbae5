#pragma once
// Every change of a top-level window's minimum size makes Qt send the window manager the
// window's size hints, with the window's present geometry as its own size. On a
// maximised or full-screen window that geometry is the screen's, and a window manager
// that takes the hints as the window's normal geometry (icewm) then restores the window
// to the screen's size.
//
// So, from a window's first MinimumSizeHold on (or for good, see below), the minimum
// that its layout gives it waits while the window fills the screen, and is set once the
// window has its own size back:
// - while the window system holds the window maximised or full screen;
// - from a resize by the window system that makes the window fill the screen's work
//   area, until its state follows or a resize gives it a size of its own (a window
//   manager may resize the window before it tells the new state: icewm does);
// - after it has left that state, until the window system's resize to its own size has
//   come (a window manager may tell the state before it resizes: openbox does), or a
//   second has passed without one (its own size is the screen's);
// - while the X server already holds such a state or size that the window has not read
//   yet (a window manager has begun to maximise it);
// - while a MinimumSizeHold is held on it: for the time of a change of its frame, so
//   that the minimum is set once, for the frame as it ends.
// The window leaves the maximised state however it does: through the window manager, or
// by a resize of its own (which the window manager answers with the normal state).
// A change that leaves the minimum as it was sends nothing.
#include <QPointer>
#include <QSize>
#include <QWidget>

namespace platform {

class MinimumKeeper;

class MinimumSizeHold {
public:
    explicit MinimumSizeHold(QWidget* window);
    ~MinimumSizeHold();
    MinimumSizeHold(const MinimumSizeHold&) = delete;
    MinimumSizeHold& operator=(const MinimumSizeHold&) = delete;

    // The minimum size the host set on the window itself, 0 on each axis its layout
    // sets: what the window's minimum is once the layout sets it again. On a window
    // whose layout sets no minimum, the window's minimum as it stands.
    QSize hostMinimum() const;

private:
    QPointer<QWidget> window_;
    QPointer<MinimumKeeper> keeper_;
};

// For a window whose layout changes while it may be maximised (Kavrel's main window: a
// unit's texts appear as it comes online): from now on its layout's minimum waits as
// above whenever the window fills the screen.
void holdMinimumWhileFillingScreen(QWidget* window);

} // namespace platform

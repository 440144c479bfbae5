#pragma once
// Dialogs on a desktop that draws no window frames. Without a window manager a box has
// no frame and no caption: it is a grey rectangle of the main window's own face, placed
// over the main window's buttons, and a box that comes with a unit's reply is easily
// taken for part of the window. Clicks on the window then seem to go nowhere, since the
// box holds them. So, while the windows of the program carry no frame, every dialog gets
// a rim of its own; where the window system frames windows, dialogs are left as they are.

class QApplication;
class QWidget;

namespace platform {

// From now on, every dialog of the application that is shown over a frameless window
// gets its rim. Call once, after the QApplication is made.
void outlineDialogsWithoutFrame(QApplication& app);

// The rim a dialog got, or nullptr.
QWidget* dialogRim(const QWidget& dialog);

} // namespace platform

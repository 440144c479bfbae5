#pragma once
// A fixed dialog frame: a caption with a close box only, no minimise or maximise box,
// and no sizing. Qt tells the window manager the fixed size (WM_NORMAL_HINTS), but the
// Motif hints it writes under X11 always offer sizing and a sizing border; for such a
// window they are written again here, each time it is shown: move and close only, a
// border, a caption and its menu.
#include <QSize>

#include <array>
#include <cstdint>

class QWidget;

namespace platform {

// Fixes the window's size and keeps its frame a fixed dialog frame.
void makeFixedDialogFrame(QWidget& window, QSize size);

// The Motif hints of a fixed dialog frame (flags, functions, decorations, input mode,
// status), as the window manager reads them.
std::array<std::uint32_t, 5> fixedDialogMotifHints();

} // namespace platform

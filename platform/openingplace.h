#pragma once
// Where a window opens: its whole frame (the window manager's border and caption
// included) inside the work area of its screen, each time it is shown, and never
// afterwards, so that the operator may still drag it partly off the screen.
//
// Under X11 the frame is asked of the window manager before the window is mapped
// (_NET_REQUEST_FRAME_EXTENTS), so that the window opens in its place at once. Where the
// manager cannot tell it beforehand, the window is moved once, when it shows framed.
#include <QMargins>
#include <QRect>

class QWidget;

namespace platform {

enum class OpeningPlace {
    OnOwner,   // centred on its owner's frame (on the work area without a shown owner)
    OnScreen,  // centred on the work area
    AsPlaced,  // where Qt or the window manager puts it
};

// From now on `window` opens by `place`, its frame inside the work area; a window that
// may be resized is first cut to the work area, frame included.
void placeOnOpening(QWidget& window, OpeningPlace place);

// The same for a window that calls it itself from its showEvent (before it is mapped).
void placeOpeningWindow(QWidget& window, OpeningPlace place);

// The frame rectangle `wanted` moved into `room` as little as needed. A frame wider than
// the room keeps its caption bar (above the client's width of `frame`) on it, only its
// side borders off; one taller keeps its top with the caption on it.
QRect frameInRoom(QRect wanted, QMargins frame, QRect room);

} // namespace platform

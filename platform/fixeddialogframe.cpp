#include "platform/fixeddialogframe.h"

#include <QEvent>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// The Motif window manager hints (MwmUtil.h).
constexpr std::uint32_t kHintsFunctions = 1u << 0;
constexpr std::uint32_t kHintsDecorations = 1u << 1;
constexpr std::uint32_t kFunctionMove = 1u << 2;
constexpr std::uint32_t kFunctionClose = 1u << 5;
constexpr std::uint32_t kDecorBorder = 1u << 1;
constexpr std::uint32_t kDecorTitle = 1u << 3;
constexpr std::uint32_t kDecorMenu = 1u << 4;

void writeMotifHints(const QWindow& window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;  // not X11: the window system draws the frame from the window's flags
    static const char kName[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(kName), kName), nullptr);
    if (!atom)
        return;
    const std::array<std::uint32_t, 5> hints = fixedDialogMotifHints();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), atom->atom,
                        atom->atom, 32, static_cast<std::uint32_t>(hints.size()), hints.data());
    std::free(atom);
    xcb_flush(connection);
}

// Writes the hints after Qt wrote its own: once Qt has made the native window (so that a
// window manager asked for the frame before the window shows tells this one), and when
// the window is shown (Qt writes them again when the window's flags change, which hides
// it).
class FrameKeeper : public QObject {
public:
    explicit FrameKeeper(QWidget& window) : QObject(&window)
    {
        window.installEventFilter(this);
        if (window.testAttribute(Qt::WA_WState_Created) && window.windowHandle())
            writeMotifHints(*window.windowHandle());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) {
            if (const QWindow* handle = static_cast<QWidget*>(watched)->windowHandle())
                writeMotifHints(*handle);
        }
        return false;
    }
};

} // namespace

std::array<std::uint32_t, 5> fixedDialogMotifHints()
{
    return {kHintsFunctions | kHintsDecorations, kFunctionMove | kFunctionClose, kDecorBorder | kDecorTitle | kDecorMenu,
            0, 0};
}

void makeFixedDialogFrame(QWidget& window, QSize size)
{
    window.setFixedSize(size);
    new FrameKeeper(window);
}

} // namespace platform

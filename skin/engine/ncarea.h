#pragma once
// The non-client area of a skinned host: the interface between the frame manager and
// the object that gives the frame its look (the caption painter), and the fixed metrics
// and codes both speak.
#include <QObject>
#include <cstdint>

class QPainter;

namespace vornform {

// Hit-test codes.
enum HitCode : int {
    HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3, HTMENU = 5,
    HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14,
    HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17,
};

// Window commands of the caption buttons and the window menu.
enum SysCommand : int {
    SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120,
};

// Fixed metrics of the frame.
inline constexpr int SM_CYCAPTION = 19;
inline constexpr int SM_CXFRAME = 4;
inline constexpr int SM_CYFRAME = 4;

// Window styles the look reads of its host.
struct HostStyle {
    bool closeShown = true;     // WS_SYSMENU
    bool maximizeShown = true;  // WS_MAXIMIZEBOX
    bool minimizeShown = true;  // WS_MINIMIZEBOX
    bool maximized = false;     // WS_MAXIMIZE
    bool sizable = true;        // WS_THICKFRAME
};

// What decides the look of the non-client area. Painting goes to `hDC`, a painter on
// the window's picture (window coordinates: the rectangle is (0, 0, width, height)).
class INCAreaModifier {
public:
    virtual ~INCAreaModifier() = default;
    virtual quint32 hWnd() = 0;
    virtual void getTopMarginHeight(int& cy) = 0;
    virtual void getLeftMarginWidth(int& cx) = 0;
    virtual void getRightMarginWidth(int& cx) = 0;
    virtual void getBottomMarginHeight(int& cy) = 0;
    virtual void ncPaint(QPainter& hDC, int left, int top, int right, int bottom) = 0;
    virtual void hitTest(int x, int y, int& hitCode) = 0;
    virtual void ncMouseDown(int x, int y, bool& handled, QPainter& hDC, int left, int top, int right, int bottom) = 0;
    virtual void ncMouseUp(int x, int y, QPainter& hDC, int left, int top, int right, int bottom) = 0;
    virtual void initMenuPopup(qint64 wParam, qint64 lParam) = 0;
    virtual void exitMenuLoop() = 0;
    virtual std::int32_t altKeyAccelerator(int vKey) = 0;
    // The object whose lifetime guards the modifier: a destroyed one is never called.
    virtual QObject* modifierObject() = 0;
};

// The dynamic property of a skinned host that names its modifier.
inline constexpr char kModifierProperty[] = "zoqeCNCImplementation";

} // namespace vornform

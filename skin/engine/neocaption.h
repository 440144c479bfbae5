#pragma once
// The skinned caption painter: gives a host its caption, frame and menu band from two
// pictures (a caption strip and a border strip). It is the frame manager's modifier:
// margins, painting, hit tests and the caption buttons.
#include "skin/engine/memdc.h"
#include "skin/engine/ncarea.h"

#include <QByteArray>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <memory>

class QWidget;

namespace vornform {

class MenuBar;
class NCCalcSize;

// A font as the drawing calls take it, at 96 dpi.
struct LogFont {
    int height = 0;        // negative: character height in pixels
    int weight = 0;        // 400 normal, 700 bold
    quint8 italic = 0, underline = 0, strikeOut = 0;  // 255 when set
    int charset = 0;
    QByteArray faceName;   // code page 936, at most 31 bytes, no character split
};
LogFont fontToLogFont(const QFont& font, int charset = 134, int dpi = 96);
// The QFont that draws a LogFont.
QFont fontOf(const LogFont& logFont);

class NeoCaption : public QObject, public INCAreaModifier {
    Q_OBJECT
public:
    NeoCaption();
    ~NeoCaption() override;

    // Attaches to `form` with the two pictures and the strip layout numbers; errors of
    // the frame manager (an invalid window) reach the caller.
    void attach(QWidget* form, const QImage& picCaption, const QImage& picBorder, int buttonWidth, int buttonHeight,
                int activeLeftEnd, int activeRightStart, int activeRightEnd, int inactiveOffset, int menuStyle,
                int skin);
    void detach();

    quint32 activeCaptionColor = 0xCCCCCC;
    quint32 inActiveCaptionColor = 0x999999;
    quint32 activeMenuColor = 0;
    quint32 activeMenuColorOver = 0;
    quint32 inActiveMenuColor = 0x808080;
    quint32 menuBackgroundColor = 0xFFFFFF;
    QFont captionFont;
    std::shared_ptr<QFont> menuFont;

    NCCalcSize* frame() const { return frame_.get(); }
    MenuBar* menuBar() const { return bar_.get(); }
    // Button rectangles of the last paint: 0 close, 1 maximize or restore, 2 minimize.
    QRect buttonRect(int index) const;

    // INCAreaModifier.
    quint32 hWnd() override { return hwnd_; }
    void getTopMarginHeight(int& cy) override { cy = caption_.height(); }
    void getLeftMarginWidth(int& cx) override { cx = border_.height(); }
    void getRightMarginWidth(int& cx) override { cx = border_.height(); }
    void getBottomMarginHeight(int& cy) override { cy = border_.height(); }
    void ncPaint(QPainter& hDC, int left, int top, int right, int bottom) override;
    void hitTest(int x, int y, int& hitCode) override;
    void ncMouseDown(int x, int y, bool& handled, QPainter& hDC, int left, int top, int right, int bottom) override;
    void ncMouseUp(int x, int y, QPainter& hDC, int left, int top, int right, int bottom) override;
    void initMenuPopup(qint64 wParam, qint64 lParam) override;
    void exitMenuLoop() override;
    std::int32_t altKeyAccelerator(int vKey) override;
    QObject* modifierObject() override { return this; }

private:
    void drawCaptionButton(QPainter& hDC, int index, int state);

    QPointer<QWidget> form_;
    std::unique_ptr<NCCalcSize> frame_;
    quint32 hwnd_ = 0;
    MemDC border_, caption_, captionComp_, borderComp_;
    std::unique_ptr<MenuBar> bar_;
    int buttonWidth_ = 19, buttonHeight_ = 20, activeLeftEnd_ = 90, activeRightStart_ = 140, activeRightEnd_ = 240,
        inactiveOffset_ = 400;
    int skin_ = 0;
    struct WinRectI {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    };
    WinRectI buttons_[3];
    bool shown_[3] = {false, false, false};
    bool pressed_[3] = {false, false, false};
    bool maximized_ = false;
};

} // namespace vornform

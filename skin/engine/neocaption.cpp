#include "skin/engine/neocaption.h"

#include "platform/codepage.h"
#include "platform/minimumhold.h"
#include "skin/engine/enginestate.h"
#include "skin/engine/menubar.h"
#include "skin/engine/nccalcsize.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <optional>

namespace vornform {
namespace {

// Copies w x h pixels of `src` from (sx, sy) to (dx, dy), never reading outside the
// picture: the part of the rectangle that lies outside is left out.
void blit(QPainter& p, int dx, int dy, const QImage& src, int sx, int sy, int w, int h)
{
    const QRect wanted(sx, sy, w, h);
    const QRect inside = wanted & src.rect();
    if (inside.isEmpty())
        return;
    p.drawImage(QPoint(dx + inside.x() - sx, dy + inside.y() - sy), src, inside);
}

// Halves to even, as the size of a font object is rounded to a whole number.
int roundHalfEven(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

// MulDiv: a * b / c rounded half away from zero.
int mulDiv(int a, int b, int c)
{
    const double v = double(a) * b / c;
    return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

constexpr quint32 rgb(int r, int g, int b)
{
    return quint32(r) | (quint32(g) << 8) | (quint32(b) << 16);
}

bool darkTitle(int skin)
{
    switch (skin) {
    case 10: case 11: case 15: case 19: case 22: case 23: return true;
    default: return false;
    }
}

// Asks for the activation of `form`'s window. Made frameless, the window was shown anew:
// Qt then counts it inactive even where the window system has kept its focus, and no
// activation change would follow; there Qt is told that it is active.
void askActivation(QWidget* form)
{
    QWidget* window = form->window();
    if (window->windowHandle() && QGuiApplication::focusWindow() == window->windowHandle() &&
        QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
    else
        form->activateWindow();
}

} // namespace

LogFont fontToLogFont(const QFont& font, int charset, int dpi)
{
    LogFont lf;
    // The face name in code page 936, cut to 31 bytes on a character boundary.
    const QString name = font.family();
    for (int i = 0; i < name.size();) {
        const int len = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QByteArray bytes = platform::toCp936(name.mid(i, len));
        if (lf.faceName.size() + bytes.size() > 31)
            break;
        lf.faceName += bytes;
        i += len;
    }
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    lf.height = -mulDiv(roundHalfEven(points), dpi, 72);
    lf.weight = font.bold() ? 700 : 400;
    lf.italic = font.italic() ? 255 : 0;
    lf.underline = font.underline() ? 255 : 0;
    lf.strikeOut = font.strikeOut() ? 255 : 0;
    lf.charset = charset & 0xFF;
    return lf;
}

QFont fontOf(const LogFont& lf)
{
    QFont font(platform::fromCp936(lf.faceName));
    font.setPixelSize(std::max(1, std::abs(lf.height)));
    font.setWeight(lf.weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(lf.italic != 0);
    font.setUnderline(lf.underline != 0);
    font.setStrikeOut(lf.strikeOut != 0);
    return font;
}

NeoCaption::NeoCaption()
{
    // A new font object: "宋体", 9 points.
    captionFont = QFont(QStringLiteral("宋体"));
    captionFont.setPointSizeF(9);
    menuFont = std::make_shared<QFont>(captionFont);
}

NeoCaption::~NeoCaption() = default;

void NeoCaption::attach(QWidget* form, const QImage& picCaption, const QImage& picBorder, int buttonWidth,
                        int buttonHeight, int activeLeftEnd, int activeRightStart, int activeRightEnd,
                        int inactiveOffset, int menuStyle, int skin)
{
    // Window updates wait until the frame is whole; whatever happens, they come back.
    struct UpdatesHeld {
        QPointer<QWidget> w;
        explicit UpdatesHeld(QWidget* widget) : w(widget)
        {
            if (w)
                w->setUpdatesEnabled(false);
        }
        ~UpdatesHeld()
        {
            if (w)
                w->setUpdatesEnabled(true);
        }
    } held(form);
    // The window's minimum size is set once, for the frame as it ends.
    platform::MinimumSizeHold minimum(form);

    // A new skin on the same window changes its artwork, sizes and paint only: the window
    // keeps the flags of the frame, and the host's own ones pass to the new frame manager.
    std::optional<Qt::WindowFlags> ownFlags;
    if (frame_ && form && frame_->host() == form)
        ownFlags = frame_->detachKeepingFlags();
    detach();
    form_ = form;
    skin_ = skin;
    // New surfaces for the new pictures.
    for (MemDC* dc : {&caption_, &border_, &captionComp_, &borderComp_})
        dc->freeSurface();
    caption_.createFromPicture(picCaption);
    border_.createFromPicture(picBorder);
    buttonWidth_ = buttonWidth;
    buttonHeight_ = buttonHeight;
    activeLeftEnd_ = activeLeftEnd;
    activeRightStart_ = activeRightStart;
    activeRightEnd_ = activeRightEnd;
    inactiveOffset_ = inactiveOffset;
    hwnd_ = EngineState::instance().handles().handleOf(form);

    bar_ = std::make_unique<MenuBar>();
    bar_->attach(hwnd_, menuStyle);
    bar_->setMenuFont(menuFont);
    bar_->setMenuColors(activeMenuColor, activeMenuColorOver, inActiveMenuColor, menuBackgroundColor);
    bar_->setCaptionHeight(caption_.height());

    frame_ = std::make_unique<NCCalcSize>();
    frame_->attach(this, ownFlags);
    frame_->display(form);

    if (form && form->isVisible()) {
        askActivation(form);
        form->raise();
        form->setFocus();
        Subclasser::sendMessage(form, WM_NCACTIVATE, 1);
    }
}

void NeoCaption::detach()
{
    platform::MinimumSizeHold minimum(form_);
    if (frame_)
        frame_->detach();
    if (bar_)
        bar_->detach();
}

QRect NeoCaption::buttonRect(int index) const
{
    if (index < 0 || index > 2)
        return {};
    const WinRectI& r = buttons_[index];
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

void NeoCaption::ncPaint(QPainter& hDC, int lLeft, int lTop, int lRight, int lBottom)
{
    if (!frame_)
        return;
    const int H = caption_.height();
    const int B = border_.height();
    const bool A = frame_->windowActive();

    // 1. Work surfaces (they only grow).
    captionComp_.setWidth(lRight - lLeft + 1);
    captionComp_.setHeight(H);
    borderComp_.setWidth(2 * border_.width());
    borderComp_.setHeight(lBottom - lTop + 1);
    QPainter* cp = captionComp_.hDC();
    QPainter* bp = borderComp_.hDC();
    if (!cp || !bp)
        return;
    const QImage& strip = caption_.image();

    // 2. Title font: bold while active.
    LogFont lf = fontToLogFont(captionFont);
    if (A)
        lf.weight = 700;
    const QFont titleFont = fontOf(lf);

    // 3-5. Caption pieces: the inactive copy lies inactiveOffset further right.
    const int s = A ? 0 : inactiveOffset_;
    blit(*cp, lLeft, lTop, strip, s, 0, activeLeftEnd_ + lLeft, H);
    const int R = activeRightEnd_ - activeRightStart_ + 1;
    int x = lRight - R + 1;
    const bool narrow = x < R + lLeft;
    if (narrow)
        x = R + lLeft;
    blit(*cp, x, lTop, strip, s + activeRightStart_, 0, R, H);

    // 6. Caption buttons by the host's style.
    const HostStyle style = frame_->hostStyle();
    maximized_ = style.maximized;
    shown_[0] = style.closeShown;
    shown_[1] = style.maximizeShown;
    shown_[2] = style.minimizeShown;
    const int base = x + R - B + 4;
    int left = base;
    for (int i = 0; i < 3; ++i) {
        WinRectI& r = buttons_[i];
        if (shown_[i]) {
            left -= buttonWidth_ + 1;
            r = {left, lTop + 5, left + buttonWidth_ + 1, lTop + 5 + buttonHeight_};
            drawCaptionButton(*cp, i, 0);
        } else {
            r = {left, lTop + 5, left, lTop + 5};  // not shown: no room, the next takes its place
        }
    }

    // 7. Middle pieces from a fixed 90.
    for (int c = lLeft + 90; c < x; c += 52)
        blit(*cp, c, 0, strip, s + activeLeftEnd_ + 1, 0, std::min(52, x - c), H);

    // 8. Title and icon.
    const QColor colour = toQColor(translateColor(A ? (darkTitle(skin_) ? rgb(20, 20, 20) : 0xFFFFFFu) : rgb(170, 180, 167)));
    if (!narrow && form_ && !form_->windowTitle().isEmpty()) {
        const QRect text(QPoint(lLeft + 28, 8), QPoint(lRight - 80 - 1, 8 + (H - B - 2) / 2 - 1));
        cp->setFont(titleFont);
        cp->setPen(colour);
        const QFontMetrics metrics(titleFont, &captionComp_.image());
        const QString shown = metrics.elidedText(form_->windowTitle(), Qt::ElideRight, std::max(0, text.width()));
        cp->save();
        cp->setClipRect(text);
        cp->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
        cp->restore();
        const QIcon icon = form_->windowIcon();
        if (!icon.isNull())
            cp->drawPixmap(7, 5, icon.pixmap(16, 16));
    }

    // 9. Menu band.
    if (bar_) {
        bar_->setHMenu(frame_->hMenu());
        LogFont normal = lf;
        normal.weight = 400;
        bar_->render(fontOf(normal), *cp, 10, 30, x + 80, H / 2, 3 - H / 2);
    }

    // 10. The caption row in one block.
    blit(hDC, 0, 0, captionComp_.image(), 0, 0, captionComp_.width(), H);

    // 11. Sides: cells 0 and 4 side by side, doubled downwards.
    if (B > 0) {
        const QImage& border = border_.image();
        const int y0 = H + lTop;
        blit(*bp, 0, y0, border, 0, 0, B, B);
        blit(*bp, B, y0, border, 4 * B, 0, B, B);
        int filled = B;
        while (y0 + filled < lBottom - B) {
            const QImage block = borderComp_.image().copy(0, y0, 2 * B, filled);
            bp->drawImage(0, y0 + filled, block);
            filled *= 2;
        }
        const int sideHeight = lBottom - y0;
        blit(hDC, lLeft, y0, borderComp_.image(), 0, y0, B, sideHeight);
        blit(hDC, lRight - B, y0, borderComp_.image(), B, y0, B, sideHeight);

        // 12. Bottom edge in the caption composition's top rows.
        blit(*cp, lLeft + B, 0, border, 3 * B, 0, B, B);
        for (int pos = lLeft + 2 * B; pos < lRight - B; pos += B) {
            const QImage block = captionComp_.image().copy(pos - B, 0, B, B);
            cp->drawImage(pos, 0, block);
        }
        blit(*cp, lLeft, 0, border, 2 * B, 0, B, B);
        blit(*cp, lRight - B, 0, border, 6 * B, 0, B, B);
        blit(hDC, lLeft, std::max(lBottom - B, H), captionComp_.image(), 0, 0, captionComp_.width(), B);
    }
}

void NeoCaption::drawCaptionButton(QPainter& hDC, int index, int state)
{
    if (index < 0 || index > 2 || !shown_[index])
        return;
    const int sy = state == 1 ? buttonHeight_ : 0;
    int sx = 240 + 3 * buttonWidth_;
    if (index == 0)
        sx = 240;
    else if (index == 1)
        sx = maximized_ ? 240 + buttonWidth_ : 240 + 2 * buttonWidth_;
    blit(hDC, buttons_[index].left, buttons_[index].top, caption_.image(), sx, sy, buttonWidth_, buttonHeight_);
}

void NeoCaption::hitTest(int x, int y, int& hitCode)
{
    // The system area ends above the menu band.
    if (x >= 12 && x < 42 && y >= 11 && y < 30) {
        hitCode = HTSYSMENU;
        return;
    }
    bool over[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        if (shown_[i] && buttons_[i].contains(x, y)) {
            over[i] = true;
            hitCode = HTSYSMENU;
        }
    }
    // A pressed button that the pointer left is drawn normal again.
    if (frame_)
        frame_->paintOnWindow([&](QPainter& p) {
            for (int i = 0; i < 3; ++i)
                if (shown_[i] && pressed_[i] != over[i])
                    drawCaptionButton(p, i, 0);
        });
}

void NeoCaption::ncMouseDown(int x, int y, bool& handled, QPainter& hDC, int, int, int, int)
{
    for (int i = 0; i < 3; ++i) {
        if (shown_[i] && buttons_[i].contains(x, y)) {
            drawCaptionButton(hDC, i, 1);
            pressed_[i] = true;
            handled = true;
        }
    }
}

void NeoCaption::ncMouseUp(int x, int y, QPainter& hDC, int, int, int, int)
{
    if (frame_) {
        if (shown_[0] && pressed_[0] && buttons_[0].contains(x, y))
            frame_->sysCommand(SC_CLOSE);
        if (shown_[1] && pressed_[1] && buttons_[1].contains(x, y))
            frame_->sysCommand(maximized_ ? SC_RESTORE : SC_MAXIMIZE);
        if (shown_[2] && pressed_[2] && buttons_[2].contains(x, y))
            frame_->sysCommand(SC_MINIMIZE);
    }
    for (int i = 0; i < 3; ++i) {
        drawCaptionButton(hDC, i, 0);
        pressed_[i] = false;
    }
}

void NeoCaption::initMenuPopup(qint64 wParam, qint64)
{
    if (bar_)
        bar_->preparePopupMenu(wParam);
}

void NeoCaption::exitMenuLoop()
{
    if (bar_)
        bar_->restoreMenus();
}

std::int32_t NeoCaption::altKeyAccelerator(int vKey)
{
    return bar_ && bar_->openByAccessKey(vKey) ? -1 : 0;
}

} // namespace vornform

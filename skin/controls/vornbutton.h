#pragma once
// VornButton: the skinned push button. Fifteen looks, four colour schemes, pictures,
// relief effects, a check-box behaviour, hover tracking and the skin face of its Style.
// The control draws into a persistent image of its client area; a repaint shows it.
#include "skin/controls/pictureclip.h"
#include "skin/engine/controlbase.h"
#include "skin/engine/memdc.h"
#include "skin/engine/propertybag.h"

#include <QFont>
#include <QImage>
#include <QRegion>
#include <memory>

namespace vornform {

class CTimer;

class VornButton : public ControlBase {
    Q_OBJECT
public:
    // The type library's help string of a member; empty where it has none.
    static QString helpText(qint32 dispid);
    // Events of the event interface.
    enum Event : qint32 { Click = 1, MouseDown, MouseMove, MouseUp, KeyPress, KeyDown, KeyUp, MouseOver, MouseOut };

    explicit VornButton(QWidget* parent = nullptr);
    ~VornButton() override;

    void initNew() override;
    QVariantMap writeProperties() const override;
    void setAmbient(const Ambient& ambient) override;

    // What the painter and tests read.
    const QImage& surface() const { return surface_; }
    const QRegion& windowRegion() const { return windowRegion_; }
    const PictureClip& clip() const { return pc_; }
    int drawings() const { return drawings_; }
    int style() const { return style_; }
    const QString& caption() const { return caption_; }
    bool value() const { return value_; }
    bool isHovering() const { return hovering_; }
    int currentState() const { return currentState_; }
    QChar accessKey() const { return accessKey_; }
    QRect focusRect() const { return focusRect_; }
    // Layout (client pixels; caption rectangle as left, top, right, bottom).
    WinRect captionRect() const { return captionRect_; }
    QPoint picturePosition() const { return {pictureX_, pictureY_}; }
    QSize pictureSize() const { return {pictureWidth_, pictureHeight_}; }

    struct Palette {
        quint32 face = 0, light = 0, highlight = 0, shadow = 0, dark = 0;
        quint32 captionText = 0, captionOver = 0, select = 0, selectLight = 0, xpFace = 0, maskRgb = 0;
    };
    const Palette& palette() const { return pal_; }

protected:
    void readBag(const QVariantMap& bag) override;

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void registerMembers();
    void report(const QString& key) { emit propertyChanged(key); }

    // Model: the button's state, caption, pointer and access keys, and its mouse handling.
    void setStyle(qint64 value);
    void setCaption(const QString& text);
    void setHandPointer(bool on);
    void applyPointer();
    void setAccessKeys();
    void resizeProcedure();
    void buttonDown(int button, int shift, double x, double y);
    void buttonUp(int button, int shift, double x, double y);
    void clickAction();
    void ambientChanged();
    void overTimerTick();
    bool isMouseOver() const;
    void startHover();
    void stopHover();
    void disableRefresh();
    void refresh();
    void grabAccessKey();

    // Painter.
    void redraw(int state, bool forced);
    void redrawCurrent(bool forced) { redraw(currentState_, forced); }
    void setColors();
    quint32 S(quint32 c, int d) const;
    quint32 P(quint32 c, int d) const;
    void drawRect(int x, int y, int w, int h, quint32 c, bool frameOnly);
    void drawLine(int x1, int y1, int x2, int y2, quint32 c);
    void putPixel(int x, int y, quint32 c);
    void drawFrame(quint32 c1, quint32 c2, quint32 c3, quint32 c4, bool inset = false, bool outerOnly = false);
    void drawEllipse(int x, int y, int w, int h, quint32 pen, quint32 brush);
    void paintFocus();
    void corners(quint32 c);
    void xpBorder();
    void xpDownGradient();
    void xpPressed();
    void xpRing(quint32 c1, quint32 c2, quint32 c3, quint32 c4, quint32 c5, quint32 c6);
    void macBevel();
    void javaFocus();
    void softGradient();
    void boldDefaultCaption();
    void hoverCaption();
    void drawNormal();
    void drawPressed();
    void drawDisabled();
    void makeRegion();
    void drawBackgroundCopy();
    void copyParentBackground();
    bool isDefault() const { return displayAsDefault(); }

    // Caption and layout.
    void measurePicture();
    void calcRects();
    void placePicture();
    void paintCaptionText(int n);
    void drawCaptionEffect(const WinRect& r);
    void drawCaption(const WinRect& r, quint32 colour);
    quint32 captionColour() const;

    // Skin face and pictures.
    void drawSkinFace(int cell);
    void drawPicture(int ps);
    void drawPictureEffect(int a, const Picture& picture);
    void blit(int x, int y, const Picture& picture, qint32 solid, bool darkOnly, bool grey, bool blend);

    // Public properties.
    quint32 backColor_ = rgbDefaultFace();
    quint32 backOver_ = rgbDefaultFace();
    quint32 foreColor_ = 0x80000012u;
    quint32 foreOver_ = 0x80000012u;
    quint32 maskColor_ = 0xC0C0C0u;
    qint32 buttonType_ = 1;
    bool enabled_ = true;
    QFont font_;
    qint32 colorScheme_ = 1;
    bool showFocusRect_ = true;
    qint16 mousePointer_ = 0;
    Picture mouseIcon_;
    bool handPointer_ = false;
    bool softBevel_ = false;
    Picture pictureNormal_;
    Picture pictureOver_;
    qint32 picturePosition_ = 0;
    bool useMaskColor_ = true;
    bool useGreyscale_ = false;
    qint32 specialEffect_ = 0;
    bool checkBoxBehaviour_ = false;
    bool value_ = false;
    qint32 style_ = 1;
    QString caption_ = QStringLiteral("VornButton");

    // Internal state.
    int currentState_ = 0;
    QString lastCaption_;
    bool hovering_ = false;
    bool hasFocus_ = false;
    bool drawingEnabled_ = true;
    bool resizeLocked_ = false;
    int lastButton_ = 0;
    int lastKey_ = 0;
    bool pressedForClick_ = false;  // a left press (not a double click's) awaits its release
    QRect focusRect_;
    QRegion windowRegion_;
    QChar accessKey_;
    int shortcutId_ = 0;
    int W_ = 0;
    int H_ = 0;
    int drawings_ = 0;
    bool renderingForCopy_ = false;

    Palette pal_;
    MemDC backgroundCopy_;
    bool haveBackgroundCopy_ = false;
    PictureClip pc_{1, 5};
    std::shared_ptr<CTimer> overTimer_;
    QImage surface_;

    // Layout.
    WinRect startRect_{0, 0, 0, 0};
    WinRect captionRect_{0, 0, 0, 0};
    WinRect pressedCaptionRect_{0, 0, 0, 0};
    int captionRectWidth_ = 0;
    int captionRectHeight_ = 0;
    int pictureX_ = 0;
    int pictureY_ = 0;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    int captionState_ = 0;
    quint32 lastTextColour_ = 0;

    static constexpr quint32 rgbDefaultFace() { return 0xE0E0E0u; }
};

// The Qt key as the platform's key code: letters and digits as their upper-case
// character, Space 32, arrows 37-40 and the other keys of the Windows table; 0 for
// a key without a code.
int windowsKeyCode(int qtKey);
// The Qt cursor of a pointer code 0-15 (0 the default, 1 and 4 the arrow).
Qt::CursorShape cursorShapeOf(int pointer);

} // namespace vornform

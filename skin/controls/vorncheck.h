#pragma once
// VornCheck (a three-state check box) and VornOption (an option button): a 13 x 13
// state picture, one cell of the skin's cell strip, followed by a transparent caption.
// The cell follows the value, hover, a left press and the enabled state; a 10 ms leave
// timer notices the pointer leaving, shows the normal cell and raises MouseOut.
#include "skin/controls/pictureclip.h"
#include "skin/engine/controlbase.h"

#include <QFont>
#include <QImage>
#include <memory>

namespace platform {
class Ticker;
}

namespace vornform {

class StateCellControl : public ControlBase {
    Q_OBJECT
public:
    // Events of the event interface.
    enum Event : qint32 {
        Click = -600, KeyDown = -602, KeyPress = -603, KeyUp = -604, MouseOut = 1,
        MouseDown = -605, MouseMove = -606, MouseUp = -607,
    };
    // The caption's colour while disabled, RGB(161, 161, 146).
    static constexpr quint32 kDisabledCaption = 0x92A1A1u;

    ~StateCellControl() override;

    void initNew() override;
    QVariantMap writeProperties() const override;

    // What the drawing and tests read.
    const QImage& picture() const { return picture_; }
    int shownCell() const { return shownCell_; }   // -1 before the first cell
    int shownSkin() const { return shownSkin_; }   // the strip the cell came from
    qint32 storedValue() const { return value_; }
    int skin() const { return skin_; }
    QRect pictureRect() const { return pictureRect_; }
    QRect captionRect() const;
    QColor captionColour() const;
    const QString& caption() const { return caption_; }
    bool leaveTimerRunning() const;
    // The cell strip of a skin, as the control holds it.
    const PictureClip& strip(int skin) const { return clips_.at(skin); }

protected:
    StateCellControl(const QString& className, bool option, QWidget* parent);

    void readBag(const QVariantMap& bag) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

    // The value as the control's Value member gives and takes it.
    virtual QVariant valueVariant() const = 0;
    virtual qint32 valueOf(const QVariant& v) const = 0;
    // The click's change of the value (after Click).
    virtual void clickValue() = 0;
    void report(const QString& key) { emit propertyChanged(key); }
    void putValue(qint32 v);

    const bool option_;
    qint32 value_ = 0;

private:
    // Which part of the control a mouse event is on.
    enum class Part { Control, Picture, Label };

    void registerMembers(qint32 valueId, qint32 fontId, qint32 backId);
    void showCell(int cell);
    int baseOf(qint32 value) const;
    void showStateCell();
    void showDisabledCell();
    void showLookCell(int offset);
    void setControlEnabled(bool on);
    void setStyle(qint64 s);
    void layout();
    QSize labelSize() const;
    Part partAt(const QPointF& pos) const;
    void controlDown(int button, int shift, double x, double y);
    void controlMove(int button, int shift, double x, double y);
    void controlUp(int button, int shift, double x, double y);
    void controlClick();
    void startLeaveTimer();
    void leaveTick();

    QString source_;
    QString caption_;
    QFont font_;
    quint32 backColor_ = 0xE0E0E0u;
    quint32 foreColor_ = 0;
    bool enabled_ = true;
    qint16 skin_ = 0;
    std::vector<PictureClip> clips_;
    QImage picture_;
    int shownCell_ = -1;
    int shownSkin_ = -1;
    QRect pictureRect_;      // pixels
    QPointF labelPos_;       // pixels
    Part pressedPart_ = Part::Control;
    int pressedButtons_ = 0;
    bool secondPress_ = false;  // the press of a double click: its release is no click
    bool layingOut_ = false;
    std::unique_ptr<platform::Ticker> leaveTimer_;
};

class VornCheck : public StateCellControl {
    Q_OBJECT
public:
    explicit VornCheck(QWidget* parent = nullptr);
    // State: 0 Unchecked, 1 Checked, 2 Mixed; any other number is kept and shows no cell.
    static QString helpText(qint32 dispid);

protected:
    QVariant valueVariant() const override { return value_; }
    qint32 valueOf(const QVariant& v) const override;
    void clickValue() override;
};

class VornOption : public StateCellControl {
    Q_OBJECT
public:
    explicit VornOption(QWidget* parent = nullptr);
    static QString helpText(qint32 dispid);

protected:
    QVariant valueVariant() const override { return value_ != 0; }
    qint32 valueOf(const QVariant& v) const override;
    void clickValue() override;
};

} // namespace vornform

#pragma once
// VornPressBar: the skinned progress bar. A framed box (a drawing shape), a fill picture
// of its skin stretched to a width that grows with Value, and the value as "n%" text.
// The control lays its parts out in twips (15 per pixel) and draws in pixels.
#include "skin/engine/controlbase.h"

#include <QImage>

namespace vornform {

class VornPressBar : public ControlBase {
    Q_OBJECT
public:
    explicit VornPressBar(QWidget* parent = nullptr);

    void initNew() override;
    QVariantMap writeProperties() const override;

    // What the drawing and tests read: the fill's rectangle in twips and in pixels,
    // the fill picture, the percent text and where it starts (pixels).
    qint32 value() const { return value_; }
    qint32 step() const { return step_; }
    QRect fillTwips() const { return pf_; }
    QRect fillPixels() const;
    const QImage& fillPicture() const { return fillPicture_; }
    const QString& text() const { return text_; }
    QPoint textPosition() const;
    // The whole control as it shows.
    QImage render() const;

    // The type library's help text of a member.
    static QString helpText(qint32 dispid);

protected:
    void readBag(const QVariantMap& bag) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void registerMembers();
    void report(const QString& key) { emit propertyChanged(key); }
    void setValue(qint32 v);
    void setStyle(qint64 s);
    void layout();
    QSize textSize() const;

    qint32 value_ = 0;
    qint32 max_ = 100;
    qint32 min_ = 0;
    qint16 skin_ = 0;
    qint32 step_ = 0;
    // Design values of the parts; a new control keeps them.
    quint32 backColor_ = 0xE0E0E0u;
    qint16 borderStyle_ = 1;
    qint16 backStyle_ = 0;
    quint32 borderColor_ = 0;
    qint16 borderWidth_ = 1;
    quint32 fillColor_ = 0xE0E0E0u;
    qint16 fillStyle_ = 0;
    qint16 shape_ = 4;
    quint32 foreColor_ = 0;
    QString text_ = QStringLiteral("0%");
    QRect pf_;            // fill, twips
    QPoint textTwips_;    // percent text's left and top, twips
    QImage fillPicture_;
};

} // namespace vornform

#pragma once
// VornContainr: the panel on which a host places other controls. A header strip with a
// caption over a vertical gradient, a body with a second gradient and a one-pixel
// border, drawn on the control's persistent image under its children, from six
// colours that one of twelve themes can set at once.
#include "skin/engine/controlbase.h"

#include <QImage>

namespace vornform {

class ContainerHeader;

class VornContainr : public ControlBase {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 23;

    explicit VornContainr(QWidget* parent = nullptr);
    ~VornContainr() override;

    void initNew() override;
    QVariantMap writeProperties() const override;

    // What tests read: the body's image, the header's image, whether the header shows,
    // the caption's place and colour, and how often the control has repainted.
    const QImage& surface() const { return surface_; }
    const QImage& headerImage() const;
    bool headerVisible() const;
    QRect headerGeometry() const;
    QPoint captionPosition() const;
    QColor captionColour() const;
    int repaints() const { return repaints_; }

    // The colours of a theme 0-11 in the order a theme sets them.
    static const quint32 (&themeColours(int theme))[6];

protected:
    void readBag(const QVariantMap& bag) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void registerMembers();
    void report(const QString& key) { emit propertyChanged(key); }
    void applyTheme(qint32 theme);
    void layout();
    void redraw();
    void paintBody();
    void drawBorder();

    // Colours in the order of the bag.
    enum Colour { HeaderLight, HeaderDark, BackLight, BackDark, Border, Text, ColourCount };
    quint32 colours_[ColourCount] = {};
    QString caption_ = QStringLiteral("VornContainr");
    qint32 style_ = 0;
    qint32 theme_ = 0;
    QImage surface_;
    ContainerHeader* header_ = nullptr;  // the header strip, a child under the host's controls
    // The body area's size from the last layout; its design size until then.
    int bodyWidth_ = 161;
    int bodyHeight_ = 102;
    int repaints_ = 0;
};

} // namespace vornform

#pragma once
// VornSlider: a rail and a thumb picture holding a whole-number Value between Min and
// Max; the left button drags the thumb, and a small tip window shows the value during
// the drag. The control draws into a persistent image in pixels and never takes the
// focus.
#include "skin/engine/controlbase.h"
#include "skin/engine/memdc.h"

#include <QImage>
#include <QPointer>

class QLabel;

namespace vornform {

class VornSlider : public ControlBase {
    Q_OBJECT
public:
    // Events of the event interface.
    enum Event : qint32 { Change = 1, Click, ArrivedFirst, ArrivedLast, MouseDown, MouseUp };
    enum Orientation : qint32 { Horizontal = 0, Vertical = 1 };
    enum RailStyle : qint32 { Sunken = 0, Raised = 1, SunkenSoft = 2, RaisedSoft = 3, PictureRail = 99 };

    explicit VornSlider(QWidget* parent = nullptr);
    ~VornSlider() override;

    void initNew() override;
    QVariantMap writeProperties() const override;

    // The skin of the thumb (0-23): what the form-skin control sets on every slider of
    // its form. Raises 326 for a skin without a thumb bitmap and stores nothing.
    void setStyle(qint64 skin);

    // What tests and the demo read.
    const QImage& surface() const { return surface_; }
    const QImage& thumbPicture() const { return thumb_; }
    QPointF thumbPosition() const { return {thumbLeft_, thumbTop_}; }
    WinRect railRect() const { return railRect_; }
    bool isDragging() const { return dragging_; }
    int value() const { return value_; }
    int lastValue() const { return lastValue_; }
    // The value tip window while a drag shows it, else null.
    static QWidget* valueTipWindow();

protected:
    void readBag(const QVariantMap& bag) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void registerMembers();
    void report(const QString& key) { emit propertyChanged(key); }

    void loadThumbBitmap();
    void putValue(qint64 v);
    void putMin(qint64 v);
    void putMax(qint64 v);
    void putOrientation(qint64 v);
    void placeFromValue();
    int valueFromThumb();
    void layout();
    void redrawSlider();
    void placeThumb();
    void placeValueTip();
    static void unloadValueTip();
    void buttonDown(int button, int shift, double x, double y);
    void dragTo(double x, double y);
    void buttonUp(int button, int shift, double x, double y);
    double trackLength() const;
    bool pictureRail() const { return railStyle_ == PictureRail && !railPicture_.isNull(); }

    quint32 backColor_ = 0xE0E0E0u;
    QImage surface_;
    QImage thumb_;
    QImage railPicture_;
    double thumbLeft_ = 0;
    double thumbTop_ = 0;

    bool dragging_ = false;
    double grabX_ = 0;
    double grabY_ = 0;
    WinRect railRect_{0, 0, 0, 0};
    qint32 valueRange_ = 10;
    bool enabled_ = true;
    qint32 orientation_ = Horizontal;
    qint32 railStyle_ = RaisedSoft;
    bool showValueTip_ = true;
    qint16 min_ = 0;
    qint16 max_ = 10;
    qint16 value_ = 0;
    qint32 style_ = 0;
    qint32 lastValue_ = 0;
};

} // namespace vornform

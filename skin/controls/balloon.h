#pragma once
// The balloon of the tool tip controls: one balloon window and one shadow window per
// thread, in the engine state, shared by every VornToolTip. ShowTip hands its settings
// over in TipParams; the balloon's window timer shows it once the pointer has rested on
// the target, watches the pointer and the texts, and removes it.
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <utility>

namespace platform {
class Ticker;
}

namespace vornform {

struct TipParams {
    quint32 TargetWnd = 0;
    QString TitleText;
    QString TipText;
    QString FontName;
    double FontSize = 0;
    quint32 TipColor = 0;
    quint32 TitleColor = 0;
    quint32 FrameColor = 0;
    quint32 BackColor = 0;
    qint16 Icon = 0;
};

// A caption with access keys: "&&" shows one ampersand, "&x" underlines x (the first
// such character). The shown text and the underlined position (-1 for none).
std::pair<QString, int> accessKeyText(const QString& caption);

// The balloon window: no frame, never activated, transparent for input, shaped by its
// region. Lengths of its layout are twips (15 per pixel).
class BalloonWindow : public QWidget {
public:
    explicit BalloonWindow(const TipParams& params);

    int bodyWidth() const { return bw_; }   // BW, twips
    int bodyHeight() const { return bh_; }  // BH, twips
    const QString& titleText() const { return titleText_; }
    const QString& tipText() const { return tipText_; }
    quint32 backColor() const { return backColor_; }
    quint32 foreColor() const { return frameColor_; }
    // Moves the texts and the icon down by `twips` (the pointer points up).
    void shiftContent(int twips) { contentShift_ = twips; }
    void setShape(const QRegion& region);
    const QRegion& shape() const { return shape_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QFont tipFont_;
    QFont titleFont_;
    QString titleText_;
    QString tipText_;
    quint32 tipColor_;
    quint32 titleColor_;
    quint32 frameColor_;
    quint32 backColor_;
    QImage icon_;
    int bw_ = 0;
    int bh_ = 0;
    int titleTop_ = 0;
    int contentShift_ = 0;
    QRegion shape_;
};

class BalloonModule : public QObject {
public:
    static constexpr int kFirstInterval = 300;
    static constexpr int kWatchInterval = 10;  // as fast as the window timers go

    // The thread's module, made in the engine state on first use.
    static BalloonModule& instance();
    // The module when it exists, else null.
    static BalloonModule* find();
    ~BalloonModule() override;

    TipParams params;

    // Loads the balloon window with `params` when none is loaded (hidden, the timer at
    // 300 ms); a loaded one is left to its timer.
    void load();
    bool isLoaded() const { return !window_.isNull(); }
    BalloonWindow* window() const { return window_; }
    QWidget* shadow() const { return shadow_; }
    const std::array<QPoint, 4>& points() const { return points_; }
    int pointerOffset() const { return pointerOffset_; }
    bool tipShown() const { return tipShown_; }
    bool timerRunning() const;
    int timerInterval() const;

    // The window region: the rounded body at the pointer offset joined with the pointer.
    QRegion balloonRegion() const;

private:
    explicit BalloonModule(QObject* parent);
    void tick();
    void placeBalloon();
    void loadShadow();
    void unload();
    // The window timer: a tick source per period, as a window timer restarts its count
    // when its interval changes; the one replaced during its own tick is kept until the
    // next change.
    void startTimer(int interval);
    void stopTimer();

    std::unique_ptr<platform::Ticker> timer_;
    std::unique_ptr<platform::Ticker> retiredTimer_;
    QPointer<BalloonWindow> window_;
    QPointer<QWidget> shadow_;
    std::array<QPoint, 4> points_{};
    int pointerOffset_ = 0;
    bool tipShown_ = false;
    quint32 shownFor_ = 0;
};

} // namespace vornform

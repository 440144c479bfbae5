#pragma once
// A timer without a window: the owner sets Interval and handles thatTime(). Behind it
// the timer module keeps the running timers of the thread in a table of 100 slots and
// one tick source per running timer; a tick finds its timer by the system timer id.
#include <QObject>
#include <array>
#include <map>
#include <memory>
#include <vector>

namespace platform {
class Ticker;
}

namespace vornform {

class CTimer : public QObject, public std::enable_shared_from_this<CTimer> {
    Q_OBJECT
public:
    // Timers are held by counted references (the table holds one while it runs).
    static std::shared_ptr<CTimer> create();
    ~CTimer() override;

    int interval() const { return interval_; }
    // Starts, restarts or stops the timer; raises 13652 when no system timer could be
    // made and 13651 when the table is full (the timer is then left stopped, Interval 0).
    void setInterval(int milliseconds);
    // Raises thatTime().
    void pulseTimer();
    int systemTimerId() const { return systemTimerId_; }

signals:
    void thatTime();

private:
    CTimer() = default;
    friend class TimerModule;
    int interval_ = 0;
    int systemTimerId_ = 0;
};

class TimerModule {
public:
    static constexpr int kSlots = 100;

    TimerModule();
    ~TimerModule();

    // StartTimer: makes the system timer and takes a slot. False when no system timer
    // could be made; raises 13651 when every slot is filled.
    bool startTimer(CTimer& timer);
    // StopTimer: kills the timer's system timer and empties its slot; false when none.
    bool stopTimer(CTimer& timer);
    // The system timer `id` ticked: pulse the timer that owns it.
    void timerProc(int id);

    int highWater() const { return highWater_; }
    // The timer in slot n (1-100), or null.
    CTimer* slot(int n) const;
    int runningCount() const;

private:
    int setSystemTimer(int intervalMs);
    void killSystemTimer(int id);

    std::array<std::shared_ptr<CTimer>, kSlots> slots_;
    int highWater_ = 0;
    std::map<int, std::unique_ptr<platform::Ticker>> system_;
    // Tickers killed while one of them was ticking; freed once no tick runs.
    std::vector<std::unique_ptr<platform::Ticker>> retired_;
    int tickDepth_ = 0;
    int nextId_ = 1;
};

} // namespace vornform

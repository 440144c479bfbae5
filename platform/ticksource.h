#pragma once
// Periodic timers of the link, the console and the editor tick through a Ticker:
// a QTimer in the programs, driven by hand in tests (no test waits on wall time).
//
// A ticker runs only while it is started and not suspended. Suspension nests: every
// suspend() needs its resume(), and the ticker ticks again only when all have resumed.
// A tick never re-enters: a tick that fires while the handler runs (a nested event
// loop of a modal box) is dropped.
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Ticker {
public:
    virtual ~Ticker() = default;

    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    virtual void setInterval(int milliseconds) = 0;
    virtual int interval() const = 0;

    void start();             // "Enabled = True"
    void stop();              // "Enabled = False"
    bool isStarted() const { return started_; }

    void suspend();
    void resume();
    int suspendCount() const { return suspended_; }

    // True when ticks are delivered: started and not suspended.
    bool isRunning() const { return started_ && suspended_ == 0; }

protected:
    // Called by the implementation at each period; delivers one tick when running.
    void fire();
    // The implementation starts or stops its underlying timer.
    virtual void applyRunning(bool running) = 0;

private:
    void update();
    std::function<void()> handler_;
    bool started_ = false;
    int suspended_ = 0;
    bool inTick_ = false;
    bool appliedRunning_ = false;
};

// A call asked for from any thread and run on the thread that made the wake-up (the
// user-interface thread): a queued call in the programs, delivered by the manual
// factory's advance() in tests. Asks that come before the call runs make one call. An
// ask that comes while the handler runs is served by one more call after the handler
// returns, never inside it (a nested event loop of a modal box does not re-enter).
class Wakeup {
public:
    virtual ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    // A thread-safe way to ask for the call. It may outlive the wake-up: it then does
    // nothing, so a routine on another thread may keep it.
    std::function<void()> poster() const;

protected:
    Wakeup();
    // Runs the handler once; called on the owner's thread for each scheduled call.
    void deliver();
    // Arranges one later deliver() (called from any thread, never twice before it).
    virtual void schedule() = 0;
    // Stops every poster; a subclass calls it first in its destructor.
    void disarm();

private:
    void post();
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::function<void()> handler_;
    std::atomic<bool> scheduled_{false};
    bool inHandler_ = false;
    bool again_ = false;
};

// Makes tickers and wake-ups: QtTickerFactory in the programs, ManualTickerFactory in tests.
class TickerFactory {
public:
    virtual ~TickerFactory() = default;
    virtual std::unique_ptr<Ticker> create(int intervalMs) = 0;
    virtual std::unique_ptr<Wakeup> createWakeup() = 0;
};

class QtTickerFactory : public TickerFactory {
public:
    std::unique_ptr<Ticker> create(int intervalMs) override;
    std::unique_ptr<Wakeup> createWakeup() override;
};

class ManualTicker : public Ticker {
public:
    explicit ManualTicker(int intervalMs) : interval_(intervalMs) {}
    void setInterval(int milliseconds) override { interval_ = milliseconds; }
    int interval() const override { return interval_; }
    // One period passes: a tick is delivered when the ticker is running.
    void tick() { fire(); }

protected:
    void applyRunning(bool) override {}

private:
    int interval_;
};

struct ManualWakeups;

// Keeps every ticker and wake-up it made (alive ones) so that a test can advance time
// by hand.
class ManualTickerFactory : public TickerFactory {
public:
    ManualTickerFactory();
    ~ManualTickerFactory() override;
    std::unique_ptr<Ticker> create(int intervalMs) override;
    std::unique_ptr<Wakeup> createWakeup() override;
    // Advances time by `milliseconds`: every running ticker gets one tick per full
    // interval passed, in time order; tickers with equal due time tick in creation order.
    // A wake-up asked for is called one millisecond later (before tickers due then), as
    // the next pass of a loop would call it.
    void advance(int milliseconds);
    // All live tickers, in creation order.
    std::vector<ManualTicker*> tickers() const;

private:
    struct Entry;
    bool deliverWakeups();
    std::shared_ptr<std::vector<std::shared_ptr<Entry>>> entries_ =
        std::make_shared<std::vector<std::shared_ptr<Entry>>>();
    std::shared_ptr<ManualWakeups> wakeups_;
    long long now_ = 0;
};

} // namespace platform

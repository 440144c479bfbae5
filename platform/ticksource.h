#pragma once
// Periodic timers of the link, the console and the editor tick through a Ticker:
// a QTimer in the programs, driven by hand in tests (no test waits on wall time).
//
// A ticker runs only while it is started and not suspended. Suspension nests: every
// suspend() needs its resume(), and the ticker ticks again only when all have resumed.
// A tick never re-enters: a tick that fires while the handler runs (a nested event
// loop of a modal box) is dropped.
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

// Makes tickers: QtTickerFactory in the programs, ManualTickerFactory in tests.
class TickerFactory {
public:
    virtual ~TickerFactory() = default;
    virtual std::unique_ptr<Ticker> create(int intervalMs) = 0;
};

class QtTickerFactory : public TickerFactory {
public:
    std::unique_ptr<Ticker> create(int intervalMs) override;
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

// Keeps every ticker it made (alive ones) so that a test can advance time by hand.
class ManualTickerFactory : public TickerFactory {
public:
    std::unique_ptr<Ticker> create(int intervalMs) override;
    // Advances time by `milliseconds`: every running ticker gets one tick per full
    // interval passed, in time order; tickers with equal due time tick in creation order.
    void advance(int milliseconds);
    // All live tickers, in creation order.
    std::vector<ManualTicker*> tickers() const;

private:
    struct Entry;
    std::shared_ptr<std::vector<std::shared_ptr<Entry>>> entries_ =
        std::make_shared<std::vector<std::shared_ptr<Entry>>>();
    long long now_ = 0;
};

} // namespace platform

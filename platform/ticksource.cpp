#include "platform/ticksource.h"

#include <QTimer>
#include <algorithm>

namespace platform {

void Ticker::start()
{
    started_ = true;
    update();
}

void Ticker::stop()
{
    started_ = false;
    update();
}

void Ticker::suspend()
{
    ++suspended_;
    update();
}

void Ticker::resume()
{
    if (suspended_ > 0)
        --suspended_;
    update();
}

void Ticker::update()
{
    const bool running = isRunning();
    if (running != appliedRunning_) {
        appliedRunning_ = running;
        applyRunning(running);
    }
}

void Ticker::fire()
{
    if (!isRunning() || inTick_ || !handler_)
        return;
    inTick_ = true;
    // The handler may destroy nothing of ours but may stop, suspend or restart us.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inTick_};
    handler_();
}

namespace {

class QtTicker : public Ticker {
public:
    explicit QtTicker(int intervalMs)
    {
        timer_.setInterval(intervalMs);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
    }
    void setInterval(int milliseconds) override { timer_.setInterval(milliseconds); }
    int interval() const override { return timer_.interval(); }

protected:
    void applyRunning(bool running) override
    {
        if (running)
            timer_.start();
        else
            timer_.stop();
    }

private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<Ticker> QtTickerFactory::create(int intervalMs)
{
    return std::make_unique<QtTicker>(intervalMs);
}

// A manual ticker registered with its factory; it unregisters itself when destroyed.
struct ManualTickerFactory::Entry {
    ManualTicker* ticker = nullptr;
    long long due = 0;  // time of its next tick
    long long order = 0;
};

namespace {

class RegisteredManualTicker : public ManualTicker {
public:
    RegisteredManualTicker(int intervalMs, std::weak_ptr<void> owner, std::function<void()> unregister)
        : ManualTicker(intervalMs), owner_(std::move(owner)), unregister_(std::move(unregister))
    {
    }
    ~RegisteredManualTicker() override
    {
        if (!owner_.expired())
            unregister_();
    }

private:
    std::weak_ptr<void> owner_;
    std::function<void()> unregister_;
};

} // namespace

std::unique_ptr<Ticker> ManualTickerFactory::create(int intervalMs)
{
    auto entry = std::make_shared<Entry>();
    static long long counter = 0;
    entry->order = ++counter;
    entry->due = now_ + std::max(1, intervalMs);
    std::weak_ptr<std::vector<std::shared_ptr<Entry>>> weakEntries = entries_;
    Entry* raw = entry.get();
    auto ticker = std::make_unique<RegisteredManualTicker>(
        intervalMs, std::weak_ptr<void>(entries_), [weakEntries, raw] {
            if (auto entries = weakEntries.lock()) {
                entries->erase(std::remove_if(entries->begin(), entries->end(),
                                              [raw](const std::shared_ptr<Entry>& e) { return e.get() == raw; }),
                               entries->end());
            }
        });
    entry->ticker = ticker.get();
    entries_->push_back(entry);
    return ticker;
}

void ManualTickerFactory::advance(int milliseconds)
{
    const long long end = now_ + std::max(0, milliseconds);
    for (;;) {
        // The earliest due ticker (creation order breaks ties); entries may come and go
        // while handlers run, so the list is searched afresh for every tick.
        std::shared_ptr<Entry> next;
        for (const auto& e : *entries_) {
            if (e->due <= end && (!next || e->due < next->due || (e->due == next->due && e->order < next->order)))
                next = e;
        }
        if (!next)
            break;
        now_ = next->due;
        next->due += std::max(1, next->ticker->interval());
        next->ticker->tick();
    }
    now_ = end;
}

std::vector<ManualTicker*> ManualTickerFactory::tickers() const
{
    std::vector<ManualTicker*> out;
    for (const auto& e : *entries_)
        out.push_back(e->ticker);
    return out;
}

} // namespace platform

#include "platform/ticksource.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <mutex>

namespace platform {

namespace {

// Marks a handler as running for as long as it lives (the re-entry guard).
class InHandler {
public:
    explicit InHandler(bool& flag) : flag_(flag) { flag_ = true; }
    ~InHandler() { flag_ = false; }
    InHandler(const InHandler&) = delete;
    InHandler& operator=(const InHandler&) = delete;

private:
    bool& flag_;
};

} // namespace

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
    // The handler may destroy nothing of ours but may stop, suspend or restart us.
    const InHandler running(inTick_);
    handler_();
}

// ---------------------------------------------------------------- Wakeup

struct Wakeup::Shared {
    std::mutex mutex;
    Wakeup* owner = nullptr;
};

Wakeup::Wakeup() : shared_(std::make_shared<Shared>())
{
    shared_->owner = this;
}

Wakeup::~Wakeup()
{
    disarm();
}

void Wakeup::disarm()
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->owner = nullptr;
}

std::function<void()> Wakeup::poster() const
{
    return [shared = shared_] {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->owner)
            shared->owner->post();
    };
}

void Wakeup::post()
{
    if (!scheduled_.exchange(true, std::memory_order_acq_rel))
        schedule();
}

void Wakeup::deliver()
{
    if (inHandler_) {
        // Served after the running handler returns.
        again_ = true;
        return;
    }
    // Asks from now on schedule another call: nothing stored after this point is missed.
    scheduled_.store(false, std::memory_order_release);
    if (!handler_)
        return;
    const InHandler running(inHandler_);
    handler_();
    if (again_) {
        again_ = false;
        scheduled_.store(false, std::memory_order_release);
        poster()();
    }
}

namespace {

class QtWakeup : public Wakeup {
public:
    ~QtWakeup() override { disarm(); }

protected:
    void schedule() override
    {
        // The call is dropped with context_ when the wake-up goes first.
        QMetaObject::invokeMethod(&context_, [this] { deliver(); }, Qt::QueuedConnection);
    }

private:
    QObject context_;
};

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

std::unique_ptr<Wakeup> QtTickerFactory::createWakeup()
{
    return std::make_unique<QtWakeup>();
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

// The factory's live manual wake-ups, in creation order. A wake-up removes itself when
// destroyed; asks for calls come from any thread, so each carries an atomic flag.
class ManualWakeup;
struct ManualWakeups {
    std::vector<ManualWakeup*> live;
};

class ManualWakeup : public Wakeup {
public:
    explicit ManualWakeup(std::weak_ptr<ManualWakeups> registry) : registry_(std::move(registry)) {}
    ~ManualWakeup() override
    {
        disarm();
        if (auto registry = registry_.lock())
            std::erase(registry->live, this);
    }
    bool asked() const { return asked_.load(std::memory_order_acquire); }
    // Makes the asked-for call.
    void call()
    {
        asked_.store(false, std::memory_order_release);
        deliver();
    }

protected:
    void schedule() override { asked_.store(true, std::memory_order_release); }

private:
    std::weak_ptr<ManualWakeups> registry_;
    std::atomic<bool> asked_{false};
};

ManualTickerFactory::ManualTickerFactory() : wakeups_(std::make_shared<ManualWakeups>()) {}

ManualTickerFactory::~ManualTickerFactory() = default;

std::unique_ptr<Wakeup> ManualTickerFactory::createWakeup()
{
    auto wakeup = std::make_unique<ManualWakeup>(wakeups_);
    wakeups_->live.push_back(wakeup.get());
    return wakeup;
}

bool ManualTickerFactory::deliverWakeups()
{
    // The wake-ups asked for before this moment; one asked while a handler runs comes
    // at the next step. Handlers may destroy wake-ups: each is looked up before its call.
    std::vector<ManualWakeup*> due;
    for (ManualWakeup* w : wakeups_->live)
        if (w->asked())
            due.push_back(w);
    for (ManualWakeup* w : due) {
        const auto& live = wakeups_->live;
        if (std::find(live.begin(), live.end(), w) != live.end())
            w->call();
    }
    return !due.empty();
}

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
        const bool wakeupAsked = std::any_of(wakeups_->live.begin(), wakeups_->live.end(),
                                             [](const ManualWakeup* w) { return w->asked(); });
        if (wakeupAsked && now_ + 1 <= end && (!next || now_ + 1 <= next->due)) {
            ++now_;
            deliverWakeups();
            continue;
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

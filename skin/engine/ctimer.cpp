#include "skin/engine/ctimer.h"

#include "platform/ticksource.h"
#include "skin/engine/enginestate.h"
#include "skin/engine/errors.h"

#include <algorithm>

namespace vornform {
namespace {

// A timer ticks no faster than every 10 ms: a shorter interval is raised to it.
constexpr int kMinimumPeriod = 10;

} // namespace

std::shared_ptr<CTimer> CTimer::create()
{
    return std::shared_ptr<CTimer>(new CTimer);
}

CTimer::~CTimer()
{
    // A running timer is held by the table, so an ending timer is a stopped one.
    interval_ = 0;
}

void CTimer::setInterval(int v)
{
    TimerModule& module = EngineState::instance().timers();
    if (v <= 0) {
        if (interval_ <= 0)
            return;
        interval_ = 0;
        module.stopTimer(*this);
        return;
    }
    if (v == interval_)
        return;
    if (interval_ != 0)
        module.stopTimer(*this);
    interval_ = v;
    if (!module.startTimer(*this))
        throw engineError(kNoSystemTimer);
}

void CTimer::pulseTimer()
{
    emit thatTime();
}

TimerModule::TimerModule() = default;

TimerModule::~TimerModule()
{
    system_.clear();
    retired_.clear();
}

int TimerModule::setSystemTimer(int intervalMs)
{
    if (tickDepth_ == 0)
        retired_.clear();
    std::unique_ptr<platform::Ticker> ticker = EngineState::instance().tickers().create(std::max(intervalMs, kMinimumPeriod));
    if (!ticker)
        return 0;
    const int id = nextId_++;
    ticker->setHandler([this, id] { timerProc(id); });
    ticker->start();
    system_.emplace(id, std::move(ticker));
    return id;
}

void TimerModule::killSystemTimer(int id)
{
    auto it = system_.find(id);
    if (it == system_.end())
        return;
    it->second->stop();
    // Its own tick may be running: free it later, when no tick runs.
    retired_.push_back(std::move(it->second));
    system_.erase(it);
}

bool TimerModule::startTimer(CTimer& timer)
{
    const int id = setSystemTimer(timer.interval_);
    timer.systemTimerId_ = id;
    if (id == 0) {
        timer.systemTimerId_ = 0;
        timer.interval_ = 0;
        return false;
    }
    for (int n = 0; n < kSlots; ++n) {
        if (!slots_[n]) {
            slots_[n] = timer.shared_from_this();
            highWater_ = std::max(highWater_, n + 1);
            return true;
        }
    }
    // Table full: the system timer goes again and the timer stays stopped.
    killSystemTimer(id);
    timer.systemTimerId_ = 0;
    timer.interval_ = 0;
    throw engineError(kTooManyTimers);
}

bool TimerModule::stopTimer(CTimer& timer)
{
    for (int n = 0; n < highWater_; ++n) {
        if (slots_[n] && slots_[n]->systemTimerId_ == timer.systemTimerId_) {
            killSystemTimer(timer.systemTimerId_);
            // Keep the timer alive until this call is over: the slot may hold the last
            // reference while its own handler runs.
            std::shared_ptr<CTimer> keep = std::move(slots_[n]);
            return true;
        }
    }
    return false;
}

void TimerModule::timerProc(int id)
{
    // Tickers retired by an earlier tick are idle now (no tick runs): free them. Never
    // at the end of a tick, which still runs inside its own ticker.
    if (tickDepth_ == 0)
        retired_.clear();
    ++tickDepth_;
    for (int n = 0; n < highWater_; ++n) {
        if (slots_[n] && slots_[n]->systemTimerId_ == id) {
            std::shared_ptr<CTimer> timer = slots_[n];
            try {
                timer->pulseTimer();
            } catch (const std::exception&) {
                // Nothing thrown leaves a tick.
            }
            break;
        }
    }
    --tickDepth_;
}

CTimer* TimerModule::slot(int n) const
{
    return n >= 1 && n <= kSlots ? slots_[n - 1].get() : nullptr;
}

int TimerModule::runningCount() const
{
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const auto& t) { return t != nullptr; }));
}

} // namespace vornform

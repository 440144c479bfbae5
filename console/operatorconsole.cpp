/*
 * Answers the operator commands' questions from the poll loop. Getters check the unit number and
 * read the loop's per-unit fields, giving 0 or false for a unit that does not exist; commands go
 * to the loop, which does its own checks. Boxes pass through a prompter that holds the loop's
 * ticker suspended until the box is closed. The free functions build on the interface alone, so
 * they work with other implementations of it too.
 */
#include "console/operatorconsole.h"

#include "console/pollloop.h"
#include "console/reply.h"
#include "platform/ticksource.h"

#include <algorithm>

namespace console {

namespace {

// Suspends the ticker for the lifetime of the object.
class Suspension {
public:
    // Suspend and resume are paired by scope, so the ticker is resumed even when a box throws.
    // Copying is deleted because a copy would resume a second time.
    explicit Suspension(platform::Ticker& ticker) : ticker_(ticker) { ticker_.suspend(); }
    ~Suspension() { ticker_.resume(); }
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;

private:
    platform::Ticker& ticker_;
};

// Every index but 1 maps to 0, so an unchecked bad index would read unit 0's data. Callers test
// validUnit first.
std::size_t slot(std::int16_t index) { return index == 1 ? 1 : 0; }
bool validUnit(std::int16_t index) { return index == 0 || index == 1; }

} // namespace

bool isCurrentOrTell(OperatorConsole& console, std::int16_t unit)
{
    // Nothing is queued or cancelled here; a caller that gets false must itself stop.
    if (unit == console.Current_Unit())
        return true;
    console.prompter().message({QStringLiteral("提示"),
                                unitMessage(unit, QStringLiteral("台采集器不是当前采集器，命令没有发出。")),
                                platform::BoxIcon::Information, platform::BoxButtons::Ok});
    return false;
}

std::uint8_t channelLimit(const OperatorConsole& console, std::int16_t index)
{
    // With 80 channels in use and a total of 48 this gives 64, then 48. A total of 0 means not
    // known yet and sets no limit; 0 channels in use gives 0.
    std::uint8_t highest = std::min<std::uint8_t>(console.Channels_In_Use(index), 64);
    const std::uint8_t total = console.Channel_Total(index);
    if (total > 0)
        highest = std::min(highest, total);
    return highest;
}

platform::BoxAnswer SuspendingPrompter::message(const platform::MessageBoxSpec& box)
{
    // The guard is destroyed after the answer has been taken, so the ticker stands still for the
    // whole time the box is open.
    Suspension s(ticker_);
    return inner_.message(box);
}

std::optional<QString> SuspendingPrompter::input(const platform::InputBoxSpec& box)
{
    Suspension s(ticker_);
    return inner_.input(box);
}

std::optional<QString> SuspendingPrompter::openFile(const platform::FileDialogSpec& dialog)
{
    Suspension s(ticker_);
    return inner_.openFile(dialog);
}

std::optional<QString> SuspendingPrompter::saveFile(const platform::FileDialogSpec& dialog)
{
    Suspension s(ticker_);
    return inner_.saveFile(dialog);
}

// The prompter keeps a reference to the loop's ticker, so the loop must outlive this object.
LoopOperatorConsole::LoopOperatorConsole(PollLoop& loop, platform::Prompter& prompter,
                                         std::function<void(std::int16_t)> refreshCommand)
    : loop_(loop), prompter_(prompter, loop.TimerRun()), refreshCommand_(std::move(refreshCommand))
{
}

bool LoopOperatorConsole::Set_Command(std::int16_t index, std::int32_t code, const platform::Bytes& data,
                                      std::int32_t para1, std::int32_t para2, CommandKind kind)
{
    return loop_.Set_Command(index, code, data, para1, para2, kind);
}

void LoopOperatorConsole::Refresh_Command(std::int16_t index)
{
    if (refreshCommand_)
        refreshCommand_(index);
}

std::int16_t LoopOperatorConsole::Current_Unit() const { return loop_.Current_Unit; }

bool LoopOperatorConsole::Unit_Online(std::int16_t index) const
{
    return validUnit(index) && loop_.Unit_Online[slot(index)];
}

std::uint8_t LoopOperatorConsole::Unit_State(std::int16_t index) const
{
    return validUnit(index) ? loop_.Unit_State[slot(index)] : 0;
}

std::uint8_t LoopOperatorConsole::Channel_Total(std::int16_t index) const
{
    return validUnit(index) ? loop_.Channel_Total[slot(index)] : 0;
}

std::uint8_t LoopOperatorConsole::Channels_In_Use(std::int16_t index) const
{
    return validUnit(index) ? loop_.Channels_In_Use[slot(index)] : 0;
}

void LoopOperatorConsole::setLoessQuery(std::int16_t index, bool on)
{
    if (validUnit(index))
        loop_.Loess_Query[slot(index)] = on;
}

} // namespace console

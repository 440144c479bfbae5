#pragma once
// What the operator commands, the channel input box, the reply views, the loess-criterion
// dialog and the zero calibration need of the console: queuing a command, the unit of
// the last menu action, the units' state and channels, the loess query, and the boxes. LoopOperatorConsole answers it from the poll loop; tests give their own.
#include "console/commandcode.h"
#include "platform/bytes.h"
#include "platform/prompter.h"

#include <cstdint>
#include <functional>

namespace platform {
class Ticker;
}

namespace console {

class PollLoop;

class OperatorConsole {
public:
    virtual ~OperatorConsole() = default;

    // Queues a command in the unit's pending slot; false when it was refused (after its
    // message). The kind goes with the command: a raw or download command is one from
    // the moment it is queued, and the unit's raw mode and download follow the command
    // in flight only.
    virtual bool Set_Command(std::int16_t index, std::int32_t code, const platform::Bytes& data,
                             std::int32_t para1 = 0, std::int32_t para2 = 0,
                             CommandKind kind = CommandKind::Plain) = 0;

    virtual std::int16_t Menu_Unit() const = 0;
    virtual void setMenuUnit(std::int16_t index) = 0;
    virtual bool Service_Mode() const = 0;
    virtual void setServiceMode(bool on) = 0;
    // Refresh_Command: the panel's buttons and tools follow the unit's state again.
    virtual void Refresh_Command(std::int16_t index) = 0;

    virtual std::int16_t Current_Unit() const = 0;
    virtual bool Unit_Online(std::int16_t index) const = 0;
    virtual std::uint8_t Unit_State(std::int16_t index) const = 0;
    virtual std::uint8_t Channel_Total(std::int16_t index) const = 0;
    virtual std::uint8_t Channels_In_Use(std::int16_t index) const = 0;

    // ChangeHT: the poll loop asks the loess criterion (code 35) while it is set.
    virtual void setLoessQuery(std::int16_t index, bool on) = 0;

    // Every box and dialog goes through this prompter; the poll loop stands still while
    // one is open.
    virtual platform::Prompter& prompter() = 0;
};

// True when `unit` is the console's current unit; else tells the operator that the
// command for it was not sent.
bool isCurrentOrTell(OperatorConsole& console, std::int16_t unit);

// The highest channel a command or a view of unit `index` may name: its channels in use,
// never more than the unit has (Channel_Total, once known) nor 64.
std::uint8_t channelLimit(const OperatorConsole& console, std::int16_t index);

// A prompter that suspends a ticker while each of its boxes is open.
class SuspendingPrompter : public platform::Prompter {
public:
    SuspendingPrompter(platform::Prompter& inner, platform::Ticker& ticker) : inner_(inner), ticker_(ticker) {}
    platform::BoxAnswer message(const platform::MessageBoxSpec& box) override;
    std::optional<QString> input(const platform::InputBoxSpec& box) override;
    std::optional<QString> openFile(const platform::FileDialogSpec& dialog) override;
    std::optional<QString> saveFile(const platform::FileDialogSpec& dialog) override;

private:
    platform::Prompter& inner_;
    platform::Ticker& ticker_;
};

// The console interface over the main window's poll loop. The poll loop keeps the
// slots, the units and their flags; Menu_Unit and Service_Mode live here, one for the
// console. `refreshCommand` is the unit panel's Refresh_Command.
class LoopOperatorConsole : public OperatorConsole {
public:
    LoopOperatorConsole(PollLoop& loop, platform::Prompter& prompter,
                        std::function<void(std::int16_t)> refreshCommand);

    bool Set_Command(std::int16_t index, std::int32_t code, const platform::Bytes& data, std::int32_t para1 = 0,
                     std::int32_t para2 = 0, CommandKind kind = CommandKind::Plain) override;
    std::int16_t Menu_Unit() const override { return menuUnit_; }
    void setMenuUnit(std::int16_t index) override { menuUnit_ = index; }
    bool Service_Mode() const override { return serviceMode_; }
    void setServiceMode(bool on) override { serviceMode_ = on; }
    void Refresh_Command(std::int16_t index) override;
    std::int16_t Current_Unit() const override;
    bool Unit_Online(std::int16_t index) const override;
    std::uint8_t Unit_State(std::int16_t index) const override;
    std::uint8_t Channel_Total(std::int16_t index) const override;
    std::uint8_t Channels_In_Use(std::int16_t index) const override;
    void setLoessQuery(std::int16_t index, bool on) override;
    platform::Prompter& prompter() override { return prompter_; }

private:
    PollLoop& loop_;
    SuspendingPrompter prompter_;
    std::function<void(std::int16_t)> refreshCommand_;
    std::int16_t menuUnit_ = 0;
    bool serviceMode_ = false;
};

} // namespace console

/*
 * Stands in for the console and the channel box, so that command code runs without a poll loop or
 * a real dialog. Calls that would change the console are appended to public vectors or stored in
 * public fields, which a test can set beforehand and read afterwards. Nothing is sent or carried
 * out: a queued command stays in its list, in the order of the calls.
 */
#pragma once
// A console for the operator commands, views and dialogs: it records every queued
// command and answers boxes through a FakePrompter.
#include "console/channelinput.h"
#include "console/operatorconsole.h"
#include "platform/prompter.h"

#include <array>
#include <deque>
#include <optional>
#include <vector>

namespace consoletest {

struct Queued {
    std::int16_t index = 0;
    std::int32_t code = 0;
    std::int32_t para1 = 0;
    std::int32_t para2 = 0;
    platform::Bytes data;
    console::CommandKind kind = console::CommandKind::Plain;
};

class FakeConsole : public console::OperatorConsole {
public:
    bool Set_Command(std::int16_t index, std::int32_t code, const platform::Bytes& data, std::int32_t para1 = 0,
                     std::int32_t para2 = 0, console::CommandKind kind = console::CommandKind::Plain) override
    {
        // The braces fill Queued by position, so data comes after the two parameters here although
        // the signature has it before them. No command is refused, so callers see only the
        // accepted path.
        queued.push_back({index, code, para1, para2, data, kind});
        return true;
    }
    std::int16_t Menu_Unit() const override { return menuUnit; }
    void setMenuUnit(std::int16_t index) override { menuUnit = index; }
    bool Service_Mode() const override { return serviceMode; }
    void setServiceMode(bool on) override { serviceMode = on; }
    void Refresh_Command(std::int16_t index) override { refreshed.push_back(index); }
    std::int16_t Current_Unit() const override { return currentUnit; }
    bool Unit_Online(std::int16_t index) const override { return online[at(index)]; }
    std::uint8_t Unit_State(std::int16_t index) const override { return state[at(index)]; }
    std::uint8_t Channel_Total(std::int16_t index) const override { return channelTotal[at(index)]; }
    std::uint8_t Channels_In_Use(std::int16_t index) const override { return inUse[at(index)]; }
    void setLoessQuery(std::int16_t index, bool on) override { loessQuery[at(index)] = on; }
    platform::Prompter& prompter() override { return fake; }

    platform::FakePrompter fake;
    std::vector<Queued> queued;
    std::vector<std::int16_t> refreshed;
    std::int16_t menuUnit = -1;
    bool serviceMode = false;
    std::int16_t currentUnit = 0;
    std::array<bool, 2> online{true, true};
    std::array<std::uint8_t, 2> state{1, 1};
    std::array<std::uint8_t, 2> channelTotal{64, 16};
    std::array<std::uint8_t, 2> inUse{16, 16};
    std::array<bool, 2> loessQuery{true, true};

private:
    // Keeps the two-element arrays in bounds by sending every index other than 1 to the first
    // unit: Channel_Total(5) gives 64, and so does Channel_Total(-1).
    static std::size_t at(std::int16_t index) { return index == 1 ? 1 : 0; }
};

// The channel box with scripted texts; nothing (the box closed by its frame) when the
// script is used up.
class ScriptedChannels : public console::ChannelPrompt {
public:
    std::optional<QString> askChannel(const console::ChannelRequest& request) override
    {
        requests.push_back(request);
        if (answers.empty())
            return std::nullopt;
        // Copied before pop_front, which would leave a reference dangling. An entry that is itself
        // empty scripts a closed box between answered ones.
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<QString>> answers;
    std::vector<console::ChannelRequest> requests;
};

} // namespace consoletest

#pragma once
// A chip library for the link's tests: chips at chosen indexes, every call recorded,
// and the two routines called on the test's own thread when the test says so.
// Behind a chip sits either nothing (reads deliver the queued answers) or a
// SimulatedDevice, whose interrupt line calls the installed interrupt routine at once.
#include "platform/bytes.h"
#include "platform/chiplibrary.h"
#include "platform/simulatedchiplibrary.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace linktest {

class FakeChipLibrary : public platform::ChipLibrary {
public:
    struct Write {
        std::int32_t index;
        platform::Bytes bytes;
    };

    void plug(std::int32_t index, std::shared_ptr<platform::SimulatedDevice> device = nullptr)
    {
        present.insert(index);
        if (device) {
            devices[index] = device;
            device->setInterruptLine([this, index] { interrupt(index); });
        }
    }
    void pull(std::int32_t index) { present.erase(index); }

    // The library's routines, called as its thread would call them.
    void notice(std::int32_t status)
    {
        for (auto& [index, routine] : notifyRoutines)
            if (routine)
                routine(status);
    }
    void interrupt(std::int32_t index, std::int32_t status = 0)
    {
        auto it = intRoutines.find(index);
        if (it != intRoutines.end() && it->second)
            it->second(status);
    }

    std::int32_t openDevice(std::int32_t index) override
    {
        calls.push_back("open " + std::to_string(index));
        if (!present.count(index))
            return -1;
        ++openCounts[index];
        return index;
    }
    void closeDevice(std::int32_t index) override
    {
        calls.push_back("close " + std::to_string(index));
        if (openCounts[index] > 0)
            --openCounts[index];
    }
    bool setDeviceNotify(std::int32_t index, Routine routine) override
    {
        calls.push_back(std::string("notify ") + std::to_string(index) + (routine ? " on" : " off"));
        notifyRoutines[index] = std::move(routine);
        return true;
    }
    bool setParaMode(std::int32_t index, std::int32_t mode) override
    {
        calls.push_back("mode " + std::to_string(index) + " " + std::to_string(mode));
        return true;
    }
    bool setIntRoutine(std::int32_t index, Routine routine) override
    {
        calls.push_back(std::string("int ") + std::to_string(index) + (routine ? " on" : " off"));
        intRoutines[index] = std::move(routine);
        return true;
    }
    bool memWriteAddr0(std::int32_t index, const std::uint8_t* buffer, std::uint32_t* length) override
    {
        if (keepWrites)
            writes.push_back({index, platform::Bytes(buffer, buffer + *length)});
        if (auto it = devices.find(index); it != devices.end())
            it->second->hostWrite(buffer, *length);
        return true;
    }
    bool memReadAddr0(std::int32_t index, std::uint8_t* buffer, std::uint32_t* length) override
    {
        ++reads;
        lastReadAsked = *length;
        if (auto it = devices.find(index); it != devices.end()) {
            *length = static_cast<std::uint32_t>(it->second->hostRead(buffer, *length));
            return true;
        }
        if (answers.empty()) {
            *length = 0;
            return false;
        }
        const platform::Bytes answer = answers.front();
        answers.pop_front();
        const auto n = std::min<std::size_t>(answer.size(), *length);
        std::copy_n(answer.begin(), n, buffer);
        *length = static_cast<std::uint32_t>(n);
        return n == answer.size();
    }
    // No thread of its own: its routines run when the test calls them.
    void stop() override {}

    std::set<std::int32_t> present;
    std::map<std::int32_t, int> openCounts;
    std::map<std::int32_t, std::shared_ptr<platform::SimulatedDevice>> devices;
    std::map<std::int32_t, Routine> notifyRoutines;
    std::map<std::int32_t, Routine> intRoutines;
    std::vector<std::string> calls;
    std::vector<Write> writes;
    bool keepWrites = true;  // off: writes reach the device but are not recorded
    std::deque<platform::Bytes> answers;  // raw nibble bytes handed to reads, in order
    int reads = 0;
    std::uint32_t lastReadAsked = 0;
};

} // namespace linktest

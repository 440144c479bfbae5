#pragma once
// A scripted unit behind a simulated chip, for the link's tests and benchmark: it takes
// a nibble frame apart on its own (sharing no code with the link), records the packet,
// and answers as a unit does: the single byte 2 for commands and write chunks, and for
// reads marker 2, reply sum, total and the asked chunk of the data its script gives.
// Faults can be switched on for the next replies.
#include "platform/bytes.h"
#include "platform/simulatedchiplibrary.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace linktest {

class ScriptedUnit : public platform::SimulatedDevice {
public:
    enum class Fault { None, Silent, Marker3, BadSum, GarbageNibble };

    struct Packet {
        platform::Bytes bytes;  // the packet as the host built it
        bool marked = false;    // the frame's first byte carried the start mark
    };

    // Reply data of a read command: code, parameter1-4.
    std::function<platform::Bytes(std::uint8_t code, const std::uint8_t* parameters)> readData =
        [](std::uint8_t, const std::uint8_t*) { return platform::Bytes(); };

    // The next `count` replies carry `fault`.
    void injectFault(Fault fault, int count = 1)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fault_ = fault;
        faultCount_ = count;
    }
    // Every reply carries `fault` until changed.
    void setFault(Fault fault) { injectFault(fault, 1 << 30); }

    // Off: packets are counted, not kept (a benchmark sends thousands).
    bool keepPackets = true;

    std::size_t packetCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return packetCount_;
    }
    std::vector<Packet> packets() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return packets_;
    }
    // Data written with classes 4 and 5, by command code, placed by offset.
    platform::Bytes written(std::uint8_t code) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = written_.find(code);
        return it == written_.end() ? platform::Bytes() : it->second;
    }

    void hostWrite(const std::uint8_t* data, std::size_t size) override
    {
        bool answer = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Packet packet;
            packet.marked = size > 0 && data[0] >= 16;
            for (std::size_t i = 0; i + 1 < size; i += 2)
                packet.bytes.push_back(static_cast<std::uint8_t>(((data[i + 1] & 15) << 4) | (data[i] & 15)));
            ++packetCount_;
            if (keepPackets)
                packets_.push_back(packet);
            answer = prepare(packet.bytes);
        }
        if (answer)
            raiseInterrupt();
    }

    std::size_t hostRead(std::uint8_t* buffer, std::size_t size) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t n = std::min(size, reply_.size());
        std::memcpy(buffer, reply_.data(), n);
        return n;
    }

private:
    static std::uint16_t word(const platform::Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

    // Builds the nibble reply to a packet; false: stay silent.
    bool prepare(const platform::Bytes& packet)
    {
        Fault fault = Fault::None;
        if (faultCount_ > 0) {
            fault = fault_;
            --faultCount_;
        }
        if (fault == Fault::Silent || packet.empty())
            return false;

        platform::Bytes reply{2};
        if (packet.size() >= 16) {
            const std::uint8_t cls = packet[0];
            const std::uint16_t length = word(packet, 2);
            const std::uint16_t offset = word(packet, 4);
            if (cls == 4 || cls == 5) {
                platform::Bytes& whole = written_[packet[1]];
                if (whole.size() < offset + packet.size() - 16u)
                    whole.resize(offset + packet.size() - 16u);
                std::copy(packet.begin() + 16, packet.end(), whole.begin() + offset);
            } else if (cls == 3 || cls == 7 || cls == 8) {
                // The whole reply data is made when the first chunk is asked, as a unit does.
                if (offset == 0 || packet[1] != readCode_) {
                    readBuffer_ = readData(packet[1], &packet[6]);
                    readCode_ = packet[1];
                }
                const platform::Bytes& data = readBuffer_;
                reply.assign(17 + length, 0);
                reply[0] = 2;
                reply[5] = static_cast<std::uint8_t>(data.size() & 0xFF);
                reply[6] = static_cast<std::uint8_t>(data.size() >> 8);
                if (offset < data.size())
                    std::copy_n(data.begin() + offset, std::min<std::size_t>(length, data.size() - offset),
                                reply.begin() + 17);
                std::uint32_t sum = 0;
                for (const std::uint8_t* p = reply.data() + 3; p != reply.data() + reply.size(); ++p)
                    sum += *p;
                reply[1] = static_cast<std::uint8_t>(sum & 0xFF);
                reply[2] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
            }
        }
        if (fault == Fault::Marker3)
            reply[0] = 3;
        if (fault == Fault::BadSum && reply.size() > 2)
            reply[1] ^= 0x5A;

        reply_.resize(reply.size() * 2);
        std::uint8_t* nibbles = reply_.data();
        for (const std::uint8_t byte : reply) {
            *nibbles++ = byte & 15;
            *nibbles++ = byte >> 4;
        }
        reply_[0] |= 16;
        if (fault == Fault::GarbageNibble)
            reply_[reply_.size() - 1] = 0x40;
        return true;
    }

    mutable std::mutex mutex_;
    std::vector<Packet> packets_;
    std::size_t packetCount_ = 0;
    std::map<std::uint8_t, platform::Bytes> written_;
    platform::Bytes reply_;
    platform::Bytes readBuffer_;
    std::uint8_t readCode_ = 0;
    Fault fault_ = Fault::None;
    int faultCount_ = 0;
};

} // namespace linktest

// A full read of a run image (code 33, 62,294 bytes) and a write of a parameter block
// (code 20, 2,435 bytes) through the whole link stack against a unit that answers at
// once. Reported per packet: 1 ms ticks and CPU time. Two chip libraries: the
// in-process bench library (interrupts delivered by its own thread) and the test
// library, which delivers them on the caller's thread (the link's own cost alone).
// Floors: BM_ReadFloor and BM_WriteFloor, the same bytes moved through the test chip
// library without the frame layer: for each packet of the transfer (2,000 data bytes at
// most), its request and its reply as nibble bytes on the wire, one write and one read
// each, with no framing, sums, time-outs or transaction state. The ratios of the test
// library's runs to them are printed at the end of the run.
#include "link/communicate.h"
#include "link/dataexchange.h"
#include "link/usbgj.h"
#include "perf/perfsupport.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/link/fakechiplibrary.h"
#include "tests/link/scriptedunit.h"
#include "tests/link/testbytes.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace {

using linktest::pattern;

constexpr std::int32_t kPort = 0;

void waitLibrary(linktest::FakeChipLibrary&) {}
void waitLibrary(platform::SimulatedChipLibrary& chips)
{
    chips.waitIdle();
}
void keepNothing(linktest::FakeChipLibrary& chips)
{
    chips.keepWrites = false;
}
void keepNothing(platform::SimulatedChipLibrary&) {}

template <class Library>
void runTransfer(benchmark::State& state, int code, const platform::Bytes& data, std::size_t readBytes)
{
    Library chips;
    keepNothing(chips);
    unitlink::CommunicateModule module{chips};
    platform::ManualTickerFactory tickers;
    unitlink::USBGJ usbgj{0, module, tickers};
    auto unit = std::make_shared<linktest::ScriptedUnit>();
    const platform::Bytes image = pattern(readBytes);
    unit->keepPackets = false;
    unit->readData = [&](std::uint8_t, const std::uint8_t*) { return image; };
    chips.plug(kPort, unit);
    usbgj.USBOpen(kPort);

    bool done = false;
    usbgj.DataReceived = [&](std::int16_t, const platform::Bytes&) { done = true; };
    usbgj.TransferTimeout = [&](std::int16_t, std::uint8_t&) { state.SkipWithError("transfer timed out"); };

    std::int64_t ticks = 0;
    std::int64_t packets = 0;
    for (auto _ : state) {
        done = false;
        const std::size_t before = unit->packetCount();
        usbgj.Send(kPort, code, data, static_cast<std::uint8_t>(data.size() & 0xFF),
                   static_cast<std::uint8_t>(data.size() >> 8));
        while (!done) {
            waitLibrary(chips);
            tickers.advance(1);
            ++ticks;
        }
        packets += static_cast<std::int64_t>(unit->packetCount() - before);
    }
    usbgj.Terminate(kPort);
    waitLibrary(chips);
    state.counters["packets"] = benchmark::Counter(static_cast<double>(packets) / state.iterations());
    state.counters["ticks_per_packet"] = benchmark::Counter(static_cast<double>(ticks) / packets);
    state.counters["cpu_per_packet"] = benchmark::Counter(
        static_cast<double>(packets), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Library>
void BM_ReadRunImage(benchmark::State& state)
{
    runTransfer<Library>(state, 33, {0}, 62294);
}

template <class Library>
void BM_WriteParameterBlock(benchmark::State& state)
{
    runTransfer<Library>(state, 20, pattern(2435), 0);
}

BENCHMARK_TEMPLATE(BM_ReadRunImage, platform::SimulatedChipLibrary)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE(BM_ReadRunImage, linktest::FakeChipLibrary)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE(BM_WriteParameterBlock, platform::SimulatedChipLibrary)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE(BM_WriteParameterBlock, linktest::FakeChipLibrary)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// A unit that answers every read with bytes at once and copies every write it takes.
class WireUnit : public platform::SimulatedDevice {
public:
    void hostWrite(const std::uint8_t* data, std::size_t size) override
    {
        std::memcpy(taken.data(), data, std::min(size, taken.size()));
    }
    std::size_t hostRead(std::uint8_t* buffer, std::size_t size) override
    {
        std::memset(buffer, 0x05, size);
        return size;
    }
    std::vector<std::uint8_t> taken = std::vector<std::uint8_t>(2 * unitlink::kMaxFrameBytes);
};

// `dataBytes` written (write) or read (read) in packets as the link splits them.
void moveBytes(benchmark::State& state, std::size_t dataBytes, bool write)
{
    linktest::FakeChipLibrary chips;
    chips.keepWrites = false;
    auto unit = std::make_shared<WireUnit>();
    chips.plug(kPort, unit);
    std::vector<std::uint8_t> request(2 * (unitlink::kPacketHeaderBytes + unitlink::kChunkBytes), 0x03);
    std::vector<std::uint8_t> reply(2 * (unitlink::kReplyDataOffset + unitlink::kChunkBytes), 0);
    std::int64_t packets = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < dataBytes; at += unitlink::kChunkBytes) {
            const std::size_t chunk = std::min<std::size_t>(unitlink::kChunkBytes, dataBytes - at);
            std::uint32_t out = static_cast<std::uint32_t>(2 * (unitlink::kPacketHeaderBytes + (write ? chunk : 0)));
            std::uint32_t in = static_cast<std::uint32_t>(2 * (write ? 1 : unitlink::kReplyDataOffset + chunk));
            chips.memWriteAddr0(kPort, request.data(), &out);
            chips.memReadAddr0(kPort, reply.data(), &in);
            benchmark::DoNotOptimize(reply.data());
            benchmark::DoNotOptimize(unit->taken.data());
            ++packets;
        }
    }
    state.counters["packets"] = benchmark::Counter(static_cast<double>(packets) / state.iterations());
}

void BM_ReadFloor(benchmark::State& state)
{
    moveBytes(state, 62294, false);
}
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_WriteFloor(benchmark::State& state)
{
    moveBytes(state, 2435, true);
}
BENCHMARK(BM_WriteFloor)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    return perfsupport::runOffscreenWithRatios(argc, argv, [](const perfsupport::MeanReporter& r) {
        r.printRatio("BM_ReadRunImage<linktest::FakeChipLibrary>", "run image read (test library)", "BM_ReadFloor",
                     "its bytes through the test library, no frame layer");
        r.printRatio("BM_WriteParameterBlock<linktest::FakeChipLibrary>", "parameter block write (test library)",
                     "BM_WriteFloor", "its bytes through the test library, no frame layer");
    });
}

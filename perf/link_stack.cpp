// A full read of a run image (code 33, 62,294 bytes) and a write of a parameter block
// (code 20, 2,435 bytes) through the whole link stack against a unit that answers at
// once. Reported per packet: 1 ms ticks and CPU time. Two chip libraries: the
// in-process bench library (interrupts delivered by its own thread) and the test
// library, which delivers them on the caller's thread (the link's own cost alone).
#include "link/usbgj.h"
#include "perf/perfsupport.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/link/fakechiplibrary.h"
#include "tests/link/scriptedunit.h"
#include "tests/link/testbytes.h"

#include <QApplication>
#include <benchmark/benchmark.h>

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

} // namespace

int main(int argc, char** argv)
{
    return perfsupport::runOffscreen(argc, argv);
}

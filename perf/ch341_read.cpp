// A reply of 2,017 bytes (4,034 nibble bytes on the wire) read through Ch341ChipLibrary
// over the fake USB transport: how many USB transfers it takes, and how much time the
// driver spends outside the transport (packet building, queueing, checking, copying).
// Floor: BM_TransportAlone, the same bulk transfers (recorded from one read of the
// driver) handed straight to the fake transport, queue by queue; the ratio is printed
// at the end of the run.
#include "perf/perfsupport.h"
#include "platform/ch341chiplibrary.h"
#include "tests/platform/ch341_fakeusb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <set>

namespace {

// A unit that always has bytes to give.
class EndlessUnit : public platform::SimulatedDevice {
public:
    void hostWrite(const std::uint8_t*, std::size_t) override {}
    std::size_t hostRead(std::uint8_t* buffer, std::size_t size) override
    {
        // Fills whatever size is asked for, so the unit itself never causes a short read.
        std::memset(buffer, 0x0a, size);
        return size;
    }
};

// Times whole driver reads and splits their cost into time inside the fake transport and time
// outside it. The unit is plugged in and the device opened before the loop, so neither is part of
// the timed reads.
void BM_Ch341Read2017ByteReply(benchmark::State& state)
{
    constexpr std::uint32_t kWireBytes = 2 * 2017;
    auto bus = std::make_shared<ch341test::FakeUsbBus>();
    bus->plug({1, 4}, std::make_shared<EndlessUnit>());
    platform::Ch341ChipLibrary library(std::make_unique<ch341test::FakeUsbTransport>(bus));
    if (library.openDevice(0) == -1) {
        state.SkipWithError("the fake chip did not open");
        return;
    }
    std::vector<std::uint8_t> buffer(4096);
    std::size_t transfers = 0;
    std::set<int> queues;
    std::chrono::nanoseconds total{0};
    // The transport's clock is already running from the opening; this reading is subtracted later
    // so that only the loop's share remains.
    const std::chrono::nanoseconds insideBefore = bus->transferTime();
    for (auto _ : state) {
        // Set anew for every read, because the call also returns the count through it, which is
        // checked below.
        std::uint32_t length = kWireBytes;
        // A clock of its own around the call alone gives a total from which the transport's time
        // can be subtracted.
        const auto start = std::chrono::steady_clock::now();
        const bool ok = library.memReadAddr0(0, buffer.data(), &length);
        total += std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(ok);
        // Checking and copying the records is bookkeeping, kept out of the benchmark's time. The
        // records are cleared before timing resumes, so they do not pile up from read to read.
        state.PauseTiming();
        if (!ok || length != kWireBytes)
            state.SkipWithError("short read");
        const std::vector<ch341test::UsbRecord> records = bus->records();
        transfers += records.size();
        for (const auto& r : records)
            queues.insert(r.queue);
        bus->clearRecords();
        state.ResumeTiming();
    }
    const double reads = double(state.iterations());
    const double inside = double((bus->transferTime() - insideBefore).count());
    state.counters["usb_transfers"] = double(transfers) / reads;
    state.counters["queues"] = double(queues.size()) / reads;
    // Nanoseconds over the whole run become microseconds per read: a total of 5,000,000 with
    // 3,000,000 inside, over 1,000 reads, gives 2 outside and 3 inside.
    state.counters["outside_transport_us"] = (double(total.count()) - inside) / reads / 1000.0;
    state.counters["inside_fake_us"] = inside / reads / 1000.0;
}
BENCHMARK(BM_Ch341Read2017ByteReply)->Unit(benchmark::kMicrosecond);

// Records one driver read, rebuilds its bulk transfers with buffers of their own, and times only
// their replay on the transport.
void BM_TransportAlone(benchmark::State& state)
{
    constexpr std::uint32_t kWireBytes = 2 * 2017;
    auto bus = std::make_shared<ch341test::FakeUsbBus>();
    bus->plug({1, 4}, std::make_shared<EndlessUnit>());
    // One read through the driver, for its transfers.
    std::map<int, std::vector<ch341test::UsbRecord>> queues;
    {
        // The library lives only in this block and closes the device at its end, before the bare
        // transport below opens and claims the same one.
        platform::Ch341ChipLibrary library(std::make_unique<ch341test::FakeUsbTransport>(bus));
        std::vector<std::uint8_t> buffer(4096);
        std::uint32_t length = kWireBytes;
        if (library.openDevice(0) == -1) {
            state.SkipWithError("the fake chip did not open");
            return;
        }
        // Drops whatever the opening recorded, so that the floor replays the read alone.
        bus->clearRecords();
        if (!library.memReadAddr0(0, buffer.data(), &length)) {
            state.SkipWithError("the fake chip did not read");
            return;
        }
        // Records with a negative queue number are left out. The map replays the queues in
        // ascending number, each with its transfers in recorded order.
        for (const ch341test::UsbRecord& r : bus->records())
            if (r.queue >= 0)
                queues[r.queue].push_back(r);
        library.closeDevice(0);
    }
    ch341test::FakeUsbTransport transport(bus);
    platform::UsbResult result = platform::UsbResult::Ok;
    std::unique_ptr<platform::UsbDevice> device = transport.open({1, 4}, &result);
    if (!device || device->claimInterface(0) != platform::UsbResult::Ok) {
        state.SkipWithError("the fake chip did not open");
        return;
    }
    std::vector<std::vector<std::uint8_t>> buffers;
    std::vector<std::vector<platform::UsbBulkTransfer>> transfers;
    for (const auto& [number, records] : queues) {
        std::vector<platform::UsbBulkTransfer>& queue = transfers.emplace_back();
        for (const ch341test::UsbRecord& r : records) {
            std::vector<std::uint8_t>& data = buffers.emplace_back(r.bytes);
            // Sized to the larger of the requested length and the recorded bytes, so a transfer of
            // r.length always fits its buffer.
            data.resize(static_cast<std::size_t>(std::max<int>(r.length, static_cast<int>(r.bytes.size()))));
            // The data pointer stays null until every buffer exists.
            queue.push_back({r.endpoint, nullptr, r.length});
        }
    }
    std::size_t at = 0;
    // Visits the transfers in the order their buffers were added, which is what makes a running
    // index enough: queues of 3 and 2 transfers take buffers 0 to 2 and 3 to 4.
    for (auto& queue : transfers)
        for (platform::UsbBulkTransfer& t : queue)
            t.data = buffers[at++].data();
    for (auto _ : state) {
        for (auto& queue : transfers)
            device->bulkQueue(queue, 1000);
        // Clearing the records is untimed, and without it they would grow with each replay.
        state.PauseTiming();
        bus->clearRecords();
        state.ResumeTiming();
    }
    device->releaseInterface(0);
}
BENCHMARK(BM_TransportAlone)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The BM_ strings must match the names of the benchmarks registered above; renaming one of
    // those functions means changing its string here too.
    return perfsupport::runOffscreenWithRatios(argc, argv, [](const perfsupport::MeanReporter& r) {
        r.printRatio("BM_Ch341Read2017ByteReply", "read of a 2,017-byte reply", "BM_TransportAlone",
                     "the fake transport's transfers alone");
    });
}

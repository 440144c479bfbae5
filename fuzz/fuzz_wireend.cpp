// Fuzz target: the bench's end of the wire takes any sequence of host frames (broken
// framing, bad sums, any class, code, length and offset) and hands the unit behind it
// only what it can take; the unit answers without faults.
#include "bench/unit.h"
#include "bench/wireend.h"
#include "fuzz/hostframes.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzinput::Reader in(data, size);
    bench::UnitIdentity identity;
    identity.channels = 1 + in.u8() % 64;
    identity.pressureClass = in.u8() % 3;
    auto unit = std::make_shared<bench::Unit>(identity, static_cast<std::uint16_t>(1 + in.u16()));
    bench::WireEnd wire(unit);
    std::array<std::uint8_t, bench::WireEnd::kMaxFrame> reply{};
    for (int frames = 0; frames < 64 && !in.empty(); ++frames) {
        const platform::Bytes frame = fuzzinput::hostFrame(in);
        wire.hostWrite(frame.data(), frame.size());
        if (wire.hostRead(reply.data(), reply.size()) > reply.size())
            __builtin_trap();
        if (in.u8() & 1)
            unit->advance(static_cast<std::int64_t>(in.u16()) * 1000);
    }
    return 0;
}

// Fuzz target: the link's checks of a unit's replies, past the framing. A transaction of
// any class runs against a unit that answers from the input (any marker, sum, total and
// length); it ends with the data or with the time-out, never with a fault.
#include "fuzz/hostframes.h"
#include "link/communicate.h"
#include "link/communicatemodule.h"
#include "link/dataexchange.h"
#include "platform/scripteddevice.h"
#include "platform/simulatedchiplibrary.h"
#include "platform/ticksource.h"

namespace {

// One reply from the input: raw nibble bytes, or a reply whose data the input gives,
// with the marker, the announced total and (to get past it) the right sum.
platform::Bytes unitReply(fuzzinput::Reader& in)
{
    const std::uint8_t kind = in.u8();
    if ((kind & 3) == 0)
        return in.bytes(in.u16() % 5000);
    platform::Bytes reply(unitlink::kReplyDataOffset, 0);
    reply[0] = (kind & 4) ? in.u8() : unitlink::kReplyMarker;
    const std::uint16_t total = in.u16();
    reply[5] = static_cast<std::uint8_t>(total & 0xFF);
    reply[6] = static_cast<std::uint8_t>(total >> 8);
    const platform::Bytes data = in.bytes(in.u16() % 2100);
    reply.insert(reply.end(), data.begin(), data.end());
    const std::uint16_t sum = unitlink::ByteSum(reply, 3, reply.size()) + ((kind & 8) ? 1 : 0);
    reply[1] = static_cast<std::uint8_t>(sum & 0xFF);
    reply[2] = static_cast<std::uint8_t>(sum >> 8);
    if ((kind & 3) == 1)
        reply.resize(1);   // a one-byte reply
    return fuzzinput::wireNibbles(reply);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzinput::Reader in(data, size);
    platform::SimulatedChipLibrary chips;
    auto unit = std::make_shared<platform::ScriptedDevice>();
    chips.plug(0, unit, false);
    unitlink::CommunicateModule module(chips);
    platform::ManualTickerFactory tickers;
    unitlink::DataExchange exchange(module, tickers);
    bool ended = false;
    exchange.DataReceived = [&](const platform::Bytes&) { ended = true; };
    exchange.TransferTimeout = [&](std::uint8_t&) { ended = true; };
    exchange.OpenUSB(0);

    const std::int32_t smCode = 1 + in.u8() % 9;
    const std::uint8_t code = in.u8();
    const std::int32_t ioLong = in.u16();
    const std::uint8_t p1 = in.u8();
    const std::uint8_t p2 = in.u8();
    const platform::Bytes sent = in.bytes(in.u16() % 6000);
    for (int n = 0; n < 40 && !in.empty(); ++n)
        unit->queueReply(unitReply(in), (n & 7) != 7);
    if (!exchange.Communicate(smCode, 0, code, sent, p1, p2, 0, 0, ioLong))
        return 0;
    // Every transaction ends: with the data, or after the time-out ticks.
    for (int ms = 0; ms < 400000 && !ended; ms += ms < 20000 ? 1 : 100) {
        chips.waitIdle();
        tickers.advance(ms < 20000 ? 1 : 100);
    }
    if (!ended)
        __builtin_trap();
    return 0;
}

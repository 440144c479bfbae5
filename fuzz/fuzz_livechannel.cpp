// Fuzz target: the stage decoding of a live channel reply. The first three bytes choose
// the snapshot's t90 reading count (0..20), the channel's state and the channel number;
// the rest is the reply.
#include "records/livechannel.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace records;
    if (size < 3)
        return 0;
    LiveSnapshot snapshot;
    snapshot.T90_Count = data[0] % (kLiveT90Readings + 1);
    for (int i = 0; i < kLiveStages; ++i) {
        snapshot.Time[static_cast<std::size_t>(i)] = 3600 * (i + 1);
        snapshot.PWJG[static_cast<std::size_t>(i)] = 0.5 * i;
    }
    for (int k = 0; k < kLiveT90Readings; ++k)
        snapshot.T90[static_cast<std::size_t>(k)] = 60 * (k + 1);
    snapshot.TDTZ.fill(data[1]);
    const int channel = data[2];

    const LiveStages decoded = decodeLiveStages(data + 3, size - 3, channel, snapshot);
    if (decoded.rows.size() != decoded.stages.size() || decoded.points.size() != decoded.stages.size()
        || decoded.stages.size() > static_cast<std::size_t>(kLiveStages))
        __builtin_trap();
    liveHPCurve(decoded);
    for (std::size_t s = 0; s <= decoded.stages.size(); ++s)
        liveT90Curve(decoded.stages, s);
    return 0;
}

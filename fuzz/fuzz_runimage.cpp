// Fuzz target: the run image reader walks every channel of any image, with the header's
// stride and with a stride taken from the input.
#include "records/runimage.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace records;
    const auto header = readRunHeader(data, size);
    if (!header)
        return 0;
    checkRunImage(*header, size);
    const int t90 = static_cast<int>(header->t90Schedule.size());
    for (int c = 1; c <= header->channelCount; ++c) {
        const ChannelWalk w = walkChannel(data, size, channelBlockStart(c, header->channelDataLength),
                                          header->channelDataLength, t90);
        loadApplyTimes(*header, w.steps);
    }
    std::int32_t stride = 0;
    std::memcpy(&stride, data + 263, sizeof stride);
    for (int c = 1; c <= header->channelCount; ++c)
        walkChannel(data, size, channelBlockStart(c, stride), stride, t90);
    return 0;
}

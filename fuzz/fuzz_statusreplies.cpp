// Fuzz target: the console's decoders of the status, load-status and sensor-status
// replies read any reply, of any length, in any state.
#include "console/calib.h"
#include "console/status.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t state = data[0];
    const std::int32_t cursor = static_cast<std::int8_t>(data[1]);
    const platform::Bytes reply(data + 2, data + size);
    console::CalibSamples calib;
    calib.Calib_Mode = (state & 1) != 0;
    calib.Calib_Count = state % 3;
    console::Show_Status(reply, state, cursor, calib);
    console::Show_LoadStatus(reply, state);
    console::Show_SensorStatus(reply);
    return 0;
}

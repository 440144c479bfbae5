#include "console/livecommands.h"

#include "console/commandcode.h"
#include "console/pollloop.h"

#include <algorithm>

namespace console {

int LiveChannelCommands::channelsInUse(std::int16_t unit) const
{
    return std::min(console_.Channels_In_Use(unit), console_.Channel_Total(unit));
}

bool LiveChannelCommands::requestChannel(std::int16_t unit, int channel)
{
    return isCurrentOrTell(console_, unit) && console_.Set_Command(unit, Comm_ShowData, Empty_Data(), channel);
}

} // namespace console

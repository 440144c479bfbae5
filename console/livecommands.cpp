/*
 * Answers the live view's requests by checking the unit and queueing through the operator console.
 */
#include "console/livecommands.h"

#include "console/commandcode.h"
#include "console/pollloop.h"

namespace console {

int LiveChannelCommands::channelsInUse(std::int16_t unit) const
{
    return channelLimit(console_, unit);
}

bool LiveChannelCommands::requestChannel(std::int16_t unit, int channel)
{
    // The unit check comes first, so a refused unit queues nothing; the channel travels as the
    // command's parameter.
    return isCurrentOrTell(console_, unit) && console_.Set_Command(unit, Comm_ShowData, Empty_Data(), channel);
}

} // namespace console

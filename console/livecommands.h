#pragma once
// The live channel view's requests, answered by the console: code 32 for another
// channel of the view's unit, queued with Set_Command, and the unit's channels in use.
#include "console/operatorconsole.h"
#include "records/liveview.h"

namespace console {

class LiveChannelCommands : public records::LiveChannelRequests {
public:
    explicit LiveChannelCommands(OperatorConsole& console) : console_(console) {}

    // Channels_In_Use of the unit, at most its Channel_Total.
    int channelsInUse(std::int16_t unit) const override;
    // Refused with a message when `unit` is not the current unit.
    bool requestChannel(std::int16_t unit, int channel) override;

private:
    OperatorConsole& console_;
};

} // namespace console

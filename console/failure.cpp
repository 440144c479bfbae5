// Failed commands of the current unit: the message of the command, or for the status
// polls a count that takes the unit offline at the tenth failure in a row.
#include "console/commandcode.h"
#include "console/reply.h"

namespace console {

namespace {

constexpr std::int16_t kFailedPollLimit = 10;

// The polls the loop sends by itself. A failed loess query counts like a failed status
// poll: the loop asks it in place of the status, so a unit that never answers it must
// go offline like one that never answers its status.
bool isStatusPoll(std::int32_t code)
{
    return code == Comm_ReadStatus || code == Comm_ReadLoadStatus || code == Comm_ReadSensorStatus ||
           code == Comm_ReadLoessStandard;
}

} // namespace

void ReplyHandling::handleFailure(PollLoop& loop, std::int16_t index)
{
    if (index != 0 && index != 1)
        return;
    const auto i = static_cast<std::size_t>(index);
    const Command_Record command = loop.Current_Command[i];

    if (loop.Raw_Mode(index)) {
        loop.Awaiting_Reply = false;
        loop.Finish_Command(index);
        loop.showBox({QStringLiteral("提示"), unitMessage(index, QStringLiteral("台采集器通讯失败")),
                      platform::BoxIcon::Information});
        return;
    }

    loop.Awaiting_Reply = false;
    const QString text = failureText(index, command.Comm_Code, command.Comm_Para1);
    if (!text.isEmpty()) {
        loop.showBox({QStringLiteral("提示"), text, platform::BoxIcon::Critical});
    } else if (isStatusPoll(command.Comm_Code)) {
        failedStatusPoll(loop, index, command.Comm_Code);
    }
    recalcBar(index);
    loop.Finish_Command(index);
    loop.Poll_Tick = 1;
}

void ReplyHandling::failedStatusPoll(PollLoop& loop, std::int16_t index, std::int32_t code)
{
    const auto i = static_cast<std::size_t>(index);
    if (++loop.Fail_Count < kFailedPollLimit) {
        setStatusText(index, retryStatusText());
        return;
    }
    loop.Fail_Count = 0;
    loop.takeOffline(index);
    if (code == Comm_ReadLoessStandard)
        loop.Loess_Query[i] = false;
    peers_.Refresh_Command(loop, index);
    peers_.Refresh_Panel(loop, index);
    setStatusText(index, offlineStatusText());
}

} // namespace console

/*
 * Answers the poll loop's calls: a reply or a failure first clears the loop's waiting state and
 * then reports in a box, which told_ limits to one a piece, while both refresh calls pass to one
 * callback.
 */
#include "console/unbuiltparts.h"

namespace console {

UnbuiltParts::UnbuiltParts(platform::Prompter& prompter, std::function<void(PollLoop&, std::int16_t)> refresh)
    : prompter_(prompter), refresh_(std::move(refresh))
{
}

QString UnbuiltParts::notBuiltText(const QString& piece)
{
    return QStringLiteral("“%1”这部分尚未建成，此操作没有执行。").arg(piece);
}

void UnbuiltParts::tell(PollLoop& loop, const QString& piece)
{
    loop.showBox({QStringLiteral("提示"), notBuiltText(piece), platform::BoxIcon::None});
}

void UnbuiltParts::tellOnce(PollLoop& loop, const QString& piece)
{
    if (told_.contains(piece))
        return;
    // Marked before the box opens, so that a call arriving while it is still up finds the piece
    // told and returns.
    told_.insert(piece);
    tell(loop, piece);
}

void UnbuiltParts::handleReply(PollLoop& loop, std::int16_t index, const platform::Bytes&)
{
    loop.Awaiting_Reply = false;
    loop.Fail_Count = 0;
    loop.Finish_Command(index);
    loop.Poll_Tick = 1;
    tellOnce(loop, QStringLiteral("采集器回复处理"));
}

void UnbuiltParts::handleFailure(PollLoop& loop, std::int16_t index)
{
    // Fail_Count is left as it stands here, while handleReply sets it back to 0.
    loop.Awaiting_Reply = false;
    loop.Finish_Command(index);
    loop.Poll_Tick = 1;
    tellOnce(loop, QStringLiteral("通讯失败处理"));
}

void UnbuiltParts::refreshUnit(PollLoop& loop, std::int16_t index)
{
    if (refresh_)
        refresh_(loop, index);
}

void UnbuiltParts::refreshPanel(PollLoop& loop, std::int16_t index)
{
    if (refresh_)
        refresh_(loop, index);
}

void UnbuiltParts::Save_f0(PollLoop& loop, std::int16_t)
{
    tell(loop, QStringLiteral("保存零点校正结果"));
}

void UnbuiltParts::showParameterWindow(PollLoop& loop)
{
    tell(loop, QStringLiteral("参数设置"));
}

void UnbuiltParts::showRecordBrowser(PollLoop& loop)
{
    tell(loop, QStringLiteral("数据库"));
}

} // namespace console

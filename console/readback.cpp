// The read-back check: the parameter block a unit holds against the send file of that
// unit, the block that was last downloaded to it.
#include "console/reply.h"
#include "platform/installation.h"
#include "platform/regularfile.h"

#include <algorithm>
#include <optional>

namespace console {

namespace {

constexpr std::size_t kBlockBytes = 2435;

// The first 2,435 bytes of \ini\SendCS<n>.dat; a missing or short file leaves zeros.
// Nothing when the file is there but cannot be read (`reason` says why).
std::optional<platform::Bytes> sentBlock(std::int16_t index, QString& path, QString& reason)
{
    platform::Bytes block(kBlockBytes, 0);
    path = platform::programPath(QStringLiteral("ini/SendCS%1.dat").arg(index + 1));
    const platform::RegularRead file = platform::readRegularPrefix(path, static_cast<qint64>(kBlockBytes));
    if (file.at == platform::FileAt::Refused) {
        reason = file.reason;
        return std::nullopt;
    }
    std::copy(file.bytes.begin(), file.bytes.end(), block.begin());
    return block;
}

} // namespace

void ReplyHandling::Check_Parameter(PollLoop& loop, std::int16_t index, const platform::Bytes& data)
{
    if (data.size() < kBlockBytes) {
        // Not a whole block: nothing to compare it with.
        loop.showBox({QStringLiteral("提示"), failureText(index, Comm_CheckParameter, 0), platform::BoxIcon::Critical});
        return;
    }
    QString path;
    QString reason;
    const std::optional<platform::Bytes> sent = sentBlock(index, path, reason);
    if (!sent) {
        // Nothing to compare with: a comparison with zeros would report a false difference.
        loop.showBox({QStringLiteral("提示"), platform::unreadableFileText(path, reason), platform::BoxIcon::Critical});
        return;
    }
    std::int32_t differing = 0;
    for (std::size_t k = 0; k < kBlockBytes; ++k)
        if ((*sent)[k] != data[k])
            ++differing;
    if (differing == 0) {
        loop.showBox({QStringLiteral("提示"), QStringLiteral("采集器中的参数与微机中的相同！"),
                      platform::BoxIcon::Information});
        return;
    }
    QString text = QStringLiteral("采集器中的参数与微机中的参数共有") + QString::number(differing) +
                   QStringLiteral("处不同！");
    if (writeWholeFile(loop, checkFilePath(), data))
        text += QStringLiteral("\r\n采集器中的参数已经保存到") + checkFilePath() + QStringLiteral("文件中。");
    loop.showBox({QStringLiteral("Kavrel"), text, platform::BoxIcon::None});
}

} // namespace console

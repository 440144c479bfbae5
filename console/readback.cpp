// The read-back check: the parameter block a unit holds against the send file of that
// unit, the block that was last downloaded to it.
#include "console/reply.h"
#include "platform/installation.h"

#include <QFile>

#include <algorithm>

namespace console {

namespace {

constexpr std::size_t kBlockBytes = 2435;

// The first 2,435 bytes of \ini\SendCS<n>.dat; a missing or short file leaves zeros.
platform::Bytes sentBlock(std::int16_t index)
{
    platform::Bytes block(kBlockBytes, 0);
    QFile file(platform::programPath(QStringLiteral("ini/SendCS%1.dat").arg(index + 1)));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray raw = file.read(static_cast<qint64>(kBlockBytes));
        std::copy(raw.begin(), raw.end(), block.begin());
    }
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
    const platform::Bytes sent = sentBlock(index);
    std::int32_t differing = 0;
    for (std::size_t k = 0; k < kBlockBytes; ++k)
        if (sent[k] != data[k])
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

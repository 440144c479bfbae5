#include "rawtool/rawdatasession.h"

#include <QFile>

namespace rawtool {

namespace {

// The longest file a trailer can describe: headers from position 2147483647 on, 32767 of them.
constexpr qint64 kLongestRawDataFile = 2147483646LL + 32767LL * records::kChannelHeaderSize + records::kTrailerSize;

} // namespace

QString RawDataSession::open(const QString& path)
{
    // A refused file ends the use of the one before it; the decoded records stay.
    hasFile_ = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const qint64 size = file.size();
    if (size > kLongestRawDataFile)
        return QStringLiteral("文件长%1字节，超出采集器原始数据文件的长度").arg(size);
    platform::Bytes bytes(static_cast<std::size_t>(size));
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(reinterpret_cast<char*>(bytes.data()) + done, size - done);
        if (n <= 0)
            return n < 0 ? file.errorString() : QStringLiteral("文件在第%1字节处提前结束").arg(done);
        done += n;
    }
    records::RawDataFileRead read = records::parseRawDataFile(bytes);
    if (!read.file)
        return read.error;
    image_ = std::move(read.file->image);
    headers_.clear();
    headers_.reserve(read.file->headers.size());
    for (const records::ChannelHeaderBytes& h : read.file->headers)
        headers_.push_back(cleanChannelHeader(h));
    hasFile_ = true;
    return QString();
}

bool RawDataSession::decode(std::int64_t stride, const QString& saveTime)
{
    if (!hasFile_)
        return false;
    std::optional<RondixRun> decoded = DecodeRunImage(image_, headers_, stride, saveTime);
    if (!decoded)
        return false;
    run_ = std::move(decoded);
    return true;
}

} // namespace rawtool

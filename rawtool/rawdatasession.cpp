/*
 * Reads a file in stages, refusing it as early as possible, and decodes the kept image as often as
 * a new stride is tried. The flag set at the end of a successful read gates decoding, because the
 * image and headers of an earlier file stay in memory after a refusal.
 */
#include "rawtool/rawdatasession.h"

#include "platform/regularfile.h"

#include <QFile>

namespace rawtool {

QString RawDataSession::open(const QString& path)
{
    // A refused file ends the use of the one before it; the decoded records stay.
    hasFile_ = false;
    QFile file;
    QString reason;
    if (!platform::openRegularFile(file, path, reason))
        return reason;
    // Size and trailer first: a file no unit's run could fill is never read whole.
    const qint64 size = file.size();
    if (size > records::kLargestRawDataFile)
        return QStringLiteral("文件长%1字节，超过原始数据文件的最大长度%2字节，不是采集器原始数据文件")
            .arg(size)
            .arg(records::kLargestRawDataFile);
    if (size >= records::kTrailerSize) {
        QByteArray trailer;
        if (file.seek(size - records::kTrailerSize))
            trailer = file.read(records::kTrailerSize);
        // The read loop below starts at the current position, so the file must be rewound after
        // the trailer.
        if (trailer.size() != records::kTrailerSize || !file.seek(0))
            return QStringLiteral("文件尾读不出：%1").arg(file.errorString());
        // The count is a signed little-endian 16-bit number: bytes 08 00 give 8, FF FF give -1.
        // Only zero is refused here.
        const auto count = static_cast<std::int16_t>(static_cast<std::uint16_t>(
            static_cast<unsigned char>(trailer[4]) | (static_cast<unsigned char>(trailer[5]) << 8)));
        if (count == 0)
            return QStringLiteral("文件尾记录的通道头个数为0，文件中没有可以解码的通道");
    }
    platform::Bytes bytes(static_cast<std::size_t>(size));
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(reinterpret_cast<char*>(bytes.data()) + done, size - done);
        // One read may deliver less than asked; zero bytes before the end must stop the loop, or
        // it would never finish.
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
    // Decoding into a local keeps the earlier records when it fails.
    std::optional<RondixRun> decoded = DecodeRunImage(image_, headers_, stride, saveTime);
    if (!decoded)
        return false;
    run_ = std::move(decoded);
    return true;
}

} // namespace rawtool

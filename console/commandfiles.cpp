#include "console/commandfiles.h"

#include "console/commandcode.h"
#include "platform/regularfile.h"
#include "platform/vbnum.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace console {

namespace {

QString refused(const QString& path, const QString& reason)
{
    return QStringLiteral("文件%1%2，没有发送。").arg(QDir::toNativeSeparators(path), reason);
}

std::int32_t word(const platform::Bytes& bytes, std::size_t at)
{
    return bytes[at] + 256 * bytes[at + 1];
}

FileCommand refusal(const QString& path, const QString& reason)
{
    FileCommand c;
    c.error = refused(path, reason);
    return c;
}

FileCommand accepted(std::int32_t para1, std::int32_t para2, platform::Bytes data)
{
    return FileCommand{true, para1, para2, std::move(data), QString()};
}

const QString kShortHeader = QStringLiteral("短于4字节的文件头");

} // namespace

bool readWholeFile(const QString& path, platform::Bytes& bytes, QString& error)
{
    QFile file;
    QString reason;
    if (!platform::openRegularFile(file, path, reason)) {
        error = refused(path, QStringLiteral("无法读取：") + reason);
        return false;
    }
    const QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError || all.size() != file.size()) {
        error = refused(path, QStringLiteral("没有读完"));
        return false;
    }
    bytes.assign(all.begin(), all.end());
    return true;
}

namespace {

// The whole file; an unreadable or empty file is refused.
bool readNonEmpty(const QString& path, platform::Bytes& bytes, QString& error)
{
    if (!readWholeFile(path, bytes, error))
        return false;
    if (!bytes.empty())
        return true;
    error = refused(path, QStringLiteral("是空文件"));
    return false;
}

} // namespace

FileCommand readBlockFile(const QString& path, std::size_t limit)
{
    // A file far beyond the limit is refused before it is read into memory.
    if (QFileInfo(path).size() > static_cast<qint64>(limit) + 4)
        return refusal(path, QStringLiteral("的数据超过%1字节").arg(limit));
    platform::Bytes bytes;
    FileCommand refused;
    if (!readNonEmpty(path, bytes, refused.error))
        return refused;
    if (bytes.size() < 4)
        return refusal(path, kShortHeader);
    if (bytes.size() == 4)
        return refusal(path, QStringLiteral("在文件头后没有数据"));
    if (bytes.size() - 4 > limit)
        return refusal(path, QStringLiteral("的数据超过%1字节").arg(limit));
    return accepted(word(bytes, 0), word(bytes, 2), platform::Bytes(bytes.begin() + 4, bytes.end()));
}

FileCommand readApplicationFile(const QString& path)
{
    platform::Bytes bytes;
    FileCommand refused;
    if (!readNonEmpty(path, bytes, refused.error))
        return refused;
    if (bytes.size() < 4)
        return refusal(path, kShortHeader);
    const auto length = static_cast<std::size_t>(word(bytes, 0));
    if (length == 0)
        return refusal(path, QStringLiteral("的长度字为0"));
    if (length > kApplicationLimit)
        return refusal(path, QStringLiteral("的数据超过%1字节").arg(kApplicationLimit));
    if (bytes.size() - 4 < length)
        return refusal(path, QStringLiteral("短于文件头给出的长度%1字节").arg(length));
    const auto begin = bytes.begin() + 4;
    return accepted(static_cast<std::int32_t>(length), word(bytes, 2),
                    platform::Bytes(begin, begin + static_cast<std::ptrdiff_t>(length)));
}

FileCommand readSelfCheckFile(const QString& path)
{
    platform::Bytes bytes;
    FileCommand refused;
    if (!readNonEmpty(path, bytes, refused.error))
        return refused;
    if (bytes.size() != kSelfCheckBytes)
        return refusal(path, QStringLiteral("不是%1字节").arg(kSelfCheckBytes));
    return accepted(0, 0, std::move(bytes));
}

RawCommand readRawCommandFile(const QString& path)
{
    platform::Bytes bytes;
    QString error;
    if (!readWholeFile(path, bytes, error))
        return {};
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<qsizetype>(bytes.size()));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();  // the end of the last line, not a line of its own
    if (lines.size() < 3)
        return {};
    std::int64_t values[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto value = platform::roundToInt(platform::leadingNumber(lines[i]), 0, 65535);
        if (!value)
            return {};
        values[i] = *value;
    }
    const auto code = static_cast<std::int32_t>(values[0]);
    if (code < 1 || code > 62 || code == Comm_CJQRestore)
        return {};
    return {true, code, static_cast<std::int32_t>(values[1]), static_cast<std::int32_t>(values[2])};
}

} // namespace console

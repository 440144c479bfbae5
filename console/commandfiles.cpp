#include "console/commandfiles.h"

#include "console/commandcode.h"
#include "platform/regularfile.h"
#include "platform/vbnum.h"

#include <QDir>
#include <QFile>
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
const QString kEmpty = QStringLiteral("是空文件");

QString dataOverLimit(std::size_t limit)
{
    return QStringLiteral("的数据超过%1字节").arg(limit);
}

// What a reader refuses a file for that it could not read: its size, or the reason.
FileCommand notRead(const QString& path, const platform::RegularRead& file, const QString& tooLarge)
{
    return refusal(path, file.tooLarge ? tooLarge : QStringLiteral("无法读取：") + file.reason);
}

platform::Bytes bytesOf(const QByteArray& bytes, qsizetype from = 0)
{
    return platform::Bytes(bytes.begin() + from, bytes.end());
}

} // namespace

FileCommand readBlockFile(const QString& path, std::size_t limit)
{
    // A file beyond the limit is refused before it is read into memory.
    const platform::RegularRead file = platform::readRegularFile(path, static_cast<qint64>(limit) + 4);
    if (!file.read())
        return notRead(path, file, dataOverLimit(limit));
    const QByteArray& bytes = file.bytes;
    if (bytes.isEmpty())
        return refusal(path, kEmpty);
    if (bytes.size() < 4)
        return refusal(path, kShortHeader);
    if (bytes.size() == 4)
        return refusal(path, QStringLiteral("在文件头后没有数据"));
    const platform::Bytes header = bytesOf(bytes.left(4));
    return accepted(word(header, 0), word(header, 2), bytesOf(bytes, 4));
}

FileCommand readApplicationFile(const QString& path)
{
    // The header, then the image it announces; what follows the image is not read.
    QFile file;
    QString reason;
    QByteArray bytes;
    if (!platform::openRegularFile(file, path, reason) || !platform::readUpTo(file, 4, bytes, reason))
        return refusal(path, QStringLiteral("无法读取：") + reason);
    if (bytes.isEmpty())
        return refusal(path, kEmpty);
    if (bytes.size() < 4)
        return refusal(path, kShortHeader);
    const platform::Bytes header = bytesOf(bytes);
    const auto length = static_cast<std::size_t>(word(header, 0));
    if (length == 0)
        return refusal(path, QStringLiteral("的长度字为0"));
    if (length > kApplicationLimit)
        return refusal(path, dataOverLimit(kApplicationLimit));
    QByteArray image;
    if (!platform::readUpTo(file, static_cast<qint64>(length), image, reason))
        return refusal(path, QStringLiteral("无法读取：") + reason);
    if (static_cast<std::size_t>(image.size()) < length)
        return refusal(path, QStringLiteral("短于文件头给出的长度%1字节").arg(length));
    return accepted(static_cast<std::int32_t>(length), word(header, 2), bytesOf(image));
}

FileCommand readSelfCheckFile(const QString& path)
{
    // Refused by its size before it is read when it is longer than a block.
    const QString notABlock = QStringLiteral("不是%1字节").arg(kSelfCheckBytes);
    const platform::RegularRead file = platform::readRegularFile(path, static_cast<qint64>(kSelfCheckBytes));
    if (!file.read())
        return notRead(path, file, notABlock);
    if (file.bytes.isEmpty())
        return refusal(path, kEmpty);
    if (static_cast<std::size_t>(file.bytes.size()) != kSelfCheckBytes)
        return refusal(path, notABlock);
    return accepted(0, 0, bytesOf(file.bytes));
}

RawCommand readRawCommandFile(const QString& path)
{
    // Its three lines are looked for in its first 64 KB; the rest is never read.
    const platform::RegularRead file = platform::readRegularPrefix(path, kRawCommandBytes);
    if (!file.read())
        return {};
    const QString text = QString::fromLatin1(file.bytes);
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

#include "console/commandfiles.h"

#include "console/commandcode.h"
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

} // namespace

bool readWholeFile(const QString& path, platform::Bytes& bytes, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = refused(path, QStringLiteral("无法读取"));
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

FileCommand readBlockFile(const QString& path, std::size_t limit)
{
    platform::Bytes bytes;
    QString error;
    if (!readWholeFile(path, bytes, error))
        return FileCommand{false, 0, 0, {}, error};
    if (bytes.empty())
        return refusal(path, QStringLiteral("是空文件"));
    if (bytes.size() < 4)
        return refusal(path, QStringLiteral("短于4字节的文件头"));
    if (bytes.size() == 4)
        return refusal(path, QStringLiteral("在文件头后没有数据"));
    if (bytes.size() - 4 > limit)
        return refusal(path, QStringLiteral("的数据超过%1字节").arg(limit));
    FileCommand c;
    c.ok = true;
    c.para1 = word(bytes, 0);
    c.para2 = word(bytes, 2);
    c.data.assign(bytes.begin() + 4, bytes.end());
    return c;
}

FileCommand readApplicationFile(const QString& path)
{
    platform::Bytes bytes;
    QString error;
    if (!readWholeFile(path, bytes, error))
        return FileCommand{false, 0, 0, {}, error};
    if (bytes.empty())
        return refusal(path, QStringLiteral("是空文件"));
    if (bytes.size() < 4)
        return refusal(path, QStringLiteral("短于4字节的文件头"));
    const auto length = static_cast<std::size_t>(word(bytes, 0));
    if (length == 0)
        return refusal(path, QStringLiteral("的长度字为0"));
    if (length > kApplicationLimit)
        return refusal(path, QStringLiteral("的数据超过%1字节").arg(kApplicationLimit));
    if (bytes.size() - 4 < length)
        return refusal(path, QStringLiteral("短于文件头给出的长度%1字节").arg(length));
    FileCommand c;
    c.ok = true;
    c.para1 = static_cast<std::int32_t>(length);
    c.para2 = word(bytes, 2);
    c.data.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    return c;
}

FileCommand readSelfCheckFile(const QString& path)
{
    platform::Bytes bytes;
    QString error;
    if (!readWholeFile(path, bytes, error))
        return FileCommand{false, 0, 0, {}, error};
    if (bytes.empty())
        return refusal(path, QStringLiteral("是空文件"));
    if (bytes.size() != kSelfCheckBytes)
        return refusal(path, QStringLiteral("不是%1字节").arg(kSelfCheckBytes));
    FileCommand c;
    c.ok = true;
    c.data = std::move(bytes);
    return c;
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

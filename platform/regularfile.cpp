/*
 * Decides whether a path may be read as a regular file, and reads it within a byte limit. The two
 * readers share readFromStart, which opens through openChecked and then collects bytes with
 * readUpTo, while regularFileAt judges the path by stat alone and opens nothing. Failures travel
 * as a reason text filled in by the step that failed, and readFromStart also relies on that text
 * being empty to recognise a refusal for size.
 */
#include "platform/regularfile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// openRegularFile; `missing` tells a path that names nothing.
bool openChecked(QFile& file, const QString& path, QString& reason, bool* missing)
{
    // O_NONBLOCK lets the open of a pipe without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, because later calls may overwrite errno.
        const int err = errno;
        if (missing)
            *missing = err == ENOENT;
        reason = openFailureReason(path, err);
        return false;
    }
    struct stat st {};
    // fstat examines the descriptor, not the path, so a file swapped in under the same name after
    // the open cannot change the verdict.
    if (::fstat(fd, &st) != 0) {
        reason = qt_error_string(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = notRegularFileReason();
        ::close(fd);
        return false;
    }
    // Non-blocking mode served only the open; it is cleared so that the reads behave as on an
    // ordinarily opened file.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason = qt_error_string(errno);
        ::close(fd);
        return false;
    }
    // With AutoCloseHandle the QFile owns the descriptor once this succeeds; up to then each
    // failure path closes it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        reason = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

// Opens `path` for one of the readers: Regular with `file` open, or what it is.
FileAt openForReading(QFile& file, const QString& path, RegularRead& out)
{
    bool missing = false;
    if (openChecked(file, path, out.reason, &missing))
        return FileAt::Regular;
    out.at = missing ? FileAt::Nothing : FileAt::Refused;
    return out.at;
}

} // namespace

bool openRegularFile(QFile& file, const QString& path, QString& reason)
{
    return openChecked(file, path, reason, nullptr);
}

FileAt regularFileAt(const QString& path, QString& reason, qint64 limit)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // Nothing leaves `reason` untouched, unlike a missing file in the readers.
        if (errno == ENOENT)
            return FileAt::Nothing;
        reason = qt_error_string(errno);
        return FileAt::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = notRegularFileReason();
        return FileAt::Refused;
    }
    // A file of exactly `limit` bytes passes; a negative limit switches the check off.
    if (limit >= 0 && st.st_size > limit) {
        reason = tooLargeReason(limit);
        return FileAt::Refused;
    }
    return FileAt::Regular;
}

QString notRegularFileReason()
{
    return QStringLiteral("不是普通文件");
}

QString nonRegularKind(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("文件夹");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("命名管道");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("套接字");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("设备文件");
    return {};
}

QString withKind(const QString& path, const QString& reason)
{
    const QString kind = nonRegularKind(path);
    return kind.isEmpty() ? reason : QStringLiteral("它是%1，%2").arg(kind, reason);
}

QString openFailureReason(const QString& path, int err)
{
    struct stat st {};
    // A missing path skips the second look, and `err` arrives by value, so this stat cannot
    // disturb the error being reported.
    if (err != ENOENT && ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return notRegularFileReason();
    return qt_error_string(err);
}

QString tooLargeReason(qint64 limit)
{
    return QStringLiteral("文件大于%1字节").arg(limit);
}

bool readUpTo(QFile& file, qint64 count, QByteArray& bytes, QString& reason)
{
    constexpr qint64 kChunk = 64 * 1024;
    // Grows the buffer by one chunk, reads into the new tail and trims it to what arrived. A count
    // of 100000 asks for 65536 bytes, then 34464; a zero or negative count reads nothing and
    // succeeds.
    while (count > 0) {
        const qint64 at = bytes.size();
        const qint64 want = std::min(count, kChunk);
        bytes.resize(at + want);
        const qint64 n = file.read(bytes.data() + at, want);
        if (n < 0) {
            // Drops the unfilled tail but keeps what earlier rounds read.
            bytes.resize(at);
            reason = file.errorString();
            return false;
        }
        bytes.resize(at + n);
        if (n == 0)
            break;
        count -= n;
    }
    return true;
}

namespace {

// The first `count` bytes of the file at `path`; with `whole`, a file of more than `count`
// bytes is refused instead.
RegularRead readFromStart(const QString& path, qint64 count, bool whole)
{
    RegularRead out;
    QFile file;
    if (openForReading(file, path, out) != FileAt::Regular)
        return out;
    // Refused by its size before it is read; one byte more than the limit tells a file
    // that grew meanwhile.
    const bool larger = whole && file.size() > count;
    // With `whole` and a count of 10, up to 11 bytes are requested: 10 received means the file
    // fits, 11 means it is too large.
    if (larger || !readUpTo(file, whole ? count + 1 : count, out.bytes, out.reason) || (whole && out.bytes.size() > count)) {
        // Only a failed read sets a reason here, so an empty one means that a size check refused
        // the file.
        out.tooLarge = out.reason.isEmpty();
        if (out.tooLarge)
            out.reason = tooLargeReason(count);
        out.bytes.clear();
        out.at = FileAt::Refused;
        return out;
    }
    out.at = FileAt::Regular;
    return out;
}

} // namespace

RegularRead readRegularFile(const QString& path, qint64 limit)
{
    return readFromStart(path, limit, true);
}

RegularRead readRegularPrefix(const QString& path, qint64 count)
{
    return readFromStart(path, count, false);
}

QString unreadableFileText(const QString& path, const QString& reason)
{
    return QStringLiteral("文件%1无法读取：%2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace platform

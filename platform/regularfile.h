#pragma once
// Opening a file for reading that may be anything: a named pipe or a device under a file's
// name would block a plain open for good (a FIFO waits for a writer), and a huge file read
// whole would fill the memory. The file is opened without blocking and its descriptor
// checked, so that what is refused is exactly what was opened; nothing is read from a file
// that is not a regular one, and no more is read than the reader can use.
#include <QByteArray>
#include <QString>

class QFile;

namespace platform {

// The most a file read whole may hold: far above any file of the system that is read
// whole (settings, unit numbers, send copies, the bench's unit states, templates).
inline constexpr qint64 kWholeFileLimit = 16 * 1024 * 1024;

// Opens `path` read-only into `file` (which must be closed). False with `reason` set to
// the system's description of the failure, or to "不是普通文件" when the path names a
// directory, a pipe, a device or a socket.
bool openRegularFile(QFile& file, const QString& path, QString& reason);

// What is at a path: nothing, a regular file (read, for the readers below), or something
// refused with `reason` set.
enum class FileAt { Nothing, Regular, Refused };

// For files a library opens by path itself: what is at `path` (symbolic links followed).
// Refused sets `reason` as openRegularFile does; with a `limit` (bytes, not negative) a
// larger file is refused too, with the reason of tooLargeReason.
FileAt regularFileAt(const QString& path, QString& reason, qint64 limit = -1);

// "不是普通文件": the reason a directory, a pipe, a device or a socket is refused.
QString notRegularFileReason();

// What lies at `path` (links followed) when it is no regular file: "文件夹", "命名管道",
// "套接字" or "设备文件"; empty for a regular file, nothing, or what cannot be told.
QString nonRegularKind(const QString& path);

// `reason`, the reason a file at `path` was refused, headed by what lies there where it is
// no regular file: "它是文件夹，不是普通文件".
QString withKind(const QString& path, const QString& reason);

// The reason an open of `path` failed with `err`, for a file opened by its own open: what
// is no regular file is named so (a socket fails with ENXIO, a directory with EISDIR), any
// other failure by the system's description.
QString openFailureReason(const QString& path, int err);

// "文件大于<limit>字节": the reason a file larger than a reader's `limit` is refused.
QString tooLargeReason(qint64 limit);

// A file read by the readers below.
struct RegularRead {
    FileAt at = FileAt::Nothing;  // Regular: `bytes` hold what was read
    QByteArray bytes;
    QString reason;               // set when Refused
    bool tooLarge = false;        // Refused for its size alone, before a byte was read
    bool read() const { return at == FileAt::Regular; }
};

// The whole file at `path`, refused unread when it holds more than `limit` bytes.
// A missing file is Nothing (its reason set all the same).
RegularRead readRegularFile(const QString& path, qint64 limit = kWholeFileLimit);

// The first `count` bytes of the file at `path` (all of it when it is shorter); what lies
// after them is never read.
RegularRead readRegularPrefix(const QString& path, qint64 count);

// Up to `count` more bytes of an open `file` into `bytes` (fewer at its end). False with
// `reason` when reading fails.
bool readUpTo(QFile& file, qint64 count, QByteArray& bytes, QString& reason);

// "文件<path>无法读取：<reason>": the report of a file a reader refused.
QString unreadableFileText(const QString& path, const QString& reason);

} // namespace platform

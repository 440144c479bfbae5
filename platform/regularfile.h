#pragma once
// Opening a file for reading that may be anything: a named pipe or a device under a file's
// name would block a plain open for good (a FIFO waits for a writer). The file is opened
// without blocking and its descriptor checked, so that what is refused is exactly what
// was opened; nothing is read from a file that is not a regular one.
#include <QString>

class QFile;

namespace platform {

// Opens `path` read-only into `file` (which must be closed). False with `reason` set to
// the system's description of the failure, or to "不是普通文件" when the path names a
// directory, a pipe, a device or a socket.
bool openRegularFile(QFile& file, const QString& path, QString& reason);

// For files a library opens by path itself: what is at `path` (symbolic links followed).
// Refused sets `reason` as openRegularFile does.
enum class FileAt { Nothing, Regular, Refused };
FileAt regularFileAt(const QString& path, QString& reason);

} // namespace platform

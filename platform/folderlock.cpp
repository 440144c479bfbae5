#include "platform/folderlock.h"

#include "platform/regularfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<FolderLock> FolderLock::take(const QString& folder, Kind kind, QString& error)
{
    const QString path = QDir(folder).filePath(QStringLiteral("folder.lock"));
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A read-only folder: the lock still works. Without blocking: a named pipe there would
    // wait for a writer for good (the lock is never read).
    if (fd < 0)
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        error = QStringLiteral("文件夹锁%1打不开：%2").arg(QDir::toNativeSeparators(path), openFailureReason(path, err));
        return nullptr;
    }
    int rc;
    do
        rc = ::flock(fd, (kind == Kind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        error = err == EWOULDBLOCK
                    ? (kind == Kind::Shared ? QStringLiteral("kavrel-setup 正在修改%1的数据库密码，请等它结束后再启动")
                                            : QStringLiteral("Kavrel 或 Rondix 正在使用%1，请先关闭它们"))
                          .arg(QDir::toNativeSeparators(folder))
                    : QStringLiteral("文件夹锁%1锁不上：%2").arg(QDir::toNativeSeparators(path), qt_error_string(err));
        return nullptr;
    }
    return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

namespace {

// The process that holds an flock on the file `st` describes, as /proc/locks tells it; 0
// when it is not told.
qint64 flockHolder(const struct stat& st)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
    static const QRegularExpression line(
        QStringLiteral("^\\d+: FLOCK\\s+\\S+\\s+WRITE\\s+(\\d+)\\s+([0-9a-f]+):([0-9a-f]+):(\\d+)\\s"));
    const QString text = QString::fromLatin1(locks.readAll());
    for (const QString& entry : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(entry);
        if (m.hasMatch() && m.captured(2).toUInt(nullptr, 16) == major(st.st_dev)
            && m.captured(3).toUInt(nullptr, 16) == minor(st.st_dev)
            && m.captured(4).toULongLong() == static_cast<qulonglong>(st.st_ino))
            return m.captured(1).toLongLong();
    }
    return 0;
}

} // namespace

std::unique_ptr<FolderLock> FolderLock::takeSetupRun(const QString& folder, QString& error)
{
    const QString shown = QDir::toNativeSeparators(folder);
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("程序文件夹%1建不成").arg(shown);
        return nullptr;
    }
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("程序文件夹%1打不开：%2").arg(shown, qt_error_string(errno));
        return nullptr;
    }
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return std::unique_ptr<FolderLock>(new FolderLock(fd));
    const int err = errno;
    struct stat st {};
    const qint64 holder = err == EWOULDBLOCK && ::fstat(fd, &st) == 0 ? flockHolder(st) : 0;
    ::close(fd);
    if (err != EWOULDBLOCK)
        error = QStringLiteral("程序文件夹%1锁不上：%2").arg(shown, qt_error_string(err));
    else if (holder > 0)
        error = QStringLiteral("另一个kavrel-setup（进程%1）正在处理程序文件夹%2，请等它结束后再运行").arg(holder).arg(shown);
    else
        error = QStringLiteral("另一个kavrel-setup正在处理程序文件夹%1，请等它结束后再运行").arg(shown);
    return nullptr;
}

FolderLock::~FolderLock()
{
    ::close(fd_);
}

} // namespace platform

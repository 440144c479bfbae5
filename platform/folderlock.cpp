#include "platform/folderlock.h"

#include "platform/regularfile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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

FolderLock::~FolderLock()
{
    ::close(fd_);
}

} // namespace platform

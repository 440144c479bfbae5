#include "platform/folderlock.h"

#include "platform/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// The name a process of the system goes by in a message: the program's own name for
// those of the system, else the process's name as the system gives it.
QString programOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    const QString name = QString::fromLocal8Bit(comm.read(64)).trimmed();
    if (name == QLatin1String("kavrel"))
        return QStringLiteral("Kavrel");
    if (name == QLatin1String("rondix"))
        return QStringLiteral("Rondix");
    return name;
}

// The processes that hold an flock on the file `st` describes, as /proc/locks tells it,
// each once; none when it is not told.
std::vector<LockHolder> holdersOf(const struct stat& st)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" before FLOCK.
    static const QRegularExpression line(
        QStringLiteral("^\\d+: FLOCK\\s+\\S+\\s+(?:READ|WRITE)\\s+(\\d+)\\s+([0-9a-f]+):([0-9a-f]+):(\\d+)\\s"));
    std::vector<LockHolder> holders;
    const QString text = QString::fromLatin1(locks.readAll());
    for (const QString& entry : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(entry);
        if (!m.hasMatch() || m.captured(2).toUInt(nullptr, 16) != major(st.st_dev)
            || m.captured(3).toUInt(nullptr, 16) != minor(st.st_dev)
            || m.captured(4).toULongLong() != static_cast<qulonglong>(st.st_ino))
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid <= 0 || std::any_of(holders.begin(), holders.end(), [&](const LockHolder& h) { return h.pid == pid; }))
            continue;
        holders.push_back({pid, programOf(pid)});
    }
    return holders;
}

std::vector<LockHolder> flockHolders(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? holdersOf(st) : std::vector<LockHolder>{};
}

int flockNow(int fd, int operation)
{
    int rc;
    do
        rc = ::flock(fd, operation | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// Makes the missing folder `folder` as `making` says: 0 when it made it, else the reason
// (EEXIST: something is there now; ENOENT: a folder above it is missing).
int makeFolder(const QString& folder, FolderLock::Making making)
{
    const QString clean = QDir::cleanPath(folder);
    std::error_code failed;
    if (making == FolderLock::Making::WithParents
        && !std::filesystem::create_directories(QFile::encodeName(QFileInfo(clean).absolutePath()).toStdString(), failed)
        && failed)
        return failed.value();
    return ::mkdir(QFile::encodeName(clean).constData(), 0777) == 0 ? 0 : errno;
}

// The programs among `holders`, each once: "Kavrel和Rondix".
QString programsOf(const std::vector<LockHolder>& holders, const QString& unknown)
{
    QStringList names;
    for (const LockHolder& h : holders) {
        const QString name = h.program.isEmpty() ? QStringLiteral("进程%1").arg(h.pid) : h.program;
        if (!names.contains(name))
            names << name;
    }
    return names.isEmpty() ? unknown : names.join(QStringLiteral("和"));
}

} // namespace

std::vector<LockHolder> lockHolders(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? holdersOf(st) : std::vector<LockHolder>{};
}

QString holdersText(const std::vector<LockHolder>& holders, const QString& unknown)
{
    QStringList named;
    for (const LockHolder& h : holders)
        named << (h.program.isEmpty() ? QStringLiteral("进程%1").arg(h.pid)
                                      : QStringLiteral("%1（进程%2）").arg(h.program).arg(h.pid));
    return named.isEmpty() ? unknown : named.join(QStringLiteral("、"));
}

std::unique_ptr<FolderLock> FolderLock::take(const QString& folder, Kind kind, QString& error)
{
    std::vector<LockHolder> holders;
    return take(folder, kind, error, holders);
}

std::unique_ptr<FolderLock> FolderLock::take(const QString& folder, Kind kind, QString& error,
                                             std::vector<LockHolder>& holders)
{
    holders.clear();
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
    if (flockNow(fd, kind == Kind::Shared ? LOCK_SH : LOCK_EX) == 0)
        return std::unique_ptr<FolderLock>(new FolderLock(fd));
    const int err = errno;
    if (err == EWOULDBLOCK)
        holders = flockHolders(fd);
    ::close(fd);
    const QString shown = QDir::toNativeSeparators(folder);
    if (err != EWOULDBLOCK)
        error = QStringLiteral("文件夹锁%1锁不上：%2").arg(QDir::toNativeSeparators(path), qt_error_string(err));
    else if (kind == Kind::Shared)
        error = QStringLiteral("%1正在独占程序文件夹%2（修改数据库密码或改写安装文件），请等它结束后再启动")
                    .arg(holdersText(holders, QStringLiteral("kavrel-setup")), shown);
    else
        error = QStringLiteral("%1正在使用程序文件夹%2，请先关闭%3")
                    .arg(holdersText(holders, QStringLiteral("Kavrel或Rondix")), shown,
                         programsOf(holders, QStringLiteral("它们")));
    return nullptr;
}

std::unique_ptr<FolderLock> FolderLock::takeFolder(const QString& folder, std::vector<LockHolder>& holders,
                                                   QString& error, Making making, bool* made)
{
    holders.clear();
    error.clear();
    const QString shown = QDir::toNativeSeparators(folder);
    const QByteArray name = QFile::encodeName(folder);
    if (made)
        *made = false;
    // A holder that removes the folder it made does so under its lock; a process that
    // opened the folder before then would lock one that is no longer there, so the lock
    // counts only when the path still leads to the folder locked.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat st {};
        if (::stat(name.constData(), &st) != 0) {
            const int err = errno == ENOENT ? makeFolder(folder, making) : errno;
            if (err == ENOENT) {
                const QString parent = QFileInfo(QDir::cleanPath(folder)).absolutePath();
                error = QStringLiteral("文件夹%1不存在").arg(QDir::toNativeSeparators(parent));
                return nullptr;
            }
            // A folder made by another process meanwhile is locked as found (a link to
            // nothing is no folder).
            if (err != 0 && !(err == EEXIST && ::stat(name.constData(), &st) == 0)) {
                error = QStringLiteral("文件夹%1建不成：%2").arg(shown, qt_error_string(err));
                return nullptr;
            }
            if (made && err == 0)
                *made = true;
        }
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                continue;
            error = QStringLiteral("文件夹%1打不开：%2").arg(shown, qt_error_string(errno));
            return nullptr;
        }
        if (flockNow(fd, LOCK_EX) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK)
                holders = flockHolders(fd);
            else
                error = QStringLiteral("文件夹%1锁不上：%2").arg(shown, qt_error_string(err));
            ::close(fd);
            return nullptr;
        }
        struct stat locked {};
        struct stat now {};
        if (::fstat(fd, &locked) == 0 && ::stat(name.constData(), &now) == 0 && locked.st_dev == now.st_dev
            && locked.st_ino == now.st_ino)
            return std::unique_ptr<FolderLock>(new FolderLock(fd));
        ::close(fd);
    }
    error = QStringLiteral("文件夹%1锁不上：它不停地被删除又重建").arg(shown);
    return nullptr;
}

std::unique_ptr<FolderLock> FolderLock::takeSetupRun(const QString& folder, QString& error)
{
    std::vector<LockHolder> holders;
    auto lock = takeFolder(folder, holders, error, Making::WithParents);
    if (lock || !error.isEmpty()) {
        if (!error.isEmpty())
            error = QStringLiteral("程序%1").arg(error);
        return lock;
    }
    const QString shown = QDir::toNativeSeparators(folder);
    error = holders.empty() ? QStringLiteral("另一个kavrel-setup正在处理程序文件夹%1，请等它结束后再运行").arg(shown)
                            : QStringLiteral("另一个kavrel-setup（进程%1）正在处理程序文件夹%2，请等它结束后再运行")
                                  .arg(holders.front().pid)
                                  .arg(shown);
    return nullptr;
}

FolderLock::~FolderLock()
{
    ::close(fd_);
}

} // namespace platform

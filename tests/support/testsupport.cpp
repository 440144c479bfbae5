/*
 * Builds the files, folders and process state that tests start from, and reports what became of
 * them. A temporary folder becomes KAVREL_HOME for as long as its object lives, and the
 * environment is put back afterwards. The makers put pipes, sockets, folders and oversized files
 * at a path, and the naming functions beside them give the matching text for messages. A helper
 * thread frees a reader stuck on a pipe, so that a blocked read shows up as a failed check rather
 * than a hang. Folder trees are turned into sorted maps of descriptions, which a test compares
 * before and after an action.
 */
#include "tests/support/testsupport.h"

#include "platform/regularfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

TempHome::TempHome()
{
    // Checked before the environment is touched: when a constructor throws, its destructor does
    // not run, so nothing would put KAVREL_HOME back.
    if (!dir_.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    // qgetenv gives an empty value both for an unset variable and for one set to nothing; this
    // flag keeps the two apart for the destructor. The variable belongs to the whole process, so
    // nested homes must end in reverse order of their making.
    hadPrevious_ = qEnvironmentVariableIsSet("KAVREL_HOME");
    previous_ = qgetenv("KAVREL_HOME");
    qputenv("KAVREL_HOME", dir_.path().toLocal8Bit());
}

TempHome::~TempHome()
{
    if (hadPrevious_)
        qputenv("KAVREL_HOME", previous_);
    else
        qunsetenv("KAVREL_HOME");
}

QString TempHome::file(const QString& relative) const
{
    return QDir(dir_.path()).filePath(relative);
}

// Linux hands out process ids below pid_max, so the limit itself names no process: with 32768 the
// highest id is 32767. Where the limit cannot be read, the largest signed 32-bit number stands in.
qint64 goneProcessId()
{
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    if (!pidMax.open(QIODevice::ReadOnly))
        return 0x7fffffff;
    return pidMax.readAll().trimmed().toLongLong();
}

QString fixture(const QString& name)
{
    const QByteArray root = qgetenv("KAVREL_FIXTURES");
    return QDir(QString::fromLocal8Bit(root)).filePath(name);
}

const char* nonRegularName(NonRegular kind)
{
    switch (kind) {
    case NonRegular::Fifo: return "a named pipe";
    case NonRegular::Directory: return "a directory";
    case NonRegular::Socket: return "a socket";
    }
    return "";
}

QString kindNamed(NonRegular kind)
{
    switch (kind) {
    case NonRegular::Fifo: return QStringLiteral("它是命名管道，");
    case NonRegular::Directory: return QStringLiteral("它是文件夹，");
    case NonRegular::Socket: return QStringLiteral("它是套接字，");
    }
    return {};
}

namespace {

// A Unix socket bound at `path`, as a program listening there leaves it; it stays on the
// disk after the socket is closed.
bool bindSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A name as long as sun_path is refused too, since the zeroed address must keep one byte for
    // the terminating null: with 108 bytes, 107 is the longest name that fits.
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

// Nothing may lie at `path` yet: mkfifo, mkdir and bind each refuse an existing name, and that
// refusal ends in the exception.
void makeNonRegular(const QString& path, NonRegular kind)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    bool made = false;
    switch (kind) {
    case NonRegular::Fifo: made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; break;
    case NonRegular::Directory: made = QDir().mkdir(path); break;
    case NonRegular::Socket: made = bindSocket(path); break;
    }
    if (!made)
        throw std::runtime_error("cannot make " + std::string(nonRegularName(kind)) + " at " + path.toStdString());
}

const char* unreadableName(Unreadable kind)
{
    switch (kind) {
    case Unreadable::Pipe: return "a named pipe";
    case Unreadable::Huge: return "a file beyond the bound";
    case Unreadable::Socket: return "a socket";
    }
    return "";
}

void makeUnreadable(const QString& path, Unreadable kind, qint64 bound)
{
    // Clears what an earlier step left, as a pipe or socket cannot be made over an existing name.
    // The result is ignored because having no file there is fine.
    QFile::remove(path);
    switch (kind) {
    case Unreadable::Pipe: makeNonRegular(path, NonRegular::Fifo); break;
    // One byte over is the smallest size beyond the bound: a bound of 1000 gives a file of 1001
    // bytes.
    case Unreadable::Huge: makeSparseFile(path, bound + 1); break;
    case Unreadable::Socket: makeNonRegular(path, NonRegular::Socket); break;
    }
}

QString unreadableReason(Unreadable kind, qint64 bound)
{
    return kind == Unreadable::Huge ? platform::tooLargeReason(bound) : platform::notRegularFileReason();
}

QString kindNamed(Unreadable kind)
{
    switch (kind) {
    case Unreadable::Pipe: return kindNamed(NonRegular::Fifo);
    case Unreadable::Huge: return {};
    case Unreadable::Socket: return kindNamed(NonRegular::Socket);
    }
    return {};
}

void makeSparseFile(const QString& path, qint64 size, const QByteArray& start)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // The order matters: truncating drops old content, `start` goes in at offset 0, then resize
    // stretches the file with zeros. With 4 bytes of start and a size of 1000, bytes 4 to 999 read
    // as zero. A size below that of `start` would cut it short.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(start) != start.size() || !f.resize(size))
        throw std::runtime_error("cannot make a sparse file at " + path.toStdString());
}

// Shared by the object and its thread. `stopping` is read and written under `mutex`; `released` is
// atomic because releasedAReader reads it without the lock, and once true it stays so.
struct PipeReleaser::State {
    QByteArray path;
    std::mutex mutex;
    std::condition_variable stop;
    bool stopping = false;
    std::atomic<bool> released{false};
    std::thread thread;
};

PipeReleaser::PipeReleaser(const QString& path, int afterMs) : state_(std::make_unique<State>())
{
    state_->path = QFile::encodeName(path);
    state_->thread = std::thread([s = state_.get(), afterMs] {
        std::unique_lock lock(s->mutex);
        // True means the destructor asked for the stop within the first `afterMs`, so the thread
        // ends without having touched the pipe.
        if (s->stop.wait_for(lock, std::chrono::milliseconds(afterMs), [s] { return s->stopping; }))
            return;
        // Opening a pipe for writing succeeds only while a reader waits; closing gives it the
        // end. Whatever else lies at the path (a large file, a socket) holds no reader, and
        // only a pipe's reader counts as let go.
        while (!s->stop.wait_for(lock, std::chrono::milliseconds(10), [s] { return s->stopping; })) {
            // O_NONBLOCK makes the open fail at once when no reader is there; a blocking open
            // would hold the mutex and hang the destructor. The loop goes on after a success, so
            // later readers are let go as well.
            const int fd = ::open(s->path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                struct stat info {};
                if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
                    s->released = true;
                ::close(fd);
            }
        }
    });
}

PipeReleaser::~PipeReleaser()
{
    {
        // Setting the flag under the lock keeps the wake-up from falling between the thread's
        // check of it and its wait. The join must then finish before `state_` is freed, since the
        // thread uses it through a plain pointer.
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->stop.notify_all();
    state_->thread.join();
}

bool PipeReleaser::releasedAReader() const
{
    return state_->released;
}

::testing::AssertionResult tookNoWait(const QElapsedTimer& clock, const PipeReleaser& releaser)
{
    // Asked before the time: a reader let go after 200 ms would pass the limit below although it
    // had blocked.
    if (releaser.releasedAReader())
        return ::testing::AssertionFailure() << "a reader waited on the pipe until it was let go";
    if (const qint64 ms = clock.elapsed(); ms >= 5000)
        return ::testing::AssertionFailure() << "took " << ms << " ms";
    return ::testing::AssertionSuccess();
}

namespace {

// Each entry below `folder` (not following links) with its mode, owner and group, a
// file's SHA-256 or a link's target; with `identity` also, but for a folder, its inode and
// its modification time in nanoseconds (a folder's time moves with every name made or
// removed in it, which its entries show themselves).
std::map<std::string, std::string> describeTree(const QString& folder, bool identity)
{
    std::map<std::string, std::string> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            out[path.toStdString()] = "gone while listed";
            continue;
        }
        // Stays empty for folders, pipes and sockets. Opening a pipe to hash it could block for
        // want of a writer.
        QByteArray what;
        if (S_ISREG(info.st_mode)) {
            const auto bytes = readBytes(path);
            what = QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256)
                       .toHex();
        } else if (S_ISLNK(info.st_mode)) {
            what = QFile::encodeName(QFile::symLinkTarget(path));
        }
        // The octal mode includes the file type, so a regular file with permissions 644 shows as
        // 100644 and a swap of kinds is noticed.
        QString described = QStringLiteral("%1 %2:%3 ").arg(info.st_mode, 0, 8).arg(info.st_uid).arg(info.st_gid);
        if (identity && !S_ISDIR(info.st_mode))
            described += QStringLiteral("inode %1 mtime %2 ")
                             .arg(qulonglong(info.st_ino))
                             .arg(qlonglong(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec);
        out[path.toStdString()] = described.toStdString() + what.toStdString();
    }
    return out;
}

} // namespace

// A file rewritten with the same bytes, mode and owner compares equal here; snapshotOf tells it
// apart by inode or modification time. Keys are paths that include `folder`, so maps of two
// different folders do not match.
std::map<std::string, std::string> treeOf(const QString& folder)
{
    return describeTree(folder, false);
}

std::map<std::string, std::string> snapshotOf(const QString& folder)
{
    return describeTree(folder, true);
}

bool underCi()
{
    const QByteArray ci = qgetenv("CI");
    // Unset, empty, "0" and "false" in any case mean no; any other value, even "no", means yes.
    return !ci.isEmpty() && ci != "0" && ci.toLower() != "false";
}

// A file that cannot be opened gives the same empty result as an empty file.
std::vector<std::uint8_t> readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

void writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

} // namespace testsupport

/*
 * Writes files by filling and syncing a temporary, then moving it to its final name. A
 * PreparedFile becomes prepared through write() or adoptWritten(), and a commit then clears
 * prepared_ and sets moved_, which tells discard() that no temporary is left to remove. The
 * one-call functions run this sequence on a local object; ReplacementSet holds several such
 * objects and adds second names for the old files so that it can roll back. The write, file sync
 * and move steps first ask injectedError, whose state is shared by the whole process under a
 * mutex. Other functions tighten modes and clear leftovers.
 */
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// ---- fault hook --------------------------------------------------------------------------

struct FaultState {
    WriteFault fault = WriteFault::None;
    QString pathPart;
    // Matching operations still to let through before the first failure.
    int skip = 0;
    // Failures still to deliver; a negative value is never counted down.
    int times = -1;
};

// Never destroyed: every write asks them, also one from an exit handler (ExitHook) that
// runs after the function-local statics made since its registration are gone.
std::mutex& faultMutex()
{
    static std::mutex& m = *new std::mutex;
    return m;
}

FaultState& faultState()
{
    // Callers hold faultMutex() while they use this reference.
    static FaultState& s = *new FaultState;
    return s;
}

// The errno that the hook makes the operation `op` on `target` fail with, or 0.
int injectedError(WriteFault op, const QString& target)
{
    std::lock_guard lock(faultMutex());
    FaultState& s = faultState();
    // Operations of another kind or on another target return here without using up `skip` or
    // `times`. With skip 2 and times 1, the first two matching operations pass, the third fails
    // and the fourth passes again.
    if (s.fault != op || s.times == 0 || !target.contains(s.pathPart))
        return 0;
    if (s.skip > 0) {
        --s.skip;
        return 0;
    }
    if (s.times > 0)
        --s.times;
    switch (op) {
    case WriteFault::ReadOnly: return EROFS;
    case WriteFault::DiskFull: return ENOSPC;
    case WriteFault::WriteFails: return EIO;
    case WriteFault::SyncFails: return EIO;
    case WriteFault::RenameFails: return EACCES;
    case WriteFault::None: break;
    }
    return 0;
}

// ---- small POSIX helpers -----------------------------------------------------------------

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString describe(const QString& path, int err)
{
    return QDir::toNativeSeparators(path) + QStringLiteral(": ") + qt_error_string(err);
}

// Without a regular expression: a write from an exit handler must not reach Qt's
// thread-local matching state, which the exiting thread has destroyed by then.
QString programName()
{
    QString name;
    // Going through UCS-4 turns a character outside the kept set into one underscore, even where
    // UTF-16 needs two units. "my app" becomes "my_app", which stays within the characters that
    // the pattern in removeDeadTemporaries accepts.
    for (const char32_t c : QString::fromLocal8Bit(program_invocation_short_name).toUcs4()) {
        const bool kept = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'_'
                          || c == U'.' || c == U'-';
        name += kept ? QChar(char16_t(c)) : QChar(u'_');
    }
    return name.isEmpty() ? QStringLiteral("kavrel") : name;
}

// Returns 0 or an errno. A write may take only part of the data: if 60 of 100 bytes go out, the
// pointer moves on by 60 and the next round offers 40.
int writeAll(int fd, const QByteArray& data, const QString& target)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // Asked before each system call, so with `skip` a test can let earlier writes succeed.
        // Only the armed kind counts, so asking for both kinds does not count a round twice.
        if (const int err = injectedError(WriteFault::DiskFull, target))
            return err;
        if (const int err = injectedError(WriteFault::WriteFails, target))
            return err;
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // No progress and no error would otherwise repeat for ever, so it is reported as a full
        // disk.
        if (n == 0)
            return ENOSPC;
        p += n;
        left -= n;
    }
    return 0;
}

int syncFd(int fd, const QString& target)
{
    if (const int err = injectedError(WriteFault::SyncFails, target))
        return err;
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

} // namespace

int syncFolderOf(const QString& path)
{
    const int fd = ::open(native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = 0;
    if (::fsync(fd) != 0 && errno != EINVAL)  // some file systems cannot sync a folder
        err = errno;
    ::close(fd);
    return err;
}

// ---- PreparedFile ------------------------------------------------------------------------

QString temporaryPathFor(const QString& path)
{
    // For "a.dat", program "tool" and process 42 this gives ".a.dat.tool-42.tmp". Staying in the
    // target's folder keeps both names on one file system, which rename needs.
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral(".%1.%2-%3.tmp")
                                   .arg(info.fileName(), programName())
                                   .arg(static_cast<qint64>(::getpid())));
}

PreparedFile::PreparedFile(const QString& target) : target_(target), temp_(temporaryPathFor(target)) {}

PreparedFile::~PreparedFile() { discard(); }

PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), error_(std::move(other.error_)),
      prepared_(other.prepared_), moved_(other.moved_)
{
    // The source loses its claim on the temporary; with its path empty, its destructor cannot
    // delete the file that now belongs to this object.
    other.prepared_ = false;
    other.temp_.clear();
}

PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept
{
    if (this != &other) {
        // Removes this object's own temporary before its path is overwritten, since afterwards
        // nothing here would know its name.
        discard();
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        error_ = std::move(other.error_);
        prepared_ = other.prepared_;
        moved_ = other.moved_;
        other.prepared_ = false;
        other.temp_.clear();
    }
    return *this;
}

bool PreparedFile::fail(const QString& path, int err)
{
    // Always returns false, so that a caller can record the error and return in one statement.
    error_ = describe(path, err);
    return false;
}

bool PreparedFile::write(const QByteArray& data, unsigned mode)
{
    // Starts afresh, so an object can be reused after a commit or a failure. The discard must come
    // before moved_ is reset, because it reads that flag.
    discard();
    error_.clear();
    moved_ = false;
    if (const int err = injectedError(WriteFault::ReadOnly, target_))
        return fail(target_, err);
    const QByteArray temp = native(temp_);
    // O_EXCL makes sure the file is newly created, so no old content or foreign link is written
    // through. The process's umask may narrow `mode`.
    int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0 && errno == EEXIST) {
        // Left by an earlier process with this id: nobody else writes under our name.
        ::unlink(temp.constData());
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    }
    // Errors name the target rather than the temporary, as that is the path the caller knows.
    if (fd < 0)
        return fail(target_, errno);
    int err = writeAll(fd, data, target_);
    if (err == 0)
        err = syncFd(fd, target_);
    // A file system may report a delayed write error only at close, so it counts as a failure
    // unless an earlier error is already held. EINTR is ignored because Linux has released the
    // descriptor by then.
    if (::close(fd) != 0 && err == 0 && errno != EINTR)
        err = errno;
    if (err != 0) {
        ::unlink(temp.constData());
        return fail(target_, err);
    }
    prepared_ = true;
    return true;
}

// The other writer must have finished before this call. Unlike write(), it does not begin with
// discard(), which would delete the very content to be adopted.
bool PreparedFile::adoptWritten(unsigned mode)
{
    error_.clear();
    const QByteArray temp = native(temp_);
    const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(target_, errno);
    // fchmod sets the mode exactly, without the umask, and comes before the sync so that the sync
    // follows both content and mode changes.
    int err = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
    if (err == 0)
        err = syncFd(fd, target_);
    ::close(fd);
    if (err != 0) {
        ::unlink(temp.constData());
        return fail(target_, err);
    }
    prepared_ = true;
    return true;
}

bool PreparedFile::commitReplace()
{
    // An error left by a failed write() is kept, as it says more than the ENOENT used when nothing
    // was ever prepared.
    if (!prepared_)
        return error_.isEmpty() ? fail(target_, ENOENT) : false;
    const QByteArray temp = native(temp_);
    const QByteArray target = native(target_);
    struct stat old {};
    // The old bits go onto the temporary before the move, so the new content does not appear under
    // a different mode first. A st_mode of 0100600 masked with 07777 gives 0600.
    if (::stat(target.constData(), &old) == 0)
        ::chmod(temp.constData(), old.st_mode & 07777);
    int err = injectedError(WriteFault::RenameFails, target_);
    if (err == 0 && ::rename(temp.constData(), target.constData()) != 0)
        err = errno;
    if (err != 0) {
        discard();
        return fail(target_, err);
    }
    prepared_ = false;
    // Set before the folder sync: if that fails, the result is false although the new content is
    // already in place. ReplacementSet::commit relies on moved_ to tell this case from a move that
    // never happened.
    moved_ = true;
    if (const int syncErr = syncFolderOf(target_))
        return fail(target_, syncErr);
    return true;
}

int renameWithoutReplacing(const QString& from, const QString& to)
{
    // An injected failure returns before either name is touched.
    if (const int err = injectedError(WriteFault::RenameFails, to))
        return err;
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    // Only these errors mean that the operation itself is unsupported; others, such as EEXIST, are
    // real answers and end the attempt.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
        return err;
    // The file system cannot rename without replacing: a hard link never replaces.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    // Both names exist at this point. If the source cannot be removed, the new name is taken back,
    // so a failure leaves the file under its old name alone.
    if (::unlink(source.constData()) != 0) {
        const int unlinkErr = errno;
        ::unlink(target.constData());
        return unlinkErr;
    }
    return 0;
}

CreateOutcome PreparedFile::commitNew()
{
    if (!prepared_) {
        if (error_.isEmpty())
            fail(target_, ENOENT);
        return CreateOutcome::Failed;
    }
    const int err = renameWithoutReplacing(temp_, target_);
    if (err != 0) {
        // The temporary goes in both failure cases, so after AlreadyExists the caller must prepare
        // again before another attempt.
        discard();
        fail(target_, err);
        return err == EEXIST ? CreateOutcome::AlreadyExists : CreateOutcome::Failed;
    }
    prepared_ = false;
    moved_ = true;
    // Failed here does not mean that the file is absent: it has been moved, but its folder entry
    // could not be synced.
    if (const int syncErr = syncFolderOf(target_)) {
        fail(target_, syncErr);
        return CreateOutcome::Failed;
    }
    return CreateOutcome::Created;
}

CreateOutcome PreparedFile::publishWritten(unsigned mode, bool replace)
{
    if (!adoptWritten(mode))
        return CreateOutcome::Failed;
    if (!replace)
        return commitNew();
    if (!commitReplace())
        return CreateOutcome::Failed;
    // commitReplace gave the file the old file's bits, so the requested mode is applied once more
    // after the move.
    if (::chmod(native(target_).constData(), static_cast<mode_t>(mode)) != 0) {
        fail(target_, errno);
        return CreateOutcome::Failed;
    }
    return CreateOutcome::Created;
}

void PreparedFile::discard()
{
    // Depends on moved_, not prepared_, so content put at temporaryPath() but never adopted is
    // removed as well. An empty path marks an object that was moved from.
    if (!temp_.isEmpty() && !moved_)
        ::unlink(native(temp_).constData());
    prepared_ = false;
}

// ---- one-call forms ----------------------------------------------------------------------

bool replaceFile(const QString& path, const QByteArray& data, QString* error, unsigned mode)
{
    PreparedFile file(path);
    if (file.write(data, mode) && file.commitReplace())
        return true;
    // Taken before the local object ends; its destructor then clears what remains of the
    // temporary.
    if (error)
        *error = file.error();
    return false;
}

CreateOutcome createNewFile(const QString& path, const QByteArray& data, QString* error, unsigned mode)
{
    PreparedFile file(path);
    if (!file.write(data, mode)) {
        if (error)
            *error = file.error();
        return CreateOutcome::Failed;
    }
    const CreateOutcome outcome = file.commitNew();
    // AlreadyExists fills in the error text too, so callers that treat it as normal should test
    // the outcome, not the text.
    if (outcome != CreateOutcome::Created && error)
        *error = file.error();
    return outcome;
}

// ---- ReplacementSet ----------------------------------------------------------------------

ReplacementSet::~ReplacementSet() { discard(); }

bool ReplacementSet::prepare(const QString& path, const QByteArray& data, unsigned mode)
{
    PreparedFile file(path);
    if (!file.write(data, mode)) {
        error_ = file.error();
        return false;
    }
    // Moving hands over the temporary, so the destructor of the emptied local object leaves it
    // alone.
    files_.push_back(std::move(file));
    return true;
}

QStringList ReplacementSet::targets() const
{
    QStringList list;
    for (const PreparedFile& f : files_)
        list << f.target();
    return list;
}

void ReplacementSet::discard() { files_.clear(); }

// Each round links the old file to a second name, then renames the temporary over the target. If
// the third of three files fails to move, the second is restored, then the first.
bool ReplacementSet::commit()
{
    error_.clear();
    struct Moved {
        QString target;
        QString keptOld;  // empty: the file was new
    };
    std::vector<Moved> moved;
    bool ok = true;
    for (PreparedFile& file : files_) {
        const QString target = file.target();
        // The old file stays reachable under a second name until every file is in.
        QString kept;
        if (QFileInfo::exists(target)) {
            kept = QFileInfo(target).dir().filePath(QStringLiteral(".%1.%2-%3.old")
                                                         .arg(QFileInfo(target).fileName(), programName())
                                                         .arg(static_cast<qint64>(::getpid())));
            ::unlink(native(kept).constData());
            // A hard link copies no data and leaves the target in place, so there is no moment
            // without a file under its name. A leftover second name was unlinked just before, as
            // link refuses an existing one.
            if (::link(native(target).constData(), native(kept).constData()) != 0) {
                error_ = describe(target, errno);
                ok = false;
                break;
            }
        }
        const bool committed = file.commitReplace();
        // Entries in `moved` are what the rollback undoes. A file that never moved needs only its
        // spare link removed.
        if (file.moved_)  // in place, even when the folder sync after it failed
            moved.push_back({target, kept});
        else if (!kept.isEmpty())
            ::unlink(native(kept).constData());
        if (!committed) {
            error_ = file.error();
            ok = false;
            break;
        }
    }
    if (!ok) {
        // Renaming the kept name over the target brings the old file back in one step; a target
        // without a kept name did not exist before and is deleted.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            if (it->keptOld.isEmpty())
                ::unlink(native(it->target).constData());
            else
                ::rename(native(it->keptOld).constData(), native(it->target).constData());
        }
        if (!moved.empty())
            syncFolderOf(moved.front().target);
    } else {
        for (const Moved& m : moved) {
            if (!m.keptOld.isEmpty())
                ::unlink(native(m.keptOld).constData());
        }
    }
    // Destroying the objects also removes the temporaries of files the loop never reached.
    files_.clear();
    return ok;
}

// ---- modes ------------------------------------------------------------------------------

bool restrictToOwner(const QString& path, bool* changed, QString* error)
{
    if (changed)
        *changed = false;
    const QByteArray name = native(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (error)
            *error = describe(path, errno);
        return false;
    }
    // Only group and other bits matter: 0644 & 077 is 044, so the mode is reset, while 0400 or
    // 0700 gives 0 and stays as it is.
    if ((st.st_mode & 077) == 0)
        return true;
    if (::chmod(name.constData(), kPrivateFileMode) != 0) {
        if (error)
            *error = describe(path, errno);
        return false;
    }
    if (changed)
        *changed = true;
    return true;
}

// ---- leftovers ---------------------------------------------------------------------------

bool processGone(qint64 pid, const QString& program)
{
    // kill treats zero and negative ids as process groups, and a larger number would not fit
    // pid_t, so neither reaches the call.
    if (pid <= 0 || pid > 0x7fffffff)
        return true;
    // Signal 0 sends nothing and only tests for existence. Other errors, such as EPERM, mean that
    // the process is there.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    // If the name cannot be read the process counts as alive, so in doubt its leftovers stay.
    if (!comm.open(QIODevice::ReadOnly))
        return false;
    const QString running = QString::fromLocal8Bit(comm.readAll()).trimmed();
    // The kernel keeps at most 15 characters of a program name.
    return !running.isEmpty() && running != program.left(15);
}

QStringList removeDeadTemporaries(const QString& folder, const QStringList& leftFor)
{
    // A temporary, or the rollback journal that a database written in it left.
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.([A-Za-z0-9_.-]+)-(\\d+)\\.tmp(-journal)?$"));
    QStringList removed;
    const QDir dir(folder);
    // The temporaries start with a dot, so the listing would omit them without QDir::Hidden.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        // With "a.dat" in `leftFor`, the prefix ".a.dat." keeps both ".a.dat.tool-42.tmp" and its
        // journal.
        if (!m.hasMatch() || std::any_of(leftFor.begin(), leftFor.end(), [&](const QString& file) {
                return name.startsWith(QLatin1Char('.') + file + QLatin1Char('.'));
            }))
            continue;
        bool ok = false;
        // For ".a.dat.tool-42.tmp" the captures are "tool" and 42. Digits too large for 64 bits
        // clear `ok`, and the file stays.
        const qint64 pid = m.captured(2).toLongLong(&ok);
        if (!ok || !processGone(pid, m.captured(1)))
            continue;
        const QString path = dir.filePath(name);
        // A file that cannot be removed is left out of the result without stopping the loop.
        if (QFile::remove(path))
            removed << path;
    }
    return removed;
}

// ---- fault hook --------------------------------------------------------------------------

WriteFaultScope::WriteFaultScope(WriteFault fault, const QString& pathPart, int skip, int times)
{
    std::lock_guard lock(faultMutex());
    // There is one state for the process, so a new scope replaces the settings of an earlier one.
    faultState() = FaultState{fault, pathPart, skip, times};
}

WriteFaultScope::~WriteFaultScope()
{
    std::lock_guard lock(faultMutex());
    // Disarms the hook altogether and does not bring back the settings of an enclosing scope.
    faultState() = FaultState{};
}

} // namespace platform

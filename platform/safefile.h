#pragma once
// Safe file writes: every file the system replaces or creates goes through here.
//
// A file is never written in place. Its new content goes into a temporary beside it
// (".<name>.<program>-<pid>.tmp"), every write, the flush and an fsync are checked, and
// only then is the temporary moved over the file and the folder synced. On any failure the
// old file stays as it was and the error text (path and reason) is returned.
//
// Three forms:
//   replaceFile      replace a file whole;
//   createNewFile    create a file that must not replace another (reports AlreadyExists
//                    distinctly, so the caller can use the file that is there);
//   ReplacementSet   prepare several files now, commit them later in order, and put every
//                    old file back if one of them fails.
// PreparedFile is the single-file building block, also for callers whose content is
// written by another library into the temporary (a database).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

// Mode of files that hold secrets, parameters or records.
constexpr unsigned kPrivateFileMode = 0600;
// Mode of other new files.
constexpr unsigned kSharedFileMode = 0644;

enum class CreateOutcome { Created, AlreadyExists, Failed };

// One new content for one file, held in a temporary beside it until committed.
// An uncommitted temporary is removed when the object goes.
class PreparedFile {
public:
    explicit PreparedFile(const QString& target);
    ~PreparedFile();
    PreparedFile(PreparedFile&& other) noexcept;
    PreparedFile& operator=(PreparedFile&& other) noexcept;
    PreparedFile(const PreparedFile&) = delete;
    PreparedFile& operator=(const PreparedFile&) = delete;

    // Writes `data` whole into a new temporary of `mode` and syncs it.
    bool write(const QByteArray& data, unsigned mode = kSharedFileMode);
    // For content written by someone else at temporaryPath(): sets `mode` and syncs it.
    bool adoptWritten(unsigned mode = kSharedFileMode);

    // Moves the temporary over the target (a replaced file keeps its permission bits) and
    // syncs the folder.
    bool commitReplace();
    // Moves the temporary into place only if no file is there.
    CreateOutcome commitNew();
    // adoptWritten, then commitReplace when `replace`, else commitNew (Created also
    // after a replacement). The file gets `mode` also when it replaces one.
    CreateOutcome publishWritten(unsigned mode, bool replace);
    // Removes the temporary.
    void discard();

    const QString& target() const { return target_; }
    const QString& temporaryPath() const { return temp_; }
    bool isPrepared() const { return prepared_; }
    // "<path>: <reason>" of the last failure.
    const QString& error() const { return error_; }

private:
    friend class ReplacementSet;
    bool fail(const QString& path, int err);

    QString target_;
    QString temp_;
    QString error_;
    bool prepared_ = false;
    bool moved_ = false;  // the temporary has been moved into place
};

// Replaces `path` whole with `data`. A new file gets `mode`; a replaced one keeps its own.
bool replaceFile(const QString& path, const QByteArray& data, QString* error,
                 unsigned mode = kSharedFileMode);

// Creates `path` with `data` unless a file is already there (AlreadyExists: nothing written).
CreateOutcome createNewFile(const QString& path, const QByteArray& data, QString* error,
                            unsigned mode = kPrivateFileMode);

// Several replacements prepared now and committed together later.
class ReplacementSet {
public:
    ReplacementSet() = default;
    ~ReplacementSet();
    ReplacementSet(const ReplacementSet&) = delete;
    ReplacementSet& operator=(const ReplacementSet&) = delete;

    // Writes the temporary of one file; false (and nothing kept for it) on failure.
    bool prepare(const QString& path, const QByteArray& data, unsigned mode = kSharedFileMode);
    // Moves every prepared file into place in the order prepared, keeping each old file
    // aside until all are in; on a failure every file already moved is put back (or removed
    // if it was new) and false is returned. The set is empty afterwards either way.
    bool commit();
    // Drops every prepared temporary.
    void discard();

    bool isEmpty() const { return files_.empty(); }
    QStringList targets() const;
    const QString& error() const { return error_; }

private:
    std::vector<PreparedFile> files_;
    QString error_;
};

// Sets a file that group or others may use back to owner read and write (0600); true when
// the file is private now. `changed` tells whether its mode had to be set back.
bool restrictToOwner(const QString& path, bool* changed, QString* error);

// Renames `from` to `to` only when nothing is at `to`: never replaces a file. 0, or the
// errno of the failure (EEXIST when `to` is taken). The folder is not synced.
int renameWithoutReplacing(const QString& from, const QString& to);

// Syncs the folder holding `path`, so that a rename in it survives a power failure; 0 or
// the errno of the failure.
int syncFolderOf(const QString& path);

// Name of the temporary for `path`: ".<name>.<program>-<pid>.tmp" in the same folder.
QString temporaryPathFor(const QString& path);

// Removes the temporaries left in `folder` by processes that are gone (a crash, a power
// failure), with the database journals left beside them; a live process's temporary
// stays, and so do those of the files named in `leftFor`. Returns the paths removed.
QStringList removeDeadTemporaries(const QString& folder, const QStringList& leftFor = {});

// Whether process `pid`, which left a file named after `program`, is gone (or its id now
// belongs to another program), so that its leftovers may be cleared away.
bool processGone(qint64 pid, const QString& program);

// Fault hook for tests. While a WriteFaultScope lives, the chosen operation fails on files
// whose target path contains `pathPart` (every file when empty), after `skip` successful
// operations of that kind, `times` times (-1: every time, as a full disk stays full).
enum class WriteFault {
    None,
    ReadOnly,     // creating the temporary fails: read-only folder
    DiskFull,     // a write fails with "No space left on device"
    WriteFails,   // a write fails with an input/output error
    SyncFails,    // fsync of the file fails
    RenameFails,  // moving the temporary into place (or any renameWithoutReplacing) fails
};

class WriteFaultScope {
public:
    explicit WriteFaultScope(WriteFault fault, const QString& pathPart = {}, int skip = 0, int times = -1);
    ~WriteFaultScope();
    WriteFaultScope(const WriteFaultScope&) = delete;
    WriteFaultScope& operator=(const WriteFaultScope&) = delete;
};

} // namespace platform

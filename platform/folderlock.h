#pragma once
// The lock on a program folder. Kavrel and Rondix hold it shared while they run (any
// number of them at once); kavrel-setup holds it exclusively while it changes the
// database password, so that no program has a database open meanwhile. The lock is an
// advisory lock (flock) on the file "folder.lock" of the folder; it goes with the process.
//
// Apart from it, one kavrel-setup run holds the folder itself (an flock of the folder, no
// file) from before it reads settings.ini until it ends, so that two runs never overlap:
// a code option, which works while Kavrel runs, could otherwise write back the password
// that a password change had just replaced.
#include <QString>
#include <memory>

namespace platform {

class FolderLock {
public:
    enum class Kind { Shared, Exclusive };

    // Takes the lock without waiting. Null with `error` set when another program holds it
    // in the other kind (or the lock file cannot be opened).
    static std::unique_ptr<FolderLock> take(const QString& folder, Kind kind, QString& error);

    // Takes the lock of one kavrel-setup run on `folder` (made when missing; reached
    // through a link, the folder it leads to is locked) without waiting. Null with `error` set when
    // another run holds it (named by its process id where the system tells it) or the
    // folder cannot be opened.
    static std::unique_ptr<FolderLock> takeSetupRun(const QString& folder, QString& error);

    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace platform

#pragma once
// The lock on a program folder. Kavrel and Rondix hold it shared while they run (any
// number of them at once); kavrel-setup holds it exclusively while it changes the
// database password, so that no program has a database open meanwhile. The lock is an
// advisory lock (flock) on the file "folder.lock" of the folder; it goes with the process.
#include <QString>
#include <memory>

namespace platform {

class FolderLock {
public:
    enum class Kind { Shared, Exclusive };

    // Takes the lock without waiting. Null with `error` set when another program holds it
    // in the other kind (or the lock file cannot be opened).
    static std::unique_ptr<FolderLock> take(const QString& folder, Kind kind, QString& error);

    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace platform

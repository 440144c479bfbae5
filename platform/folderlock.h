#pragma once
// The locks on a program folder, all advisory (flock) and going with the process that
// holds them, so that a killed program leaves none behind.
//
// folder.lock: Kavrel and Rondix hold it shared while they run (any number of them at
// once); kavrel-setup holds it exclusively while it changes the database password or
// makes or replaces a file of the installation other than settings.ini, so that no
// program has a database open or a file in use meanwhile.
//
// Apart from it, a lock of a folder itself (no file):
// - one kavrel-setup run holds the program folder from before it reads settings.ini until
//   it ends, so that two runs never overlap: a code option, which works while Kavrel runs,
//   could otherwise write back the password that a password change had just replaced;
// - one bench (Kavrel's in-process bench or kavrel-bench) holds bench/ from before it reads
//   bench.ini until its last save of the units' state is done, so that two benches never
//   run the same units.
#include <QString>
#include <memory>
#include <vector>

namespace platform {

// A process that holds a lock, as the system tells it.
struct LockHolder {
    qint64 pid = 0;
    QString program;  // "Kavrel", "Rondix", "kavrel-setup", "kavrel-bench", else the process's name
};

// The processes that hold an flock on the file or folder at `path`, each once, as the
// system tells it (none where it does not, or when nothing is there).
std::vector<LockHolder> lockHolders(const QString& path);

// The holders as a message names them: "Kavrel（进程123）", "Kavrel（进程123）、Rondix（进程456）";
// `unknown` when the system told none.
QString holdersText(const std::vector<LockHolder>& holders, const QString& unknown);

class FolderLock {
public:
    enum class Kind { Shared, Exclusive };

    // Takes folder.lock of `folder` without waiting. Null with `error` set when another
    // program holds it in the other kind (named with its process where the system tells
    // it) or the lock file cannot be opened.
    static std::unique_ptr<FolderLock> take(const QString& folder, Kind kind, QString& error);
    // The same; `holders` gets who holds it when that is why it was refused.
    static std::unique_ptr<FolderLock> take(const QString& folder, Kind kind, QString& error,
                                            std::vector<LockHolder>& holders);

    // What takeFolder makes of a missing folder: the folder itself, in a folder that must
    // be there (else that one is named as missing), or the folder with every missing parent.
    enum class Making { Itself, WithParents };

    // Takes an exclusive lock of the folder `folder` itself (made when missing as `making`
    // says, `made` then set; reached through a link, the folder it leads to is locked)
    // without waiting; no file is made for it. Null when another process holds it, with
    // `holders` naming who (empty when the system does not tell) and `error` empty; or with
    // `error` set when the folder cannot be made or opened.
    static std::unique_ptr<FolderLock> takeFolder(const QString& folder, std::vector<LockHolder>& holders,
                                                  QString& error, Making making, bool* made = nullptr);

    // Takes the lock of one kavrel-setup run on `folder` (takeFolder; a new installation's
    // folder is made with its parents). Null with `error` set when another run holds it or
    // the folder cannot be made or opened.
    static std::unique_ptr<FolderLock> takeSetupRun(const QString& folder, QString& error);

    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace platform

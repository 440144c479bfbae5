#pragma once
// Helpers shared by the test programs.
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

// A fresh program folder for one test: $KAVREL_HOME points at it while the object lives.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    // Absolute path of a file below the folder ("ini/GJ1.ini").
    QString file(const QString& relative) const;

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

// A process id that no process has (the kernel hands out ids below pid_max).
qint64 goneProcessId();

// Path of a file in tests/fixtures.
QString fixture(const QString& name);

// What may lie under a file's name without being a regular file: a named pipe (a plain
// open of it waits for a writer for good), a directory and a socket (an open of it fails
// with ENXIO, "No such device or address").
enum class NonRegular { Fifo, Directory, Socket };
inline constexpr NonRegular kNonRegularKinds[] = {NonRegular::Fifo, NonRegular::Directory, NonRegular::Socket};
const char* nonRegularName(NonRegular kind);
// Makes one at `path` (its folder is made too); throws when it cannot.
void makeNonRegular(const QString& path, NonRegular kind);
// What a message that names the kind puts before the reason: "它是命名管道，", "它是文件夹，",
// "它是套接字，".
QString kindNamed(NonRegular kind);

// What a reader of a file that it reads whole is fed to show that it never waits or fills
// the memory: a named pipe, a sparse file one byte larger than the reader's bound, and a
// socket, which must be named as what it is.
enum class Unreadable { Pipe, Huge, Socket };
inline constexpr Unreadable kUnreadableKinds[] = {Unreadable::Pipe, Unreadable::Huge, Unreadable::Socket};
const char* unreadableName(Unreadable kind);
// Makes one at `path` in place of what is there (its folder is made too).
void makeUnreadable(const QString& path, Unreadable kind, qint64 bound = 16 * 1024 * 1024);
// The reason a reader gives for it: "不是普通文件" (a pipe, a socket), "文件大于<bound>字节".
QString unreadableReason(Unreadable kind, qint64 bound = 16 * 1024 * 1024);
// What a message that names the kind (of settings.ini, bench.ini, a lock file) puts before
// that reason: as kindNamed for a pipe and a socket, nothing for a huge file (a regular one).
QString kindNamed(Unreadable kind);

// A sparse file of `size` bytes that holds `start` at its beginning and nothing but zeros
// after it (its folder is made too): as large as wanted without taking the disk.
void makeSparseFile(const QString& path, qint64 size, const QByteArray& start = QByteArray());

// While it lives, a reader that waits on a named pipe at `path` for a writer is let go
// after `afterMs` (the pipe is opened for writing and closed, so that the reader sees its
// end): a test of a reader that would wait for good fails instead of hanging.
class PipeReleaser {
public:
    explicit PipeReleaser(const QString& path, int afterMs = 1000);
    ~PipeReleaser();
    PipeReleaser(const PipeReleaser&) = delete;
    PipeReleaser& operator=(const PipeReleaser&) = delete;

    // True once a reader was found waiting on the pipe and had to be let go.
    bool releasedAReader() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A reader timed by `clock` did not wait: no reader had to be let go from the pipe of
// `releaser`, and it took far less than the seconds a whole read of a huge file takes. Not a
// measure of speed: the bound is generous for a loaded machine and a sanitized build.
::testing::AssertionResult tookNoWait(const QElapsedTimer& clock, const PipeReleaser& releaser);

// Every file, folder and link below `folder` (not following links), each with its mode,
// owner and group, and a file's SHA-256 or a link's target: equal before and after a run
// when the run changed nothing there.
std::map<std::string, std::string> treeOf(const QString& folder);
// As treeOf, each entry but a folder also with its inode and its modification time in
// nanoseconds: equal before and after a run only when the run neither replaced a file (a
// new inode) nor wrote one again (a new time), whatever it wrote.
std::map<std::string, std::string> snapshotOf(const QString& folder);

// CI set in the environment (and not "0" or "false"): a test that cannot run as it must
// fails there instead of skipping.
bool underCi();

std::vector<std::uint8_t> readBytes(const QString& path);
void writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes);

} // namespace testsupport

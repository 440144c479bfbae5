#pragma once
// Helpers shared by the test programs.
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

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
// open of it waits for a writer for good) and a directory.
enum class NonRegular { Fifo, Directory };
inline constexpr NonRegular kNonRegularKinds[] = {NonRegular::Fifo, NonRegular::Directory};
const char* nonRegularName(NonRegular kind);
// Makes one at `path` (its folder is made too); throws when it cannot.
void makeNonRegular(const QString& path, NonRegular kind);

std::vector<std::uint8_t> readBytes(const QString& path);
void writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes);

} // namespace testsupport

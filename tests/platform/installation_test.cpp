#include "platform/installation.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace platform;

TEST(ProgramFolder, FollowsKavrelHomeAndAcceptsBothSeparators)
{
    testsupport::TempHome home;
    EXPECT_EQ(programFolder(), home.path());
    EXPECT_EQ(programPath(QStringLiteral("\\ini\\GJ1.ini")), home.file(QStringLiteral("ini/GJ1.ini")));
    EXPECT_EQ(programPath(QStringLiteral("pz1.sys")), home.file(QStringLiteral("pz1.sys")));
}

TEST(Settings, MissingFileGivesInProcessBenchAndNoSecrets)
{
    testsupport::TempHome home;
    const Settings s = readSettings();
    EXPECT_EQ(s.chip, ChipKind::Bench);
    EXPECT_TRUE(s.chipProblem.isEmpty());
    EXPECT_TRUE(s.databasePassword.isEmpty());
    EXPECT_EQ(s.benchSocket, home.file(QStringLiteral("run/bench.sock")));
}

TEST(Settings, ChipChoiceAndUnknownValue)
{
    struct Case { const char* value; ChipKind kind; bool problem; };
    const Case cases[] = {
        {"bench", ChipKind::Bench, false},
        {"socket", ChipKind::Socket, false},
        {"CH341", ChipKind::Ch341, false},
        {"usb", ChipKind::Bench, true},
    };
    for (const Case& c : cases) {
        testsupport::TempHome home;
        {
            QSettings ini(settingsPath(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Link/Chip"), QString::fromLatin1(c.value));
            ini.setValue(QStringLiteral("Link/BenchSocket"), QStringLiteral("/tmp/x.sock"));
        }
        const Settings s = readSettings();
        EXPECT_EQ(s.chip, c.kind) << c.value;
        EXPECT_EQ(!s.chipProblem.isEmpty(), c.problem) << c.value;
        EXPECT_EQ(s.benchSocket, QStringLiteral("/tmp/x.sock"));
    }
}

namespace {

// While it lives, the file at `path` is replaced by the file at `replacement` (renamed over
// it, as an editor saves) as soon as a reader opens it for the `nth` time: that reader goes
// on reading the old file while the new one is in place.
class SwapOnOpen {
public:
    SwapOnOpen(const QString& path, const QString& replacement, int nth)
        : inotify_(::inotify_init1(IN_CLOEXEC)), path_(QFile::encodeName(path)), replacement_(QFile::encodeName(replacement))
    {
        if (inotify_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0 || ::inotify_add_watch(inotify_, path_.constData(), IN_OPEN) < 0)
            throw std::runtime_error("cannot watch " + path.toStdString());
        thread_ = std::thread([this, nth] {
            int opens = 0;
            alignas(inotify_event) char buffer[4096];
            while (!swapped_) {
                pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
                if (::poll(fds, 2, -1) <= 0 || fds[1].revents != 0)
                    return;
                const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
                for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(sizeof(inotify_event)) + reinterpret_cast<inotify_event*>(buffer + at)->len)
                    if ((reinterpret_cast<inotify_event*>(buffer + at)->mask & IN_OPEN) && ++opens == nth)
                        swapped_ = ::rename(replacement_.constData(), path_.constData()) == 0;
            }
        });
    }
    ~SwapOnOpen()
    {
        (void)!::write(stop_[1], "x", 1);
        if (thread_.joinable())
            thread_.join();
        ::close(inotify_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    SwapOnOpen(const SwapOnOpen&) = delete;
    SwapOnOpen& operator=(const SwapOnOpen&) = delete;

    // Whether the replacement is in place (the watcher has then ended).
    bool swapped()
    {
        if (swapped_ && thread_.joinable())
            thread_.join();
        return swapped_;
    }

private:
    int inotify_;
    int stop_[2] = {-1, -1};
    QByteArray path_;
    QByteArray replacement_;
    std::atomic<bool> swapped_{false};
    std::thread thread_;
};

} // namespace

// A settings.ini replaced by an editor's save while it is read: what was found wrong with
// the old file is never kept under the new one, which reads right at once and afterwards.
// The old file is large, so that its parse is still running when the new one moves in.
TEST(Settings, AFileSwappedInDuringTheReadIsNotRefusedForTheOldFilesFault)
{
    testsupport::TempHome home;
    const QString path = settingsPath();
    const QString good = home.file(QStringLiteral("saved.ini"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QByteArray broken;
        while (broken.size() < 3 * 1024 * 1024)
            broken += "[Section" + QByteArray::number(broken.size()) + "]\nKey=a long enough value to parse\n";
        broken += "[Database\nPassword=old\n";  // a section header without its "]"
        testsupport::writeBytes(path, std::vector<std::uint8_t>(broken.begin(), broken.end()));
        testsupport::writeBytes(good, {'[', 'D', 'a', 't', 'a', 'b', 'a', 's', 'e', ']', '\n', 'P', 'a', 's', 's',
                                       'w', 'o', 'r', 'd', '=', 'n', 'e', 'w', '\n'});
        {
            // Opened once to be judged, then by QSettings to be parsed.
            SwapOnOpen editor(path, good, 2);
            (void)readSettingsFile(path);
            ASSERT_TRUE(editor.swapped()) << "the file was not replaced during the read";
        }
        for (int read = 0; read < 2; ++read) {
            const SettingsFile again = readSettingsFile(path);
            EXPECT_EQ(again.at, SettingsAt::Read) << again.reason.toStdString();
            EXPECT_EQ(again.values.value(QStringLiteral("Database/Password")).toString(), QStringLiteral("new"));
        }
    }
}

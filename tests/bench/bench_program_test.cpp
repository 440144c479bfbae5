// kavrel-bench as the operator runs it: commands typed or piped on standard input.
#include "bench/benchset.h"
#include "platform/benchsocketchiplibrary.h"
#include "platform/installation.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/bench/wire_testunit.h"
#include "tests/support/testsupport.h"
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using benchtest::frame;
using benchtest::packet;
using platform::Bytes;

// Reads the program's output until it holds every one of `wanted` (or the program
// falls silent for long); returns all it read.
QString readUntil(QProcess& program, QString& seen, const QStringList& wanted)
{
    const auto complete = [&] {
        return std::all_of(wanted.begin(), wanted.end(), [&](const QString& w) { return seen.contains(w); });
    };
    while (!complete() && program.waitForReadyRead(30000))
        seen += QString::fromLocal8Bit(program.readAllStandardOutput());
    return seen;
}

// Starts kavrel-bench on the program folder `home`.
void launchBench(QProcess& program, const testsupport::TempHome& home)
{
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(KAVREL_BENCH_PROGRAM), {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(program.waitForStarted());
}

// Sends the last lines `input` and the end of the input; the bench must end well. Returns
// what it wrote on standard output since it was last read.
QString quitBench(QProcess& program, const QByteArray& input)
{
    program.write(input);
    program.closeWriteChannel();
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    return QString::fromLocal8Bit(program.readAllStandardOutput());
}

// Starts kavrel-bench on the default installation of `home` and waits for its greeting.
void startBench(QProcess& program, const testsupport::TempHome& home)
{
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    ASSERT_NO_FATAL_FAILURE(launchBench(program, home));
    QString seen;
    readUntil(program, seen, {QStringLiteral("unit number from 1")});
    ASSERT_TRUE(seen.contains("2 unit(s)")) << seen.toStdString()
                                            << QString::fromLocal8Bit(program.readAllStandardError()).toStdString();
}

TEST(BenchProgram, EveryLineWaitingOnStandardInputIsHandledAtOnce)
{
    testsupport::TempHome home;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(startBench(program, home));
    QString seen;

    // Two lines in one write: both are answered with no further input.
    seen.clear();
    program.write("advance 1\nunits\n");
    readUntil(program, seen, {QStringLiteral("advanced"), QStringLiteral("unit 2:")});
    EXPECT_TRUE(seen.contains("advanced")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("unit 2: serial 240102, chip 1")) << seen.toStdString();
    EXPECT_LT(seen.indexOf("advanced"), seen.indexOf("unit 1:")) << "answered in the order given";

    // A last line without its line end counts when the input ends.
    EXPECT_TRUE(quitBench(program, "quit").contains("bye"));
}

// A test start the unit cannot run (no parameters were ever sent): the start is not
// answered and the bench says why on its standard error; the commands before it are
// answered as ever.
TEST(BenchProgram, AStartTheUnitCannotRunIsNotAnsweredAndTheReasonIsWritten)
{
    testsupport::TempHome home;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(startBench(program, home));

    platform::BenchSocketChipLibrary chips(platform::readSettings().benchSocket.toStdString());
    ASSERT_NE(chips.openDevice(0), -1);
    // Start-up (1 -> 2), displacement zeroing (-> 7), then the test's start.
    const struct {
        std::uint8_t code;
        bool answered;
    } commands[] = {{2, true}, {6, true}, {7, false}};
    for (const auto& c : commands) {
        SCOPED_TRACE(int(c.code));
        Bytes sent = frame(packet(6, c.code, 0, 0));
        auto length = static_cast<std::uint32_t>(sent.size());
        ASSERT_TRUE(chips.memWriteAddr0(0, sent.data(), &length));
        Bytes reply(2, 0xEE);
        length = 2;
        EXPECT_EQ(chips.memReadAddr0(0, reply.data(), &length), c.answered);
        if (c.answered) {
            EXPECT_EQ(reply, (Bytes{0x12, 0x00}));
        }
    }
    QString errors;
    program.setReadChannel(QProcess::StandardError);
    while (!errors.contains(QStringLiteral("\n")) && program.waitForReadyRead(30000))
        errors += QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(errors, QStringLiteral("kavrel-bench: 模拟采集器240101不能开始试验，没有应答开始试验命令：采集器中没有参数（先发送参数）\n"));

    chips.closeDevice(0);
    EXPECT_TRUE(quitBench(program, "units\nquit\n").contains("unit 1: serial 240101, chip 0, state 7"));
}

TEST(BenchProgram, ASettingsOrStateFileThatCannotBeReadIsToldAtOnce)
{
    struct Case {
        const char* file;
        testsupport::Unreadable kind;
        bool ends;  // settings.ini names the socket: without it the bench does not serve
    };
    const Case cases[] = {
        {"settings.ini", testsupport::Unreadable::Pipe, true},
        {"settings.ini", testsupport::Unreadable::Huge, true},
        {"bench/unit-240101.state", testsupport::Unreadable::Pipe, false},
        {"bench/unit-240101.state", testsupport::Unreadable::Huge, false},
        {"bench/unit-240101.state", testsupport::Unreadable::Socket, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(testsupport::unreadableName(c.kind)) + " at " + c.file);
        testsupport::TempHome home;
        ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
        const QString path = home.file(QString::fromUtf8(c.file));
        testsupport::makeUnreadable(path, c.kind);
        testsupport::PipeReleaser releaser(path);
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(launchBench(program, home));
        // settings.ini is named with what lies there.
        const QString told = c.ends ? QStringLiteral("文件%1无法读取：%2%3")
                                          .arg(path, testsupport::kindNamed(c.kind), testsupport::unreadableReason(c.kind))
                                    : QStringLiteral("状态文件%1不能用：%2").arg(path, testsupport::unreadableReason(c.kind));
        QString seen;
        if (c.ends) {
            // Within the start-up of a sanitized build; a program that waited would be let go after a
            // second and then serve for good.
            EXPECT_TRUE(program.waitForFinished(10000));
            EXPECT_EQ(program.exitCode(), 1);
            seen = QString::fromLocal8Bit(program.readAllStandardError());
        } else {
            readUntil(program, seen, {QStringLiteral("unit number from 1")});
            seen += QString::fromLocal8Bit(program.readAllStandardError());
        }
        EXPECT_TRUE(seen.contains(told)) << seen.toStdString();
        program.kill();
        program.waitForFinished();
    }
}

// A settings.ini or bench.ini that kavrel-bench cannot read or parse is told with its
// reason and the bench does not serve (a Kavrel set for another socket would never find
// it; a bench.ini read as empty would be told as one without units); it judges the files
// before it makes or writes anything, so the folder is left exactly as it was.
TEST(BenchProgram, ASettingsFileItCannotReadIsToldAndNothingIsWritten)
{
    const unprivileged::ReachableCopy asUser(QStringLiteral(KAVREL_BENCH_PROGRAM));
    UNPRIVILEGED_OR_STOP(asUser.program());
    for (const char* name : {"settings.ini", "bench.ini"}) {
        for (const unprivileged::RefusedSettings& kind : unprivileged::kRefusedSettings) {
            SCOPED_TRACE(std::string(name) + ", " + kind.name);
            testsupport::TempHome home;
            ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
            const QString file = home.file(QString::fromLatin1(name));
            QByteArray content = "[Link]\nChip=socket\nBenchSocket=run/other.sock\n";
            if (QFile bench(file); bench.exists()) {
                ASSERT_TRUE(bench.open(QIODevice::ReadOnly));
                content = bench.readAll();
            }
            ASSERT_TRUE(unprivileged::makeRefusedSettings(home.path(), file, content, kind));
            const auto before = testsupport::treeOf(home.path());

            QProcess program;
            program.setProcessChannelMode(QProcess::SeparateChannels);
            unprivileged::start(program, asUser.program(), {QStringLiteral("--home"), home.path()});
            EXPECT_TRUE(program.waitForFinished(10000)) << "it serves instead";
            EXPECT_EQ(program.exitCode(), 1);
            EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardError()).toStdString(),
                      QStringLiteral("kavrel-bench: 文件%1无法读取：%2\n").arg(file, kind.reason()).toStdString());
            EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardOutput()).toStdString(), "");
            program.kill();
            program.waitForFinished();
            EXPECT_EQ(testsupport::treeOf(home.path()), before);
        }
    }
}

// Makes the default installation of the bench in `folder` with each unit's state saved
// once, as a bench that ran there leaves it.
void makeRunInstallation(const QString& folder)
{
    ASSERT_TRUE(bench::writeDefaultInstallation(folder, false));
    const QByteArray home = qgetenv("KAVREL_HOME");
    qputenv("KAVREL_HOME", QFile::encodeName(folder));
    {
        platform::SimulatedChipLibrary chips;
        bench::BenchSet set(chips);
        QString error;
        EXPECT_TRUE(set.open(&error)) << error.toStdString();
        set.advance(60000);
        EXPECT_TRUE(set.saveState(&error)) << error.toStdString();
    }
    qputenv("KAVREL_HOME", home);
}

// A start that cannot go on ends with status 1 and one line naming why, and makes,
// removes and rewrites nothing: no program folder or parent of it, no bench/, and the
// units' state files keep their inodes and times (the socket is judged before any state
// is read, so a damaged one is not set aside either). Run as the user, who may not write
// every folder.
TEST(BenchProgram, AStartThatCannotGoOnMakesAndRewritesNothing)
{
    const unprivileged::ReachableCopy asUser(QStringLiteral(KAVREL_BENCH_PROGRAM));
    UNPRIVILEGED_OR_STOP(asUser.program());
    const auto closed = [](const QString& folder) {
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, 0), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    };
    const auto openRun = [](const QString& folder) {
        ASSERT_EQ(::chmod(QFile::encodeName(QDir(folder).filePath(QStringLiteral("run"))).constData(), 0755), 0);
    };
    // A folder whose socket path, run/bench.sock in it, is longer than a socket's may be.
    const std::string longName(80, 'k');
    const std::string longSocket = "%1/" + longName + "/run/bench.sock";
    struct Case {
        const char* name;
        const char* home;    // --home, below the test's folder
        const char* folder;  // where an installation that ran lies ("": none)
        std::function<void(const QString& folder)> spoil;  // then done to `home`
        std::string told;    // in the line, %1 the test's folder
    };
    const Case cases[] = {
        {"a mistyped program folder", "kavrl/home", "kavrel", nullptr, "程序文件夹%1/kavrl/home不存在"},
        {"a folder the user cannot write, without an installation", "closed", "",
         [&](const QString& f) {
             ASSERT_TRUE(QDir().mkpath(f));
             closed(f);
         },
         "没有试验台说明文件%1/closed/bench.ini。运行kavrel-setup --home %1/closed（不带其他选项）会补建它。"},
        {"a folder the user cannot write, without bench/", "closed", "closed",
         [&](const QString& f) {
             ASSERT_TRUE(QDir(QDir(f).filePath(QStringLiteral("bench"))).removeRecursively());
             closed(f);
         },
         "文件夹%1/closed/bench建不成：Permission denied"},
        {"a socket folder open to others", "kavrel", "kavrel", openRun,
         "cannot serve at %1/kavrel/run/bench.sock: the bench socket folder %1/kavrel/run is open to other users"},
        {"a damaged state beside a socket folder open to others", "kavrel", "kavrel",
         [&](const QString& f) {
             openRun(f);
             testsupport::writeBytes(QDir(f).filePath(QStringLiteral("bench/unit-240101.state")), platform::Bytes(300, 0x5A));
         },
         "the bench socket folder %1/kavrel/run is open to other users"},
        {"a folder at settings.ini", "kavrel", "kavrel",
         [](const QString& f) { ASSERT_TRUE(QDir(f).mkdir(QStringLiteral("settings.ini"))); },
         "文件%1/kavrel/settings.ini无法读取：它是文件夹，不是普通文件"},
        {"a folder at bench.ini", "kavrel", "kavrel",
         [](const QString& f) {
             ASSERT_TRUE(QFile::remove(QDir(f).filePath(QStringLiteral("bench.ini"))));
             ASSERT_TRUE(QDir(f).mkdir(QStringLiteral("bench.ini")));
         },
         "文件%1/kavrel/bench.ini无法读取：它是文件夹，不是普通文件"},
        {"a socket path too long", longName.c_str(), longName.c_str(), nullptr,
         "cannot serve at " + longSocket + ": the bench socket path must have 1 to 99 bytes: " + longSocket +
             "; give a shorter one in [Link] BenchSocket of settings.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome top;
        const QString home = top.file(QString::fromUtf8(c.home));
        if (*c.folder) {
            const QString folder = top.file(QString::fromUtf8(c.folder));
            ASSERT_NO_FATAL_FAILURE(makeRunInstallation(folder));
            const QString run = QDir(folder).filePath(QStringLiteral("run"));
            ASSERT_TRUE(QDir().mkpath(run));
            ASSERT_EQ(::chmod(QFile::encodeName(run).constData(), 0700), 0);
        }
        ASSERT_TRUE(unprivileged::giveAway(top.path()));
        if (c.spoil) {
            ASSERT_NO_FATAL_FAILURE(c.spoil(home));
        }
        const auto before = testsupport::snapshotOf(top.path());

        QProcess program;
        program.setProcessChannelMode(QProcess::SeparateChannels);
        unprivileged::start(program, asUser.program(), {QStringLiteral("--home"), home});
        EXPECT_TRUE(program.waitForFinished(10000)) << "it serves instead";
        EXPECT_EQ(program.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(errors.startsWith(QStringLiteral("kavrel-bench: ")) && errors.count(QLatin1Char('\n')) == 1)
            << errors.toStdString();
        EXPECT_TRUE(errors.contains(QString::fromStdString(c.told).arg(top.path()))) << errors.toStdString();
        program.kill();
        program.waitForFinished();
        EXPECT_EQ(testsupport::snapshotOf(top.path()), before);
    }
}

} // namespace

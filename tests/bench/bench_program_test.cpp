// kavrel-bench as the operator runs it: commands typed or piped on standard input.
#include "bench/benchset.h"
#include "tests/support/testsupport.h"

#include <QProcess>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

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

TEST(BenchProgram, EveryLineWaitingOnStandardInputIsHandledAtOnce)
{
    testsupport::TempHome home;
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(KAVREL_BENCH_PROGRAM), {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(program.waitForStarted());
    QString seen;
    readUntil(program, seen, {QStringLiteral("unit number from 1")});
    ASSERT_TRUE(seen.contains("2 unit(s)")) << seen.toStdString()
                                            << QString::fromLocal8Bit(program.readAllStandardError()).toStdString();

    // Two lines in one write: both are answered with no further input.
    seen.clear();
    program.write("advance 1\nunits\n");
    readUntil(program, seen, {QStringLiteral("advanced"), QStringLiteral("unit 2:")});
    EXPECT_TRUE(seen.contains("advanced")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("unit 2: serial 240102, chip 1")) << seen.toStdString();
    EXPECT_LT(seen.indexOf("advanced"), seen.indexOf("unit 1:")) << "answered in the order given";

    // A last line without its line end counts when the input ends.
    program.write("quit");
    program.closeWriteChannel();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(program.readAllStandardOutput()).contains("bye"));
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(testsupport::unreadableName(c.kind)) + " at " + c.file);
        testsupport::TempHome home;
        ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
        const QString path = home.file(QString::fromUtf8(c.file));
        testsupport::makeUnreadable(path, c.kind);
        testsupport::PipeReleaser releaser(path);
        QProcess program;
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QStringLiteral(KAVREL_BENCH_PROGRAM), {QStringLiteral("--home"), home.path()});
        ASSERT_TRUE(program.waitForStarted());
        const QString told = (c.ends ? QStringLiteral("文件%1无法读取：%2") : QStringLiteral("状态文件%1不能用：%2"))
                                 .arg(path, testsupport::unreadableReason(c.kind));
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

} // namespace

// The test support's child runs, on a virtual X server and as the unprivileged user: a run
// that fails says why in what the parent test prints (CI's log holds nothing else); a
// server's window manager keeps its settings in a home of its own, gone with the server;
// the user runs a copy of the test program that it can reach, gone after the run.
#include "tests/support/testsupport.h"
#include "tests/support/unprivileged.h"
#include "tests/support/virtualx.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kChildSays = QStringLiteral("this child fails on purpose");

// The word a run printed after `label` (up to a space, a comma or a semicolon).
std::string printed(const QString& output, const QString& label)
{
    const QRegularExpressionMatch m = QRegularExpression(QRegularExpression::escape(label) + QStringLiteral("([^\\s,;]+)")).match(output);
    return m.captured(1).toStdString();
}

} // namespace

// Run only as the child of the tests below: it says who runs it and from where, and fails.
TEST(ChildRuns, DISABLED_FailsOnPurpose)
{
    std::printf("uid %u, program %s\n", ::getuid(), QCoreApplication::applicationFilePath().toLocal8Bit().constData());
    ADD_FAILURE() << kChildSays.toStdString();
}

// A run that fails tells what the server wrote (the clients that came and went) with the
// child's output, or with the window manager's when that never took the screen (one that
// ends at once, here). The manager ran with a home of its own, removed with its server.
TEST(ChildRuns, AFailedRunOnAVirtualXServerTellsWhatTheServerTheWindowManagerAndTheChildWrote)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        if (testsupport::underCi())
            FAIL() << "Xvfb is not installed";
        GTEST_SKIP() << "Xvfb is not installed";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString endingManager = dir.filePath(QStringLiteral("ending-wm"));
    {
        QFile script(endingManager);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"ending-wm gives up at once; home $HOME, settings $XDG_CONFIG_HOME, cache "
                     "$XDG_CACHE_HOME\"\nexit 3\n");
    }
    ASSERT_TRUE(QFile::setPermissions(endingManager, QFile::ReadOwner | QFile::ExeOwner));

    const struct {
        const char* name;
        QString windowManager;
        bool serverStarted;
        QString said;  // by the child or the manager
    } cases[] = {
        {"a child that fails", QString(), true, kChildSays},
        {"a window manager that ends at once", endingManager, false, QStringLiteral("ending-wm gives up at once")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const virtualx::ChildRun run = virtualx::runOnVirtualX(QStringLiteral("ChildRuns.DISABLED_FailsOnPurpose"),
                                                               virtualx::Options{QSize(640, 480), c.windowManager});
        EXPECT_EQ(run.serverStarted, c.serverStarted) << run.output.toStdString();
        EXPECT_FALSE(run.passed);
        EXPECT_TRUE(run.output.contains(c.said)) << run.output.toStdString();
        static const QRegularExpression server(QStringLiteral("Xvfb :\\d+ wrote:\\n.*client \\d+ connected"),
                                               QRegularExpression::DotMatchesEverythingOption);
        EXPECT_TRUE(server.match(run.output).hasMatch()) << run.output.toStdString();
        if (c.windowManager.isEmpty())
            continue;
        EXPECT_TRUE(run.output.contains(QStringLiteral("ending-wm wrote:"))) << run.output.toStdString();
        const std::string home = printed(run.output, QStringLiteral("home "));
        ASSERT_FALSE(home.empty()) << run.output.toStdString();
        EXPECT_TRUE(QString::fromStdString(home).startsWith(QDir::tempPath() + QLatin1Char('/'))) << home;
        EXPECT_EQ(printed(run.output, QStringLiteral("settings ")), home + "/.config");
        EXPECT_EQ(printed(run.output, QStringLiteral("cache ")), home + "/.cache");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home))) << "left behind: " << home;
    }
}

// A child run as the user that fails tells the child's output. The child ran as the user,
// from a copy of the test program in a folder of its own, removed after the run.
TEST(ChildRuns, AFailedRunAsTheUnprivilegedUserTellsWhatTheChildWrote)
{
    UNPRIVILEGED_OR_STOP(QCoreApplication::applicationFilePath());
    const unprivileged::ChildRun run = unprivileged::runTest(QStringLiteral("ChildRuns.DISABLED_FailsOnPurpose"));
    EXPECT_FALSE(run.passed);
    EXPECT_TRUE(run.output.contains(kChildSays)) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("uid %1,").arg(unprivileged::kId))) << run.output.toStdString();
    const QString program = QString::fromStdString(printed(run.output, QStringLiteral("program ")));
    ASSERT_FALSE(program.isEmpty()) << run.output.toStdString();
    EXPECT_NE(program, QCoreApplication::applicationFilePath());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(program).absolutePath())) << "left behind: " << program.toStdString();
}

#pragma once
// A test of what only a real X server shows (how X11 delivers the pointer's crossings
// between windows, where the offscreen platform sends a leave of its own when a menu
// opens; the properties a window manager reads and writes) runs one disabled test of the
// same program in a child on a virtual X server of its own (Xvfb, which picks a free
// display), with Qt's xcb platform, optionally under a window manager. The window
// manager's settings and cache are its own for each server, removed with it. A child run
// that fails tells, besides its own output, what the server (the clients that came and
// went) and the window manager wrote.
//
// A parent test that cannot start the server skips on a developer's machine without
// Xvfb, and fails under CI (CI set in the environment), where a set-up that lost Xvfb
// must not turn such tests green unseen: see VIRTUALX_EXPECT_PASSED.
#include "tests/support/testsupport.h"
#include "tests/support/xserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace virtualx {

struct ChildRun {
    bool serverStarted = false;
    bool passed = false;
    QString output;
};

struct Options {
    QSize screen{1280, 1024};
    // Empty: no window manager; else the program run on the server ("openbox", "icewm",
    // or a path).
    QString windowManager;
};

// The environment variable through which the child learns the screen it was given.
inline constexpr const char* kScreenVariable = "KAVREL_TEST_SCREEN";
// The window manager the child runs under, empty without one.
inline constexpr const char* kWindowManagerVariable = "KAVREL_TEST_WINDOW_MANAGER";

namespace detail {

inline void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

// The window manager has taken the screen once the root window names its check window
// (_NET_SUPPORTING_WM_CHECK, set by openbox and icewm once they manage the screen).
inline bool windowManagerReady(xserver::XServer& x)
{
    return x.ok() && !x.words(x.root(), "_NET_SUPPORTING_WM_CHECK").empty();
}

// What a program wrote to its log, the last part of a long one.
inline QString logOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no log: %1)").arg(file.errorString());
    constexpr qint64 kShown = 20000;
    if (file.size() > kShown)
        file.seek(file.size() - kShown);
    const QString text = QString::fromLocal8Bit(file.readAll()).trimmed();
    return text.isEmpty() ? QStringLiteral("(nothing)") : text;
}

// A virtual X server and the window manager on it, both stopped when the stage goes. The
// window manager runs with a HOME of its own (its settings and cache, not the user's nor
// another run's), which also holds what the server and the manager write; it is removed
// with the stage.
struct Stage {
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QProcess> server;
    std::unique_ptr<QProcess> wm;
    QString wmName;
    QString display;
    bool ready = false;

    QString serverLog() const { return home ? home->filePath(QStringLiteral("server.log")) : QString(); }
    QString wmLog() const { return home ? home->filePath(QStringLiteral("wm.log")) : QString(); }

    // What the server (its clients coming and going) and the window manager wrote so far.
    QString output() const
    {
        if (!home)
            return {};
        QString text = QStringLiteral("\nXvfb %1 wrote:\n").arg(display) + logOf(serverLog());
        if (wm)
            text += QStringLiteral("\n%1 wrote:\n").arg(wmName) + logOf(wmLog());
        return text;
    }

    void stop()
    {
        if (wm)
            detail::stop(*wm);
        if (server)
            detail::stop(*server);
        wm.reset();
        server.reset();
        home.reset();
        display.clear();
        ready = false;
    }
    ~Stage() { stop(); }
};

// The test program's environment on `display`, without the shard of its own run.
inline QProcessEnvironment displayEnvironment(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.insert(QStringLiteral("DISPLAY"), display);
    return env;
}

// Starts Xvfb and, given one, the window manager, and waits until it has taken the
// screen. Returns what went wrong, empty when the stage is ready.
inline QString setStage(Stage& stage, const QString& xvfb, const QString& wmProgram, const Options& options)
{
    stage.home = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("kavrel-x-XXXXXX")));
    if (!stage.home->isValid())
        return QStringLiteral("no folder for the virtual X server: ") + stage.home->errorString();
    stage.server = std::make_unique<QProcess>();
    QProcess& server = *stage.server;
    // The display number chosen is written to standard output once the server is ready;
    // the server tells each client that comes and goes (audit level 4).
    server.setStandardErrorFile(stage.serverLog());
    const QString screen = QStringLiteral("%1x%2x24").arg(options.screen.width()).arg(options.screen.height());
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-audit"),
                        QStringLiteral("4")});
    QByteArray number;
    while (server.waitForStarted() && !number.contains('\n') && server.waitForReadyRead(60000))
        number += server.readAllStandardOutput();
    if (!number.contains('\n'))
        return QStringLiteral("Xvfb did not start: ") + server.errorString() + stage.output();
    stage.display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    if (wmProgram.isEmpty()) {
        stage.ready = true;
        return {};
    }

    stage.wm = std::make_unique<QProcess>();
    stage.wmName = options.windowManager;
    QProcess& wm = *stage.wm;
    QProcessEnvironment wmEnv = displayEnvironment(stage.display);
    const QString home = stage.home->path();
    wmEnv.insert(QStringLiteral("HOME"), home);
    wmEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    wmEnv.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    wmEnv.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    wm.setProcessEnvironment(wmEnv);
    wm.setWorkingDirectory(home);
    wm.setProcessChannelMode(QProcess::MergedChannels);
    wm.setStandardOutputFile(stage.wmLog());
    wm.start(wmProgram, {});
    xserver::XServer x(stage.display);
    QElapsedTimer waited;
    waited.start();
    // A ceiling for a loaded machine: the wait ends as soon as the manager is ready.
    // The pause between probes also reaps a manager that has ended, so that it is told.
    for (QDeadlineTimer deadline(120000);
         wm.waitForStarted() && wm.state() == QProcess::Running && !deadline.hasExpired() && !stage.ready;) {
        stage.ready = windowManagerReady(x);
        if (!stage.ready)
            wm.waitForFinished(50);
    }
    if (stage.ready)
        return {};
    const QString state = wm.state() == QProcess::Running          ? QStringLiteral("still running")
                          : wm.error() == QProcess::FailedToStart      ? QStringLiteral("not started: ") + wm.errorString()
                          : wm.exitStatus() == QProcess::CrashExit     ? QStringLiteral("ended by a signal")
                                                                       : QStringLiteral("ended with %1").arg(wm.exitCode());
    return options.windowManager + QStringLiteral(" did not take the screen %1 after %2 ms; it is %3.")
                                       .arg(stage.display)
                                       .arg(waited.elapsed())
                                       .arg(state) +
           stage.output();
}

} // namespace detail

// Starts a virtual X server and, when `options` name one, the window manager on it, for a
// test that runs programs there itself. The server and the manager are started again once
// when the manager does not take the screen: they are the test's stage, not what it
// tests. Returns what went wrong, empty when the stage is ready (what went wrong before a
// start again that worked is written to standard error).
inline QString startStage(detail::Stage& stage, const Options& options = {})
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return QStringLiteral("Xvfb is not installed");
    QString wmProgram;
    if (!options.windowManager.isEmpty()) {
        wmProgram = QStandardPaths::findExecutable(options.windowManager);
        if (wmProgram.isEmpty())
            return options.windowManager + QStringLiteral(" is not installed");
    }
    QString failures;
    for (int attempt = 0; attempt < 2 && !stage.ready; ++attempt) {
        if (attempt > 0) {
            stage.stop();
            failures += QStringLiteral("\nstarted again: ");
        }
        const QString failure = detail::setStage(stage, xvfb, wmProgram, options);
        failures += failure;
        if (stage.display.isEmpty())
            break;  // Xvfb itself did not start
    }
    if (!stage.ready) {
        stage.stop();
        return failures;
    }
    if (!failures.isEmpty())
        std::fprintf(stderr, "virtual X server: %s\n", failures.toLocal8Bit().constData());
    return {};
}

// Runs the disabled test `test` ("Suite.DISABLED_Name") of this program on a new Xvfb.
inline ChildRun runOnVirtualX(const QString& test, const Options& options = {})
{
    ChildRun run;
    detail::Stage stage;
    run.output = startStage(stage, options);
    if (!stage.ready)
        return run;
    QProcessEnvironment env = detail::displayEnvironment(stage.display);
    run.serverStarted = true;

    QProcess child;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kScreenVariable),
               QStringLiteral("%1x%2").arg(options.screen.width()).arg(options.screen.height()));
    env.insert(QString::fromLatin1(kWindowManagerVariable), options.windowManager);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
    if (child.waitForFinished(-1)) {
        run.output = QString::fromLocal8Bit(child.readAll());
        run.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                     run.output.contains(QStringLiteral("[  PASSED  ] 1 test"));
    } else {
        run.output = QStringLiteral("the child did not run: ") + child.errorString();
    }
    // A failed run tells what the stage wrote too: a server or a manager that went away
    // under the child is told there.
    if (!run.passed)
        run.output += stage.output();
    stage.stop();
    return run;
}

} // namespace virtualx

// The child run passed. Where its server could not be started, the test skips on a
// developer's machine and fails under CI, with the reason.
#define VIRTUALX_EXPECT_PASSED(run)                                                                    \
    do {                                                                                               \
        const ::virtualx::ChildRun& virtualxRun = (run);                                               \
        if (!virtualxRun.serverStarted) {                                                              \
            if (::testsupport::underCi())                                                                 \
                FAIL() << "no virtual X server under CI: " << virtualxRun.output.toStdString();        \
            GTEST_SKIP() << virtualxRun.output.toStdString();                                          \
        }                                                                                              \
        EXPECT_TRUE(virtualxRun.passed) << virtualxRun.output.toStdString();                           \
    } while (false)

// Starts the virtual X server `stage` (with the window manager `options` name) for a test
// that runs programs on it itself. Where the server cannot be started the test skips on a
// developer's machine and fails under CI, with the reason.
#define VIRTUALX_STAGE_OR_STOP(stage, options)                                                         \
    do {                                                                                               \
        const QString virtualxWhyNot = ::virtualx::startStage(stage, options);                         \
        if (!(stage).ready) {                                                                          \
            if (::testsupport::underCi())                                                              \
                FAIL() << "no virtual X server under CI: " << virtualxWhyNot.toStdString();            \
            GTEST_SKIP() << virtualxWhyNot.toStdString();                                              \
        }                                                                                              \
    } while (false)

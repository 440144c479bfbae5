#pragma once
// Window sizes on a given screen. The offscreen platform's screen is fixed when the
// program starts, so a test that needs a screen of its own runs one disabled test of the
// same test program in a child process on an offscreen screen of that size.
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <initializer_list>

namespace screenchild {

inline constexpr const char* kScreenVariable = "KAVREL_TEST_SCREEN";

// The screen size the parent gave this child run.
inline QSize givenScreen()
{
    const QStringList given = QString::fromLatin1(qgetenv(kScreenVariable)).split(QLatin1Char('x'));
    return given.size() == 2 ? QSize(given[0].toInt(), given[1].toInt()) : QSize();
}

// The child's checks ran on the screen it was given.
inline void expectGivenScreen()
{
    const QSize screen = givenScreen();
    ASSERT_TRUE(screen.isValid()) << "run only as a child on a given screen";
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), screen);
}

struct ChildRun {
    bool passed = false;
    QString output;
};

// Runs the disabled test `test` ("Suite.DISABLED_Name") of this program on an offscreen
// screen of `screen` pixels; `windowFrames` false gives a desktop that draws no window
// frames, as X without a window manager.
inline ChildRun runOnScreen(QSize screen, const QString& test, bool windowFrames = true)
{
    ChildRun run;
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        run.output = QStringLiteral("cannot write ") + config;
        return run;
    }
    file.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,)"
                              R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}], "windowFrameMargins": %3})")
                   .arg(screen.width())
                   .arg(screen.height())
                   .arg(windowFrames ? QStringLiteral("true") : QStringLiteral("false"))
                   .toUtf8());
    file.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QString::fromLatin1(kScreenVariable), QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForFinished(-1)) {
        run.output = QStringLiteral("the child did not run");
        return run;
    }
    run.output = QString::fromLocal8Bit(child.readAll());
    run.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                 run.output.contains(QStringLiteral("[  PASSED  ] 1 test"));
    return run;
}

// The screens an operator's windows must hold on: a large one and a small one.
inline constexpr QSize kOperatorScreens[] = {QSize(1920, 1080), QSize(1024, 768)};

// Runs the disabled test `test` on each of `screens`; each run must pass.
inline void expectPassesOnScreens(const QString& test,
                                  std::initializer_list<QSize> screens = {kOperatorScreens[0], kOperatorScreens[1]})
{
    for (const QSize screen : screens) {
        SCOPED_TRACE(screen.width());
        const ChildRun run = runOnScreen(screen, test);
        EXPECT_TRUE(run.passed) << run.output.toStdString();
    }
}

} // namespace screenchild

#pragma once
// A test of what only a real X server shows (how X11 delivers the pointer's crossings
// between windows, where the offscreen platform sends a leave of its own when a menu
// opens; the properties a window manager reads) runs one disabled test of the same
// program in a child on a virtual X server of its own (Xvfb, no window manager), with
// Qt's xcb platform. Xvfb picks a free display.
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace virtualx {

struct ChildRun {
    bool serverStarted = false;
    bool passed = false;
    QString output;
};

// Runs the disabled test `test` ("Suite.DISABLED_Name") of this program on a new Xvfb.
inline ChildRun runOnVirtualX(const QString& test)
{
    ChildRun run;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        run.output = QStringLiteral("Xvfb is not installed");
        return run;
    }
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    // The display number chosen is written to standard output once the server is ready.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray display;
    while (server.waitForStarted() && !display.contains('\n') && server.waitForReadyRead(60000))
        display += server.readAllStandardOutput();
    if (!display.contains('\n')) {
        run.output = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(server.readAllStandardError());
        server.kill();
        server.waitForFinished();
        return run;
    }
    run.serverStarted = true;

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display.trimmed()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
    if (child.waitForFinished(-1)) {
        run.output = QString::fromLocal8Bit(child.readAll());
        run.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                     run.output.contains(QStringLiteral("[  PASSED  ] 1 test"));
    } else {
        run.output = QStringLiteral("the child did not run");
    }
    server.terminate();
    if (!server.waitForFinished(10000)) {
        server.kill();
        server.waitForFinished();
    }
    return run;
}

} // namespace virtualx

#pragma once
// kavrel-setup run as the operator runs it, for the tests of the built program: its
// arguments, a line of standard input for each secret, its exit code and what it wrote.
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace setuprun {

struct SetupRun {
    int exitCode = -1;
    QStringList written;  // relative to the folder
    QStringList kept;
    QString output;       // standard output, then standard error
};

// Runs kavrel-setup on `folder`, with `input` on its standard input; as the unprivileged
// user when `asUser`, from a copy that the user reaches from any checkout (made once for
// the test program, removed at its end).
inline SetupRun runSetup(const QString& folder, const QStringList& options = {}, const QByteArray& input = {},
                         bool asUser = false)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KAVREL_HOME"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    const QString setup = QStringLiteral(KAVREL_SETUP_PROGRAM);
    const QStringList arguments = QStringList{QStringLiteral("--home"), folder} + options;
    if (asUser) {
        static const unprivileged::ReachableCopy reachable(setup);
        unprivileged::start(program, reachable.program(), arguments);
    } else {
        program.start(setup, arguments);
    }
    program.write(input);
    program.closeWriteChannel();
    SetupRun run;
    if (!program.waitForFinished(120000))
        return run;
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.output = QString::fromLocal8Bit(program.readAllStandardOutput()) + QString::fromLocal8Bit(program.readAllStandardError());
    const QDir root(folder);
    static const QRegularExpression line(QStringLiteral("^(written|kept): +(.*)$"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(run.output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        (m.captured(1) == QLatin1String("written") ? run.written : run.kept) << root.relativeFilePath(m.captured(2));
    }
    run.written.sort();
    run.kept.sort();
    return run;
}

} // namespace setuprun

#pragma once
// kavrel-setup run as the operator runs it, for the tests of the built program: its
// arguments, a line of standard input for each secret, its exit code and what it wrote;
// and the installations it makes, judged by which password opens their databases.
#include "params/database.h"
#include "params/installsetup.h"
#include "tests/params/pathkinds.h"
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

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

// What the run's lines said of each file it named, by the file's path relative to
// `folder`: the words before the path ("written", "kept", "put back (a password change was
// cut short)", ...) of each line that names it, joined with ", " in their order.
inline std::map<std::string, std::string> toldOfEachFile(const SetupRun& run, const QString& folder)
{
    static const QRegularExpression line(
        QStringLiteral("^(written|kept|new password|mode set back to 0600|removed leftover|put back \\([^)]*\\)): +(.*)$"),
        QRegularExpression::MultilineOption);
    std::map<std::string, std::string> told;
    for (auto it = line.globalMatch(run.output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        std::string& said = told[QDir(folder).relativeFilePath(m.captured(2)).toStdString()];
        said += (said.empty() ? "" : ", ") + m.captured(1).toStdString();
    }
    return told;
}

// Every database of the installation opens with `password`: the outcome itself, never
// what a program said.
inline ::testing::AssertionResult everyDatabaseOpensWith(const QString& folder, const QString& password)
{
    if (password.isEmpty())
        return ::testing::AssertionFailure() << "settings.ini holds no password";
    for (const char* name : pathkinds::kDatabasePaths) {
        QString why;
        if (params::checkKey(QDir(folder).filePath(QLatin1String(name)), password, why) != params::KeyCheck::Opens)
            return ::testing::AssertionFailure() << name << " does not open with the password " << why.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// An installation that the unprivileged user made with kavrel-setup in `box`/install (the
// folders above `box` open to the user), with all nine databases, keyed with `password`.
inline QString makeKeyedInstallation(const QString& box, const QString& password)
{
    const QString folder = QDir(box).filePath(QStringLiteral("install"));
    if (!QDir().mkpath(box) || !unprivileged::giveAway(box) || runSetup(folder, {}, {}, true).exitCode != 0)
        return {};
    const QDir root(folder);
    const std::pair<const char*, const char*> copies[] = {
        {"ini/GJ1.ini", "ini/SendGJ1.ini"},     {"ini/GJ2.ini", "ini/SendGJ2.ini"},
        {"GJData.Bak", "Data/GJData.dat"},     {"BXLData.Bak", "Data/BXLData1.dat"},
        {"BXLData.Bak", "Data/BXLData2.dat"},
    };
    for (const auto& [from, to] : copies)
        if (!QFile::copy(root.filePath(QLatin1String(from)), root.filePath(QLatin1String(to))))
            return {};
    if (!unprivileged::giveAway(box))
        return {};
    if (password != params::defaultDatabasePassword()
        && runSetup(folder, {QStringLiteral("--database-password")}, password.toUtf8() + '\n', true).exitCode != 0)
        return {};
    return everyDatabaseOpensWith(folder, password) ? folder : QString();
}

} // namespace setuprun

#pragma once
// A database password change of kavrel-setup killed midway: the change runs in a child
// process that ends at once (as when killed) when it reaches the chosen step, so that it
// leaves the folder exactly as a killed kavrel-setup would, its kept old files named
// after a process that is gone. Header-only, for the test programs that link params.
#include "params/installsetup.h"

#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

inline void killPasswordChangeAt(const QString& folder, const QString& newPassword, params::RekeyStep step,
                                 const QString& file)
{
    params::SetupRequest change;
    change.folder = folder;
    change.codeIterations = 1000;
    change.databasePassword = newPassword;
    change.rekeyFault = [&](params::RekeyStep reached, const QString& at) {
        if (reached == step && at == file)
            ::_exit(0);
        return true;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        params::SetupResult result;
        QString error;
        (void)params::makeInstallation(change, result, error);
        ::_exit(1);  // the change never reached the step
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the change did not reach the step";
}

// The files besides its kept old files that a killed change leaves in `folder`: the
// copies keyed with its new password (with their journals) and the new settings.ini it
// had prepared.
inline QStringList passwordChangeLeftovers(const QString& folder)
{
    static const QRegularExpression pattern(QStringLiteral("(\\.keying-\\w{6}(-journal)?|^\\.settings\\.ini\\..+-\\d+\\.tmp)$"));
    QStringList found;
    for (const char* sub : {"", "ini", "Data"}) {
        const QDir dir(QDir(folder).filePath(QLatin1String(sub)));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (pattern.match(name).hasMatch())
                found << dir.filePath(name);
    }
    return found;
}

} // namespace testsupport

#pragma once
// Running a program as an unprivileged user. These machines run as root, and root reads
// every file whatever its mode: a test of a file that the user may not read starts the
// program under test as the user nobody (65534) through setpriv, on a folder given to
// that user. Where that cannot be done the test skips on a developer's machine and fails
// under CI: see UNPRIVILEGED_OR_STOP.
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace unprivileged {

inline constexpr unsigned kId = 65534;

// The program and arguments that run `program` with `arguments` as the user.
inline QStringList command(const QString& program, const QStringList& arguments = {})
{
    return QStringList{QStringLiteral("--reuid=%1").arg(kId), QStringLiteral("--regid=%1").arg(kId),
                       QStringLiteral("--clear-groups"), QStringLiteral("--"), program}
           + arguments;
}

// Starts `program` with `arguments` as the user, in the environment of this process.
inline void start(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.start(QStandardPaths::findExecutable(QStringLiteral("setpriv")), command(program, arguments));
}

// Why `program` cannot be run as the user here; empty when it can.
inline QString unavailable(const QString& program)
{
    if (::geteuid() != 0)
        return QStringLiteral("not run as root: a file of another owner cannot be made and no program started as the user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv is not installed");
    const QString test = QStandardPaths::findExecutable(QStringLiteral("test"));
    QProcess probe;
    start(probe, test, {QStringLiteral("-x"), program});
    if (test.isEmpty() || !probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("setpriv did not run: ") + QString::fromLocal8Bit(probe.readAllStandardError());
    if (probe.exitCode() != 0)
        return QStringLiteral("%1 cannot be run by user %2 (a folder above it is closed to that user)").arg(program).arg(kId);
    return {};
}

// Gives `path` and everything below it to the user; false when a part cannot be given.
inline bool giveAway(const QString& path)
{
    bool ok = ::lchown(QFile::encodeName(path).constData(), kId, kId) == 0;
    for (QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        ok = ::lchown(QFile::encodeName(it.next()).constData(), kId, kId) == 0 && ok;
    return ok;
}

// A regular file that the user may not read, in a folder the user may write.
enum class Denied { NoMode, OtherOwner };
inline constexpr Denied kDeniedKinds[] = {Denied::NoMode, Denied::OtherOwner};

inline const char* deniedName(Denied kind)
{
    return kind == Denied::NoMode ? "the user's file of mode 000" : "another owner's file of mode 0600";
}

// Makes the file at `path` one the user may not read: the user's with mode 000, or root's
// with mode 0600. False when it cannot.
inline bool deny(const QString& path, Denied kind)
{
    const QByteArray name = QFile::encodeName(path);
    const unsigned owner = kind == Denied::NoMode ? kId : 0;
    return ::lchown(name.constData(), owner, owner) == 0
           && ::chmod(name.constData(), kind == Denied::NoMode ? 0 : 0600) == 0;
}

// A regular settings.ini that a reader must refuse: one the user may not read, or one
// that is not INI (a section header without its "]").
struct RefusedSettings {
    const char* name;
    std::optional<Denied> denied;
    // The reason the refusal gives.
    QString reason() const { return denied ? qt_error_string(EACCES) : QStringLiteral("不是INI格式"); }
};
inline const RefusedSettings kRefusedSettings[] = {
    {"mode 000", Denied::NoMode}, {"another owner's", Denied::OtherOwner}, {"not INI", std::nullopt}};

// Gives `folder` (and all below it) to the user and makes `path` in it the settings.ini of
// `kind` from `content`, private to its owner as an installation's is. False when it cannot.
inline bool makeRefusedSettings(const QString& folder, const QString& path, QByteArray content, const RefusedSettings& kind)
{
    if (!kind.denied) {
        const qsizetype bracket = content.indexOf(']');
        if (bracket < 0)
            return false;
        content.remove(bracket, 1);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0 && giveAway(folder)
           && (!kind.denied || deny(path, *kind.denied));
}

struct ChildRun {
    bool passed = false;
    QString output;
};

// The environment variable through which a child run learns the text it is to see.
inline constexpr const char* kExpectedVariable = "KAVREL_TEST_EXPECTED";

// In a child run: the text its parent gave.
inline QString expected()
{
    return qEnvironmentVariable(kExpectedVariable);
}

// Runs the disabled test `test` ("Suite.DISABLED_Name") of this test program as the user,
// in the environment of this process ($KAVREL_HOME included), with `expected` given.
inline ChildRun runTest(const QString& test, const QString& expected = {})
{
    ChildRun run;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.insert(QString::fromLatin1(kExpectedVariable), expected);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    start(child, QCoreApplication::applicationFilePath(),
          {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForFinished(120000)) {
        run.output = QStringLiteral("the child did not end: ") + QString::fromLocal8Bit(child.readAll());
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.output = QString::fromLocal8Bit(child.readAll());
    run.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                 && run.output.contains(QStringLiteral("[  PASSED  ] 1 test"));
    return run;
}

// For each kind of refused settings.ini, in a fresh program folder ($KAVREL_HOME): runs
// the disabled test `test` as the user, giving it the text of the settings box that names
// the file and the reason. settings.ini stays as it was; with `folderKept` the whole folder.
inline void expectSettingsBoxAsUser(const QString& test, bool folderKept)
{
    for (const RefusedSettings& kind : kRefusedSettings) {
        SCOPED_TRACE(kind.name);
        testsupport::TempHome home;
        const QString settings = home.file(QStringLiteral("settings.ini"));
        ASSERT_TRUE(makeRefusedSettings(home.path(), settings, "[Database]\nPassword=lighthouse\n", kind));
        const auto kept = [&] {
            auto tree = testsupport::treeOf(home.path());
            return folderKept ? tree : decltype(tree){{settings.toStdString(), tree[settings.toStdString()]}};
        };
        const auto before = kept();
        const ChildRun run = runTest(test, QStringLiteral("设置文件%1无法读取：%2，数据库无法打开。")
                                               .arg(QDir::toNativeSeparators(settings), kind.reason()));
        EXPECT_TRUE(run.passed) << run.output.toStdString();
        EXPECT_EQ(kept(), before);
    }
}

} // namespace unprivileged

// Goes on only where `program` can be run as the user: else the test skips, or fails
// under CI with the reason.
#define UNPRIVILEGED_OR_STOP(program)                                                                  \
    do {                                                                                               \
        const QString unprivilegedWhyNot = ::unprivileged::unavailable(program);                       \
        if (!unprivilegedWhyNot.isEmpty()) {                                                           \
            if (::testsupport::underCi())                                                              \
                FAIL() << "cannot run as an unprivileged user under CI: " << unprivilegedWhyNot.toStdString(); \
            GTEST_SKIP() << unprivilegedWhyNot.toStdString();                                          \
        }                                                                                              \
    } while (false)

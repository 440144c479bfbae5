#pragma once
// Running a program as an unprivileged user. These machines run as root, and root reads
// every file whatever its mode: a test of a file that the user may not read starts the
// program under test as the user nobody (65534) through setpriv, on a folder given to
// that user. Where that cannot be done the test skips on a developer's machine and fails
// under CI: see UNPRIVILEGED_OR_STOP.
//
// The program is run from a copy in a fresh folder of its own that the user can reach
// (ReachableCopy): the build tree may lie below a folder closed to that user (a home of
// mode 0700, a mktemp -d folder).
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

// Starts `program` with `arguments` as the user, in the environment of this process. A
// program of the build is given as a ReachableCopy's, which the user reaches from any
// checkout.
inline void start(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.start(QStandardPaths::findExecutable(QStringLiteral("setpriv")), command(program, arguments));
}

// A copy of `program`, and of the files it loads from its own folder (`loaded`, names
// beside it), in a fresh temporary folder that the user can reach: the folder of mode 0755
// in the system's temporary folder, the files of mode 0755. The folder goes with the object.
class ReachableCopy {
public:
    explicit ReachableCopy(const QString& program, const QStringList& loaded = {})
        : dir_(QDir(QDir::tempPath()).filePath(QStringLiteral("kavrel-asuser-XXXXXX")))
    {
        if (!dir_.isValid()) {
            problem_ = QStringLiteral("no folder for a copy of %1: %2").arg(program, dir_.errorString());
            return;
        }
        if (!QFile::setPermissions(dir_.path(), kOpen)) {
            problem_ = QStringLiteral("the folder %1 cannot be opened to others").arg(dir_.path());
            return;
        }
        const QFileInfo original(program);
        for (const QString& name : QStringList{original.fileName()} + loaded) {
            const QString from = original.dir().filePath(name);
            const QString to = dir_.filePath(name);
            if (!QFile::copy(from, to) || !QFile::setPermissions(to, kOpen)) {
                problem_ = QStringLiteral("%1 cannot be copied to %2").arg(from, to);
                return;
            }
        }
        program_ = dir_.filePath(original.fileName());
    }
    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;

    // The copy of the program; empty when it could not be made (then problem() says why).
    QString program() const { return program_; }
    QString problem() const { return problem_; }

private:
    // 0755
    static constexpr QFile::Permissions kOpen = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QTemporaryDir dir_;
    QString program_;
    QString problem_;
};

// Why `program` cannot be run as the user here, from a copy as the tests run it; empty
// when it can.
inline QString unavailable(const QString& program)
{
    if (::geteuid() != 0)
        return QStringLiteral("not run as root: a file of another owner cannot be made and no program started as the user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv is not installed");
    const ReachableCopy copy(program);
    if (copy.program().isEmpty())
        return copy.problem();
    const QString test = QStandardPaths::findExecutable(QStringLiteral("test"));
    QProcess probe;
    start(probe, test, {QStringLiteral("-x"), copy.program()});
    if (test.isEmpty() || !probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("setpriv did not run: ") + QString::fromLocal8Bit(probe.readAllStandardError());
    if (probe.exitCode() != 0)
        return QStringLiteral("%1 cannot be run by user %2 (a folder above it is closed to that user)")
            .arg(copy.program())
            .arg(kId);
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
// from a copy of it, in the environment of this process ($KAVREL_HOME included), with
// `expected` given.
inline ChildRun runTest(const QString& test, const QString& expected = {})
{
    ChildRun run;
    const ReachableCopy self(QCoreApplication::applicationFilePath());
    if (self.program().isEmpty()) {
        run.output = self.problem();
        return run;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.insert(QString::fromLatin1(kExpectedVariable), expected);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    start(child, self.program(), {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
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

// Gives `folder` to the user but for the database `database` in it, left root's as a run as
// root leaves it, and runs the disabled test `test` as the user, giving it the text of the
// message that names the database with the system's reason, after `before`.
inline ChildRun runWithDatabaseDenied(const QString& test, const QString& folder, const QString& database,
                                      const QString& before = {})
{
    if (!giveAway(folder) || !deny(database, Denied::OtherOwner))
        return {false, QStringLiteral("%1 could not be given to the user but for %2").arg(folder, database)};
    return runTest(test, before
                             + QStringLiteral("数据库文件%1打不开：%2（unable to open database file）")
                                   .arg(QDir::toNativeSeparators(database), qt_error_string(EACCES)));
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

// Goes on only where `program` can be run as the user, from a copy as the tests run it:
// else the test skips, or fails under CI with the reason.
#define UNPRIVILEGED_OR_STOP(program)                                                                  \
    do {                                                                                               \
        const QString unprivilegedWhyNot = ::unprivileged::unavailable(program);                       \
        if (!unprivilegedWhyNot.isEmpty()) {                                                           \
            if (::testsupport::underCi())                                                              \
                FAIL() << "cannot run as an unprivileged user under CI: " << unprivilegedWhyNot.toStdString(); \
            GTEST_SKIP() << unprivilegedWhyNot.toStdString();                                          \
        }                                                                                              \
    } while (false)

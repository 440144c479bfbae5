// kavrel-setup as the operator runs it: the files it says it wrote are every file it
// wrote, with the modes the README gives them.
#include "tests/params/pathkinds.h"
#include "tests/params/setuprun.h"
#include "tests/support/testsupport.h"
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>

namespace {

using setuprun::runSetup;
using setuprun::SetupRun;

// Every file below the folder, hidden ones included, relative to it; but folder.lock,
// the lock a run that writes the installation holds (it has no content and is never
// written).
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    const QDir root(folder);
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
        files << root.relativeFilePath(it.next());
    files.removeOne(QStringLiteral("folder.lock"));
    files.sort();
    return files;
}

std::string names(const QStringList& files)
{
    return files.join(QLatin1Char(' ')).toStdString();
}

unsigned modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

} // namespace

TEST(SetupProgram, ItsWrittenLinesNameEveryFileItWritesWithTheModesTheReadmeGives)
{
    testsupport::TempHome home;
    const QString folder = home.file(QStringLiteral("install"));

    const SetupRun made = runSetup(folder);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    EXPECT_EQ(names(made.written), names(filesBelow(folder))) << made.output.toStdString();
    EXPECT_TRUE(made.kept.isEmpty()) << made.output.toStdString();
    const std::map<QString, unsigned> modes = {
        {QStringLiteral("settings.ini"), 0600}, {QStringLiteral("ini/GJ1.ini"), 0600}, {QStringLiteral("ini/GJ2.ini"), 0600},
        {QStringLiteral("ini/Tai.ini"), 0644},  {QStringLiteral("GJData.Bak"), 0600},  {QStringLiteral("BXLData.Bak"), 0600},
        {QStringLiteral("bench.ini"), 0644},    {QStringLiteral("pz1.sys"), 0644},     {QStringLiteral("pz2.sys"), 0644},
    };
    for (const auto& [file, mode] : modes) {
        EXPECT_TRUE(made.written.contains(file)) << file.toStdString();
        EXPECT_EQ(modeOf(QDir(folder).filePath(file)), mode) << file.toStdString();
    }
    EXPECT_EQ(modeOf(QDir(folder).filePath(QStringLiteral("run"))), 0700u);

    // Again: every file is kept and named so; with --force every one is written again.
    const SetupRun again = runSetup(folder);
    ASSERT_EQ(again.exitCode, 0) << again.output.toStdString();
    EXPECT_TRUE(again.written.isEmpty()) << again.output.toStdString();
    EXPECT_EQ(names(again.kept), names(made.written));
    // Kavrel leaves the unit configuration records read-only at its exit; whatever mode a
    // file was left with, what --force writes has the mode the README gives it.
    for (const auto& [file, mode] : modes)
        ASSERT_EQ(::chmod(QFile::encodeName(QDir(folder).filePath(file)).constData(), 0444), 0);
    const SetupRun forced = runSetup(folder, {QStringLiteral("--force")});
    ASSERT_EQ(forced.exitCode, 0) << forced.output.toStdString();
    EXPECT_EQ(names(forced.written), names(made.written));
    EXPECT_EQ(names(filesBelow(folder)), names(made.written));
    for (const auto& [file, mode] : modes)
        EXPECT_EQ(modeOf(QDir(folder).filePath(file)), mode) << file.toStdString() << " after --force";
}

// A settings.ini that kavrel-setup cannot read or parse is refused with its reason,
// whatever is asked: nothing is made, rewritten or re-keyed (else the databases would stay
// keyed with a password that settings.ini no longer holds).
TEST(SetupProgram, ASettingsFileItCannotReadIsRefusedWithItsReasonAndNothingChanges)
{
    UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_SETUP_PROGRAM));
    const struct {
        const char* name;
        QStringList options;
        QByteArray input;
    } runs[] = {
        {"no options", {}, {}},
        {"--force", {QStringLiteral("--force")}, {}},
        {"--unit-numbers", {QStringLiteral("--unit-numbers"), QStringLiteral("3,4")}, {}},
        {"--service-code", {QStringLiteral("--service-code")}, "ABCDE\n"},
        {"--expert-code", {QStringLiteral("--expert-code")}, "xyz\n"},
        {"--database-password", {QStringLiteral("--database-password")}, "seawallbeacon2718\n"},
    };
    for (const unprivileged::RefusedSettings& kind : unprivileged::kRefusedSettings) {
        testsupport::TempHome home;
        const QString folder = home.file(QStringLiteral("install"));
        const SetupRun made = runSetup(folder);
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        const QString settings = QDir(folder).filePath(QStringLiteral("settings.ini"));
        QFile written(settings);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        ASSERT_TRUE(unprivileged::makeRefusedSettings(home.path(), settings, written.readAll(), kind));
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(kind.name) + ", " + run.name);
            const auto before = testsupport::treeOf(home.path());
            const SetupRun refused = runSetup(folder, run.options, run.input, true);
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_EQ(refused.output.toStdString(),
                      QStringLiteral("kavrel-setup: 文件%1无法读取：%2\n").arg(settings, kind.reason()).toStdString());
            EXPECT_EQ(testsupport::treeOf(home.path()), before);
        }
    }
}

// A password change is refused before anything is changed when a database path holds
// something other than the database itself; a run without one refuses what is no regular
// file and takes a link that leads to a database. (Every kind at every path: in
// installsetup_test.)
TEST(SetupProgram, ADatabasePathThatIsNoFileOrALinkStopsAPasswordChangeBeforeAnythingChanges)
{
    using namespace pathkinds;
    const struct {
        const char* database;
        PathKind kind;
    } cases[] = {
        {"Data/GJData.dat", PathKind::LinkToDatabase}, {"Data/GJData.dat", PathKind::Fifo},
        {"Data/GJData.dat", PathKind::Socket},         {"ini/SendGJ2.ini", PathKind::Directory},
        {"GJData.Bak", PathKind::DanglingLink},        {"ini/GJ1.ini", PathKind::LinkToDirectory},
        {"BXLData.Bak", PathKind::LinkToDatabase},
    };
    testsupport::TempHome home;
    const QString pristine = home.file(QStringLiteral("pristine"));
    ASSERT_EQ(runSetup(pristine).exitCode, 0);
    int n = 0;
    for (const auto& c : cases) {
        const PathKindCase& k = caseOf(c.kind);
        SCOPED_TRACE(std::string(k.name) + " at " + c.database);
        const QString box = home.file(QStringLiteral("case%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(box));
        const QString folder = copyOf(pristine, box + QStringLiteral("/install"));
        ASSERT_FALSE(folder.isEmpty());
        const QString path = QDir(folder).filePath(QLatin1String(c.database));
        const QString shown = QDir::toNativeSeparators(path);
        ASSERT_NO_FATAL_FAILURE(placeAt(path, k.kind, box + QStringLiteral("/elsewhere/") + QFileInfo(path).fileName(),
                                        QDir(folder).filePath(QStringLiteral("GJData.Bak"))));
        // The link's target lies beside the installation: it is compared too.
        const auto before = testsupport::treeOf(box);

        const SetupRun change = runSetup(folder, {QStringLiteral("--database-password")}, "seawallbeacon2718\n");
        EXPECT_EQ(change.exitCode, 1) << change.output.toStdString();
        EXPECT_TRUE(change.output.startsWith(QStringLiteral("kavrel-setup: 数据库密码没有改：数据库%1").arg(shown)))
            << change.output.toStdString();
        EXPECT_TRUE(change.output.contains(QString::fromUtf8(k.asLink ? "数据库文件本身" : "不是普通文件")))
            << change.output.toStdString();
        EXPECT_FALSE(change.output.contains(QStringLiteral("seawallbeacon2718")));
        EXPECT_TRUE(sameTree(before, testsupport::treeOf(box)));

        const SetupRun plain = runSetup(folder);
        EXPECT_TRUE(sameTree(before, testsupport::treeOf(box)));
        if (k.plainOk) {
            EXPECT_EQ(plain.exitCode, 0) << plain.output.toStdString();
            continue;
        }
        EXPECT_EQ(plain.exitCode, 1) << plain.output.toStdString();
        EXPECT_TRUE(plain.output.startsWith(QStringLiteral("kavrel-setup: 数据库%1不能用：").arg(shown)))
            << plain.output.toStdString();
        EXPECT_TRUE(plain.output.contains(QString::fromUtf8(k.reason))) << plain.output.toStdString();
        EXPECT_FALSE(plain.kept.contains(QLatin1String(c.database))) << plain.output.toStdString();
    }
}

// A password change names each file once, with what was done to it; with --force the
// databases it makes again are written (under the new password), not re-keyed first.
TEST(SetupProgram, APasswordChangeNamesEachFileOnceWithWhatWasDone)
{
    const std::map<std::string, std::string> change = {
        {"ini/GJ1.ini", "new password"}, {"ini/GJ2.ini", "new password"},  {"GJData.Bak", "new password"},
        {"BXLData.Bak", "new password"}, {"Data/GJData.dat", "new password"}, {"settings.ini", "written"},
        {"ini/Tai.ini", "kept"},         {"bench.ini", "kept"},            {"pz1.sys", "kept"},
        {"pz2.sys", "kept"},
    };
    const std::map<std::string, std::string> forced = {
        {"ini/GJ1.ini", "written"}, {"ini/GJ2.ini", "written"},  {"GJData.Bak", "written"},
        {"BXLData.Bak", "written"}, {"Data/GJData.dat", "new password"}, {"settings.ini", "written"},
        {"ini/Tai.ini", "written"}, {"bench.ini", "written"},    {"pz1.sys", "written"},
        {"pz2.sys", "written"},
    };
    const std::pair<QStringList, const std::map<std::string, std::string>*> runs[] = {
        {{QStringLiteral("--database-password")}, &change},
        {{QStringLiteral("--force"), QStringLiteral("--database-password")}, &forced},
    };
    for (const auto& [options, expected] : runs) {
        SCOPED_TRACE(options.join(' ').toStdString());
        testsupport::TempHome home;
        const QString folder = home.file(QStringLiteral("install"));
        ASSERT_EQ(runSetup(folder).exitCode, 0);
        ASSERT_TRUE(QFile::copy(QDir(folder).filePath(QStringLiteral("GJData.Bak")),
                                QDir(folder).filePath(QStringLiteral("Data/GJData.dat"))));

        const SetupRun run = runSetup(folder, options, "seawallbeacon2718\n");
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        std::map<std::string, std::string> told;  // file -> what each line said of it
        static const QRegularExpression line(QStringLiteral("^([^:]+): +(.*)$"), QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(run.output); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            std::string& said = told[QDir(folder).relativeFilePath(m.captured(2)).toStdString()];
            said += (said.empty() ? "" : ", ") + m.captured(1).toStdString();
        }
        EXPECT_EQ(told, *expected) << run.output.toStdString();
    }
}

// --unit-numbers changes the numbers of an ini/Tai.ini that holds others only with
// --force (which makes the parameter databases again too): without it the run is refused
// and changes nothing, rather than saying it kept the file.
TEST(SetupProgram, OtherUnitNumbersAreWrittenOnlyWithForce)
{
    UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_SETUP_PROGRAM));
    testsupport::TempHome home;
    const QString folder = home.file(QStringLiteral("install"));
    ASSERT_EQ(runSetup(folder).exitCode, 0);
    ASSERT_TRUE(unprivileged::giveAway(home.path()));
    const QString tai = QDir(folder).filePath(QStringLiteral("ini/Tai.ini"));
    const auto before = testsupport::treeOf(home.path());

    const SetupRun refused = runSetup(folder, {QStringLiteral("--unit-numbers"), QStringLiteral("5,6")}, {}, true);
    EXPECT_EQ(refused.exitCode, 1) << refused.output.toStdString();
    EXPECT_TRUE(refused.output.contains(QDir::toNativeSeparators(tai)) && refused.output.contains(QStringLiteral("--force")))
        << refused.output.toStdString();
    EXPECT_TRUE(pathkinds::sameTree(before, testsupport::treeOf(home.path())));
    EXPECT_EQ(testsupport::readBytes(tai), (std::vector<std::uint8_t>{'1', '\r', '\n', '2', '\r', '\n'}));

    const SetupRun same = runSetup(folder, {QStringLiteral("--unit-numbers"), QStringLiteral("1,2")}, {}, true);
    EXPECT_EQ(same.exitCode, 0) << same.output.toStdString();
    const SetupRun forced =
        runSetup(folder, {QStringLiteral("--unit-numbers"), QStringLiteral("5,6"), QStringLiteral("--force")}, {}, true);
    EXPECT_EQ(forced.exitCode, 0) << forced.output.toStdString();
    EXPECT_EQ(testsupport::readBytes(tai), (std::vector<std::uint8_t>{'5', '\r', '\n', '6', '\r', '\n'}));

    const SetupRun help = runSetup(folder, {QStringLiteral("--help")});
    EXPECT_TRUE(help.output.contains(QStringLiteral("holds other numbers is changed only with --force"))) << help.output.toStdString();
}

// Every path a plain run lists is judged: what is no regular file at bench.ini, the unit
// configuration records or ini/Tai.ini is named with its kind, and nothing changes.
TEST(SetupProgram, EveryPathAPlainRunListsIsJudged)
{
    UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_SETUP_PROGRAM));
    testsupport::TempHome home;
    const QString pristine = home.file(QStringLiteral("pristine"));
    ASSERT_EQ(runSetup(pristine).exitCode, 0);
    const std::pair<testsupport::NonRegular, const char*> kinds[] = {
        {testsupport::NonRegular::Socket, "套接字"},
        {testsupport::NonRegular::Fifo, "命名管道"},
        {testsupport::NonRegular::Directory, "文件夹"},
    };
    int n = 0;
    for (const char* file : {"bench.ini", "pz1.sys", "pz2.sys", "ini/Tai.ini"}) {
        for (const auto& [kind, name] : kinds) {
            SCOPED_TRACE(std::string(testsupport::nonRegularName(kind)) + " at " + file);
            const QString folder = pathkinds::copyOf(pristine, home.file(QStringLiteral("case%1").arg(++n)));
            ASSERT_FALSE(folder.isEmpty());
            const QString path = QDir(folder).filePath(QLatin1String(file));
            ASSERT_TRUE(QFile::remove(path));
            testsupport::makeNonRegular(path, kind);
            ASSERT_TRUE(unprivileged::giveAway(home.path()));
            const auto before = testsupport::treeOf(folder);
            const SetupRun plain = runSetup(folder, {}, {}, true);
            EXPECT_EQ(plain.exitCode, 1) << plain.output.toStdString();
            EXPECT_TRUE(plain.output.contains(QStringLiteral("文件%1不能用：它是%2，不是普通文件")
                                                  .arg(QDir::toNativeSeparators(path), QString::fromUtf8(name))))
                << plain.output.toStdString();
            EXPECT_TRUE(pathkinds::sameTree(before, testsupport::treeOf(folder)));
        }
    }
}

// The folder lock is opened by its own open: a socket under its name is named as the
// readers name it.
TEST(SetupProgram, ASocketAtTheFolderLockIsNamedAsNoRegularFile)
{
    testsupport::TempHome home;
    const QString folder = home.file(QStringLiteral("install"));
    ASSERT_EQ(runSetup(folder).exitCode, 0);
    const QString lock = QDir(folder).filePath(QStringLiteral("folder.lock"));
    QFile::remove(lock);
    testsupport::makeNonRegular(lock, testsupport::NonRegular::Socket);
    const SetupRun change = runSetup(folder, {QStringLiteral("--database-password")}, "seawallbeacon2718\n");
    EXPECT_EQ(change.exitCode, 1);
    EXPECT_TRUE(change.output.contains(QStringLiteral("数据库密码没有改：文件夹锁%1打不开：不是普通文件\n")
                                           .arg(QDir::toNativeSeparators(lock))))
        << change.output.toStdString();
}

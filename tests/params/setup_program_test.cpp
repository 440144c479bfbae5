// kavrel-setup as the operator runs it: the files it says it wrote are every file it
// wrote, with the modes the README gives them.
#include "tests/params/pathkinds.h"
#include "tests/params/setuprun.h"
#include "tests/support/killedpasswordchange.h"
#include "tests/support/testsupport.h"
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// kavrel-setup run as the user on a terminal of its own: each time the screen shows the
// prompt of the next step, that step's keys are typed. Its exit status (-1: it did not
// end) and what the screen showed.
std::pair<int, QString> runOnTerminal(const QString& folder, const QStringList& options,
                                      const std::vector<std::pair<QByteArray, QByteArray>>& steps)
{
    static const unprivileged::ReachableCopy reachable(QStringLiteral(KAVREL_SETUP_PROGRAM));
    const QByteArray setpriv = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("setpriv")));
    std::vector<QByteArray> arguments{setpriv};
    for (const QString& a : unprivileged::command(reachable.program(), QStringList{QStringLiteral("--home"), folder} + options))
        arguments.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return {-1, QStringLiteral("no terminal")};
    if (child == 0) {
        ::execv(setpriv.constData(), argv.data());
        ::_exit(127);
    }
    QByteArray screen;
    qsizetype seen = 0;  // where the next prompt is looked for
    std::size_t step = 0;
    for (;;) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 120000) != 1)
            break;
        char bytes[4096];
        const ssize_t n = ::read(terminal, bytes, sizeof bytes);
        if (n <= 0)
            break;  // the program's side is closed
        screen.append(bytes, n);
        if (step < steps.size() && screen.indexOf(steps[step].first, seen) >= 0) {
            seen = screen.size();
            (void)!::write(terminal, steps[step].second.constData(), static_cast<std::size_t>(steps[step].second.size()));
            ++step;
        }
    }
    ::close(terminal);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {-1, QString::fromLocal8Bit(screen)};
    return {WEXITSTATUS(status), QString::fromLocal8Bit(screen)};
}

const QString kLineOrder =
    QStringLiteral("次序是--current-database-password、--database-password、--service-code、--expert-code");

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
        EXPECT_TRUE(change.output.contains(k.asLink ? QStringLiteral("数据库文件本身")
                                                    : QStringLiteral("它是%1，不是普通文件").arg(QString::fromUtf8(k.what))))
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
        if (k.what) {
            EXPECT_TRUE(plain.output.contains(QStringLiteral("它是%1，").arg(QString::fromUtf8(k.what))))
                << plain.output.toStdString();
        }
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
        EXPECT_EQ(setuprun::toldOfEachFile(run, folder), *expected) << run.output.toStdString();
    }
}

// A run that puts right a password change killed midway names each file once, with what
// was done to it last: a database put back and left alone is put back (not kept as well),
// one put back and then made again is written, one put back and then given the new password
// has it; the change's kept old files and leftovers are each removed once.
TEST(SetupProgram, ARunAfterAKilledPasswordChangeNamesEachFileOnceWithWhatWasDone)
{
    UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_SETUP_PROGRAM));
    const QString killedNew = QStringLiteral("seawallbeacon2718");  // what the killed change was setting
    const QString asked = QStringLiteral("harbourmole1618");        // a new password the run is asked for
    const QStringList made = {QStringLiteral("ini/GJ1.ini"), QStringLiteral("ini/GJ2.ini"), QStringLiteral("GJData.Bak"),
                              QStringLiteral("BXLData.Bak")};  // the databases kavrel-setup makes
    struct Case {
        const char* name;
        params::RekeyStep killedAt;
        const char* atFile;  // the file the change was killed at
        QStringList options;
        QByteArray input;
        bool settingsOpen;     // settings.ini left readable by others
        const char* settings;  // what is told of settings.ini
        const char* others;    // of ini/Tai.ini, bench.ini, pz1.sys, pz2.sys
    };
    const QStringList force{QStringLiteral("--force")};
    const QStringList password{QStringLiteral("--database-password")};
    const Case cases[] = {
        {"every database swapped", params::RekeyStep::Settings, "settings.ini", {}, {}, false, "kept", "kept"},
        {"every database swapped, --force", params::RekeyStep::Settings, "settings.ini", force, {}, false, "written",
         "written"},
        {"every database swapped, a new password", params::RekeyStep::Settings, "settings.ini", password,
         asked.toUtf8() + '\n', false, "written", "kept"},
        {"every database swapped, --force and a new password", params::RekeyStep::Settings, "settings.ini",
         force + password, asked.toUtf8() + '\n', false, "written", "written"},
        {"every database swapped, a service code", params::RekeyStep::Settings, "settings.ini",
         {QStringLiteral("--service-code")}, "ABCDE\n", false, "written", "kept"},
        {"every database swapped, settings.ini open to others", params::RekeyStep::Settings, "settings.ini", {}, {},
         true, "mode set back to 0600", "kept"},
        {"three databases swapped", params::RekeyStep::Swap, "ini/SendGJ2.ini", {}, {}, false, "kept", "kept"},
        {"settings.ini written, the old files still kept", params::RekeyStep::DropOld, "settings.ini", {}, {}, false,
         "kept", "kept"},
    };
    testsupport::TempHome first;
    ASSERT_TRUE(unprivileged::giveAway(first.path()));
    const QString pristine =
        setuprun::makeKeyedInstallation(first.file(QStringLiteral("box")), params::defaultDatabasePassword());
    ASSERT_FALSE(pristine.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome home;
        const QString folder = pathkinds::copyOf(pristine, home.file(QStringLiteral("install")));
        ASSERT_FALSE(folder.isEmpty());
        const QDir root(folder);
        ASSERT_NO_FATAL_FAILURE(
            testsupport::killPasswordChangeAt(folder, killedNew, c.killedAt, root.filePath(QLatin1String(c.atFile))));
        const QString settings = root.filePath(QStringLiteral("settings.ini"));
        ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), c.settingsOpen ? 0644 : 0600), 0);

        // Until settings.ini holds the killed change's password its kept old files are put
        // back over their databases; after, they are removed, each a leftover, as are the
        // change's keyed copies and the settings.ini it had prepared.
        const bool putsBack = c.killedAt != params::RekeyStep::DropOld;
        const bool forced = c.options.contains(force.front());
        const bool rekeyed = c.options.contains(password.front());
        std::map<std::string, std::string> expected;
        for (const QString& leftover : testsupport::passwordChangeLeftovers(folder))
            expected[root.relativeFilePath(leftover).toStdString()] = "removed leftover";
        for (const char* database : pathkinds::kDatabasePaths) {
            const QFileInfo file(root.filePath(QLatin1String(database)));
            const QStringList kept = file.dir().entryList({QLatin1Char('.') + file.fileName() + QStringLiteral(".*.old")},
                                                          QDir::Files | QDir::Hidden);
            if (!putsBack)
                for (const QString& old : kept)
                    expected[root.relativeFilePath(file.dir().filePath(old)).toStdString()] = "removed leftover";
            const bool makes = made.contains(QLatin1String(database));
            const char* said = forced && makes                 ? "written"
                               : rekeyed                        ? "new password"
                               : putsBack && !kept.isEmpty()    ? "put back (a password change was cut short)"
                               : makes                          ? "kept"
                                                                : nullptr;  // a database it does not make
            if (said)
                expected[database] = said;
        }
        ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const auto& told) {
            return told.second == "removed leftover";
        }));
        expected["settings.ini"] = c.settings;
        for (const char* other : {"ini/Tai.ini", "bench.ini", "pz1.sys", "pz2.sys"})
            expected[other] = c.others;
        ASSERT_TRUE(unprivileged::giveAway(home.path()));

        const SetupRun run = runSetup(folder, c.options, c.input, true);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_EQ(setuprun::toldOfEachFile(run, folder), expected) << run.output.toStdString();
        EXPECT_EQ(testsupport::passwordChangeLeftovers(folder), QStringList());
        EXPECT_TRUE(setuprun::everyDatabaseOpensWith(folder, rekeyed    ? asked
                                                             : putsBack ? params::defaultDatabasePassword()
                                                                        : killedNew));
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

// A secret option whose line the input lacks ends the run with status 1, changing nothing,
// and names the option and the order in which the lines are read: from standard input, and
// on a terminal whose input ends at a prompt (Ctrl-D), at a first entry or its second.
TEST(SetupProgram, ASecretWhoseLineIsMissingIsNamedWithTheOrderOfTheLines)
{
    UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_SETUP_PROGRAM));
    const QByteArray end(1, '\x04');
    const struct {
        QStringList options;
        QByteArray input;                                     // standard input, unless typed on a terminal
        std::vector<std::pair<QByteArray, QByteArray>> typed;  // on a terminal: prompt, keys
        const char* missing;
    } cases[] = {
        {{QStringLiteral("--current-database-password")}, {}, {}, "--current-database-password"},
        {{QStringLiteral("--database-password")}, {}, {}, "--database-password"},
        {{QStringLiteral("--service-code")}, {}, {}, "--service-code"},
        {{QStringLiteral("--expert-code")}, {}, {}, "--expert-code"},
        // The lines in their order, whatever the order of the options.
        {{QStringLiteral("--service-code"), QStringLiteral("--database-password"), QStringLiteral("--current-database-password")},
         "lighthousekey907864\nseawallbeacon2718\n",
         {},
         "--service-code"},
        {{QStringLiteral("--expert-code"), QStringLiteral("--service-code")}, "ABCDE\n", {}, "--expert-code"},
        {{QStringLiteral("--service-code")}, {}, {{"New service code: ", end}}, "--service-code"},
        {{QStringLiteral("--service-code")},
         {},
         {{"New service code: ", "ABCDE\n"}, {"New service code (again): ", end}},
         "--service-code"},
        {{QStringLiteral("--database-password"), QStringLiteral("--current-database-password")},
         {},
         {{"Current database password: ", end}},
         "--current-database-password"},
    };
    testsupport::TempHome home;
    const QString folder = home.file(QStringLiteral("install"));
    ASSERT_EQ(runSetup(folder).exitCode, 0);
    ASSERT_TRUE(unprivileged::giveAway(home.path()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString() + (c.typed.empty() ? "" : " on a terminal"));
        const auto before = testsupport::treeOf(home.path());
        std::pair<int, QString> run;
        if (c.typed.empty()) {
            const SetupRun piped = runSetup(folder, c.options, c.input, true);
            run = {piped.exitCode, piped.output};
        } else {
            run = runOnTerminal(folder, c.options, c.typed);
        }
        const auto& [exitCode, output] = run;
        EXPECT_EQ(exitCode, 1) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("没有读到%1的值").arg(QLatin1String(c.missing)))
                    && output.contains(kLineOrder))
            << output.toStdString();
        EXPECT_EQ(testsupport::treeOf(home.path()), before);
    }
}

// The main window around the poll loop: one instance per program folder, the folder
// made at load, the bench's units brought online and polled through the window's own
// link controls with the program's own console pieces, the tool bar's local commands,
// and the close that goes through the poll loop.
#include "bench/benchset.h"
#include "console/commandcode.h"
#include "console/kavrelparts.h"
#include "console/mainform.h"
#include "params/database.h"
#include "params/installsetup.h"
#include "platform/folderlock.h"
#include "platform/installation.h"
#include "platform/safefile.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/console/consoleprogram.h"
#include "tests/console/loopfixture.h"
#include "tests/params/pathkinds.h"
#include "tests/support/killedpasswordchange.h"
#include "tests/support/testsupport.h"
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QSysInfo>

#include <limits>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::TempHome;

namespace {

// The program's end is replaced by a counter, so a test can see whether, and how often, the window
// asked for it while the test process runs on.
struct Window : consoletest::ConsoleProgram {
    int ended = 0;
    Window() { form.endProgram = [this] { ++ended; }; }
    // Loads the window and runs the loop until probing is over.
    void loadAndProbe()
    {
        ASSERT_TRUE(form.load());
        console::PollLoop& loop = form.loop();
        // Both flags have to clear before the units count as probed. The bound of 20000 steps
        // turns a loop that never finishes into a failed assertion instead of a hanging test.
        for (int i = 0; i < 20000 && (loop.Probing || loop.Reinit_Requested); ++i)
            step(1);
        ASSERT_FALSE(loop.Probing);
    }
};

} // namespace

// The first window holds the folder's lock for as long as it lives. The second must fail in load()
// with a single message, never start its timer and leave the configuration record as it was.
TEST(MainFormInstance, ASecondInstanceInTheSameProgramFolderEndsAfterItsMessage)
{
    TempHome home;
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    const auto pz1 = testsupport::readBytes(home.file("pz1.sys"));
    Window first;
    ASSERT_TRUE(first.form.load());
    first.step(30);

    Window second;
    EXPECT_FALSE(second.form.load());
    ASSERT_EQ(second.prompter.records().size(), 1u);
    EXPECT_EQ(second.prompter.lastMessage()->text, QStringLiteral("全自动Kavrel已经启动"));
    EXPECT_EQ(second.prompter.lastMessage()->title, QStringLiteral("提示"));
    EXPECT_EQ(second.prompter.lastMessage()->icon, platform::BoxIcon::Information);
    // A window whose load failed has no running loop to end the program through, so close() is
    // accepted directly. A loaded window refuses close() and lets the loop finish, which is why
    // the end counter stays at 0 here.
    EXPECT_TRUE(second.form.close()) << "the second instance closes at once";
    second.step(30);
    EXPECT_EQ(second.ended, 0);
    EXPECT_FALSE(second.form.loop().TimerRun().isStarted());
    EXPECT_EQ(testsupport::readBytes(home.file("pz1.sys")), pz1);
    EXPECT_TRUE(first.form.loop().TimerRun().isRunning()) << "the first instance runs on";

    {
        // This nested home makes another folder the program folder until the block ends, while the
        // first window still holds its own lock.
        TempHome other;
        Window elsewhere;
        EXPECT_TRUE(elsewhere.form.load()) << "the lock is per program folder";
    }
}

TEST(MainFormInstance, TheLockIsFreeAgainOnceTheFirstInstanceIsGone)
{
    TempHome home;
    {
        // The inner block destroys the window, and its lock goes with it. Without that, the call
        // below would find the folder held by this very process.
        Window first;
        ASSERT_TRUE(first.form.load());
    }
    EXPECT_TRUE(console::lockProgramFolder());
}

TEST(MainFormInstance, ALockLeftByAProgramThatDiedDoesNotBlockTheNextStart)
{
    TempHome home;
    QFile stale(home.file("kavrel.lock"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // QLockFile keeps the process id, the program name and the host name on separate lines. The
    // largest int is used as an id that no running process has, and the host must be this one,
    // because a process on another host cannot be checked and its lock would not count as stale.
    stale.write(QByteArray::number(std::numeric_limits<int>::max()) + "\nkavrel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    EXPECT_TRUE(console::lockProgramFolder());
}

// Each row makes load() fail and looks for one piece of text in the box. The two "missing" rows
// expect the same box and check different parts of it: the reason and the way out.
TEST(MainFormStartUp, AMissingReadOnlyOrFullFolderIsToldApartFromAHeldLock)
{
    struct Case {
        const char* name;
        platform::WriteFault fault;  // None: the folder is fine
        bool missing;
        bool held;
        QString text;
    };
    const Case cases[] = {
        {"missing", platform::WriteFault::None, true, false, QStringLiteral("不存在")},
        {"missing, the way out", platform::WriteFault::None, true, false,
         QStringLiteral("在程序所在的文件夹以外建立安装（例如~/kavrel）：\nkavrel-setup --home <文件夹>\n"
                        "再以KAVREL_HOME=<文件夹>启动")},
        {"read-only", platform::WriteFault::ReadOnly, false, false, QStringLiteral("Read-only file system")},
        {"full", platform::WriteFault::DiskFull, false, false, QStringLiteral("No space left on device")},
        {"held", platform::WriteFault::None, false, true, QStringLiteral("全自动Kavrel已经启动")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString folder = c.missing ? home.file("gone") : home.path();
        qputenv("KAVREL_HOME", QFile::encodeName(folder));  // TempHome puts the old value back
        // In the "held" row this lock is taken before the window exists and lives to the end of
        // the round, so both the load and the later takeProgramFolder() meet it.
        std::unique_ptr<QLockFile> other = c.held ? console::lockProgramFolder() : nullptr;
        const platform::WriteFaultScope fault(c.fault);
        Window w;
        EXPECT_FALSE(w.form.load());
        // A failed load also asks the loop to exit, so that the program does not stay up without a
        // folder.
        EXPECT_TRUE(w.form.loop().Exit_Requested);
        ASSERT_EQ(w.prompter.records().size(), 1u);
        const platform::MessageBoxSpec& box = *w.prompter.lastMessage();
        EXPECT_TRUE(box.text.contains(c.text)) << box.text.toStdString();
        EXPECT_EQ(box.title, QStringLiteral("提示"));
        if (c.held) {
            EXPECT_EQ(box.icon, platform::BoxIcon::Information);
        } else {
            EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(folder))) << "names the folder";
            EXPECT_EQ(box.icon, platform::BoxIcon::Critical);
            EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("kavrel.lock"))) << "no lock is kept";
        }
        if (!c.missing) {
            // The exact listing shows that a failed start leaves nothing behind, hidden files
            // included. Only the lock of the other holder may be there.
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                      c.held ? QStringList{"kavrel.lock"} : QStringList{});
        }
        // The program's own start tells the two apart for its exit code.
        platform::FakePrompter again;
        // Starts as the opposite of the expected result, so the check below passes only if the
        // call really sets it.
        bool folderProblem = c.held;
        EXPECT_FALSE(console::takeProgramFolder(again, &folderProblem));
        EXPECT_EQ(folderProblem, !c.held);
    }
}

// The name of a temporary file carries the id of the process that writes it. Clearing up goes by
// that id: the file of a process that is gone is removed, and the one named for this test process
// is kept, since its writer may still be busy.
TEST(MainFormStartUp, TemporariesOfDeadWritersAreRemovedOnceTheFolderIsLocked)
{
    TempHome home;
    const qint64 deadPid = testsupport::goneProcessId();
    // The dead file lies in the ini subfolder and the live one beside pz1.sys, so the clearing has
    // to reach below the program folder.
    ASSERT_TRUE(QDir().mkpath(home.file("ini")));
    const QString dead = home.file(QStringLiteral("ini/.GJ1.ini.kavrel-%1.tmp").arg(deadPid));
    const QString live = platform::temporaryPathFor(home.file("pz1.sys"));
    for (const QString& path : {dead, live})
        testsupport::writeBytes(path, {1, 2, 3});
    Window w;
    ASSERT_TRUE(w.form.load());
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(live)) << "this process is alive";
}

// A new installation in `home` whose password change was killed at `step` of `file`.
static void installThenKillPasswordChange(const TempHome& home, params::RekeyStep step, const char* file)
{
    // The kill needs a complete installation to work on. An ASSERT that fails in here leaves only
    // this helper, not the test that called it.
    params::SetupRequest request;
    request.folder = home.path();
    request.codeIterations = 1000;
    {
        params::SetupResult made;  // its hold of the folder goes with it, as at kavrel-setup's end
        QString error;
        ASSERT_TRUE(params::makeInstallation(request, made, error)) << error.toStdString();
    }
    testsupport::killPasswordChangeAt(home.path(), QStringLiteral("seawallbeacon2718"), step, home.file(file));
}

// The kill comes when the databases already have the new password and settings.ini does not. A
// start can put the kept old files back if the password in the settings, or the default when there
// is none, opens them. With an unrelated password it cannot judge them and has to refuse.
TEST(MainFormStartUp, APasswordChangeKilledMidwayIsPutRightBeforeTheFolderIsLocked)
{
    struct Case {
        // settings.ini edited to hold it after the kill ("": its password removed); null: left as it was
        const char* heldPassword;
        bool refused;
    };
    // Without a password in settings.ini the installation is judged as a whole with the
    // default one, which every kept file opens with.
    const Case cases[] = {{nullptr, false}, {"tidegauge3141", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heldPassword ? c.heldPassword : "as left");
        TempHome home;
        installThenKillPasswordChange(home, params::RekeyStep::Settings, "settings.ini");
        QString error;
        const QString database = home.file("ini/GJ1.ini");
        // Null leaves the file alone, an empty string removes the key and other text replaces the
        // value. The unnamed QSettings object is destroyed at the end of its statement and writes
        // the change out then, so readSettings() below sees it.
        if (c.heldPassword && *c.heldPassword)
            QSettings(home.file("settings.ini"), QSettings::IniFormat).setValue("Database/Password", c.heldPassword);
        else if (c.heldPassword)
            QSettings(home.file("settings.ini"), QSettings::IniFormat).remove("Database/Password");
        const QString settingsPassword = platform::readSettings().databasePassword;
        // Worked out before the start and used again after it. The database must fail to open with
        // this password now and open with it later, which proves that the old file came back and
        // not that the password was changed to fit.
        const QString held = settingsPassword.isEmpty() ? params::defaultDatabasePassword() : settingsPassword;
        params::Database db;
        EXPECT_FALSE(params::OpenJetDatabase(db, database, held, error)) << "the kill left the fault";
        // The kept files begin with a dot, so they are listed only with QDir::Hidden.
        const QStringList keptBefore = QDir(home.file("ini")).entryList({".*.old"}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(keptBefore.size(), 2) << "GJ1.ini and GJ2.ini";
        // Taken after the edits to settings.ini, so that a difference found later can come only
        // from the start itself.
        const auto before = testsupport::snapshotOf(home.path());

        // As Kavrel's start runs it.
        Window w;
        console::FolderStart start = console::startInProgramFolder(w.prompter);
        EXPECT_TRUE(w.prompter.records().empty()) << "a refusal's one box is shown by the program";
        const QStringList keptAfter = QDir(home.file("ini")).entryList({".*.old"}, QDir::Files | QDir::Hidden);
        if (c.refused) {
            // No lock and no other Kavrel is the third outcome: the start is refused, and the
            // reason is in the refusal text.
            EXPECT_FALSE(start.lock);
            EXPECT_FALSE(start.anotherKavrel);
            EXPECT_TRUE(start.refusal.contains(QDir::toNativeSeparators(database))) << start.refusal.toStdString();
            // The refusal names the database but must not show the password that was tried. The
            // pointer is not null here, since the one refused row sets it.
            EXPECT_FALSE(start.refusal.contains(QLatin1String(c.heldPassword)));
            EXPECT_EQ(keptAfter, keptBefore) << "nothing is lost";
            EXPECT_TRUE(pathkinds::sameTree(before, testsupport::snapshotOf(home.path()))) << "nothing made or changed";
        } else {
            ASSERT_TRUE(start.lock) << start.refusal.toStdString();
            // The lock moves from the start into the window, so the folder stays held without a
            // gap and load() need not take it a second time.
            EXPECT_TRUE(w.form.load(std::move(start.lock)));
            EXPECT_TRUE(w.prompter.records().empty());
            EXPECT_TRUE(params::OpenJetDatabase(db, database, held, error)) << error.toStdString();
            EXPECT_EQ(keptAfter, QStringList());
        }
    }
}

TEST(MainFormStartUp, TheKeyedCopiesAndNewSettingsOfAKilledPasswordChangeAreRemoved)
{
    TempHome home;
    // Killed with GJ1.ini swapped and GJ2.ini's copy not yet in place.
    installThenKillPasswordChange(home, params::RekeyStep::KeepOld, "ini/GJ2.ini");
    QString error;
    const QStringList left = testsupport::passwordChangeLeftovers(home.path());
    // These two checks make sure that the kill left something to clear: one keyed copy of GJ2.ini
    // and one new settings file. Without them the empty list expected after the start would prove
    // nothing.
    ASSERT_EQ(left.filter(QStringLiteral("/ini/.GJ2.ini.keying-")).size(), 1) << left.join(' ').toStdString();
    ASSERT_EQ(left.filter(QStringLiteral("/.settings.ini.")).size(), 1) << left.join(' ').toStdString();

    Window w;
    console::FolderStart start = console::startInProgramFolder(w.prompter);
    ASSERT_TRUE(start.lock) << start.refusal.toStdString();
    EXPECT_TRUE(w.prompter.records().empty());
    EXPECT_EQ(testsupport::passwordChangeLeftovers(home.path()), QStringList());
    params::Database db;
    // Clearing must not cost the real database: GJ2.ini, whose copy was thrown away, still has to
    // open.
    EXPECT_TRUE(params::OpenJetDatabase(db, home.file("ini/GJ2.ini"), error)) << error.toStdString();
}

// Kavrel's start decides whether it may go on before it makes or changes anything in the
// folder: a live Kavrel first, then the installation, then a killed password change.
// Only a start that goes on locks the folder (taking over a lock that a dead one left).
TEST(MainFormStartUp, AStartThatCannotGoOnMakesAndChangesNothing)
{
    enum class Folder { Empty, Missing, Installed, KilledChange };
    // These match what the start returns: Goes has a lock, AnotherKavrel sets its flag, and
    // Refused has neither but gives a text.
    enum class Ends { Goes, AnotherKavrel, Refused };
    struct Case {
        const char* name;
        Folder folder;
        bool staleLock;    // a kavrel.lock left by a Kavrel that died
        bool liveKavrel;   // a Kavrel holds the folder
        bool otherHolder;  // another program holds folder.lock (shared)
        const char* settingsPassword;  // KilledChange: settings.ini made to hold it; null: as left
        Ends ends;
        QString named;     // what the refusal names
    };
    const QString wayOut = QStringLiteral("kavrel-setup --home <文件夹>");
    // The refusal names the process that holds the folder. The holder is taken in this test, so
    // the expected id is the test's own.
    const QString self = QStringLiteral("（进程%1）").arg(QCoreApplication::applicationPid());
    const Case cases[] = {
        {"empty folder", Folder::Empty, false, false, false, nullptr, Ends::Refused, wayOut},
        {"empty folder, a stale lock", Folder::Empty, true, false, false, nullptr, Ends::Refused, wayOut},
        {"empty folder, a live Kavrel", Folder::Empty, false, true, false, nullptr, Ends::AnotherKavrel, {}},
        {"missing folder", Folder::Missing, false, false, false, nullptr, Ends::Refused, QStringLiteral("不存在")},
        {"installed, a live Kavrel", Folder::Installed, false, true, false, nullptr, Ends::AnotherKavrel, {}},
        {"installed, a stale lock", Folder::Installed, true, false, false, nullptr, Ends::Goes, {}},
        {"killed change, unjudged", Folder::KilledChange, false, false, false, "tidegauge3141", Ends::Refused,
         QStringLiteral("--current-database-password")},
        {"killed change, unjudged, a stale lock", Folder::KilledChange, true, false, false, "tidegauge3141",
         Ends::Refused, QStringLiteral("--current-database-password")},
        {"killed change, a live Kavrel", Folder::KilledChange, false, true, false, "tidegauge3141",
         Ends::AnotherKavrel, {}},
        {"killed change, the folder held", Folder::KilledChange, false, false, true, nullptr, Ends::Refused, self},
        {"killed change, the folder held, the way out", Folder::KilledChange, false, false, true, nullptr,
         Ends::Refused, QStringLiteral("结束后再启动")},
        {"killed change, judged", Folder::KilledChange, false, false, false, nullptr, Ends::Goes, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        // For a missing folder the snapshots below are still taken of its parent, so a start that
        // created "gone" would be noticed.
        const QString folder = c.folder == Folder::Missing ? home.file("gone") : home.path();
        qputenv("KAVREL_HOME", QFile::encodeName(folder));  // TempHome puts the old value back
        if (c.folder == Folder::Installed) {
            params::SetupRequest request;
            request.folder = home.path();
            request.codeIterations = 1000;
            params::SetupResult made;
            QString error;
            ASSERT_TRUE(params::makeInstallation(request, made, error)) << error.toStdString();
        }
        if (c.folder == Folder::KilledChange) {
            // Killed at the swap of GJ2.ini, so the installation is left half changed. Whether the
            // start can put it right depends on the password written to settings.ini next.
            installThenKillPasswordChange(home, params::RekeyStep::Swap, "ini/GJ2.ini");
            if (c.settingsPassword)
                QSettings(home.file("settings.ini"), QSettings::IniFormat).setValue("Database/Password", c.settingsPassword);
        }
        // The stale lock is written before the snapshot, so a refused start has to leave even this
        // file as it was. Only a start that goes on may take it over.
        if (c.staleLock)
            testsupport::writeBytes(home.file("kavrel.lock"), {'9', '\n'});
        std::unique_ptr<QLockFile> live = c.liveKavrel ? console::lockProgramFolder() : nullptr;
        // Compares both ways, so a lock that could not be taken stops the test here and does not
        // quietly turn the row into a different case.
        ASSERT_EQ(live != nullptr, c.liveKavrel);
        QString why;
        // Taken before the snapshot, like the live lock above, so that files made by the holders
        // are not counted as changes made by the start.
        const auto holder =
            c.otherHolder ? platform::FolderLock::take(folder, platform::FolderLock::Kind::Shared, why) : nullptr;
        ASSERT_EQ(holder != nullptr, c.otherHolder) << why.toStdString();
        const auto before = testsupport::snapshotOf(home.path());

        platform::FakePrompter prompter;
        console::FolderStart start = console::startInProgramFolder(prompter);
        EXPECT_TRUE(prompter.records().empty());
        EXPECT_EQ(start.anotherKavrel, c.ends == Ends::AnotherKavrel);
        EXPECT_EQ(start.lock != nullptr, c.ends == Ends::Goes) << start.refusal.toStdString();
        if (c.ends == Ends::Refused) {
            EXPECT_TRUE(start.refusal.contains(c.named)) << start.refusal.toStdString();
        }
        // A start that goes on makes its lock and may put files right, so the comparison is only
        // for the other two outcomes.
        if (c.ends != Ends::Goes) {
            EXPECT_TRUE(pathkinds::sameTree(before, testsupport::snapshotOf(home.path())));
        }
    }
}

// Besides the box, each regular settings file must end with mode 0600. The "good" row expects no
// box although its file was wide open, so setting the mode back is done without telling the
// operator.
TEST(MainFormStartUp, SettingsProblemsAreToldAtStartAndAWideFileIsSetBack)
{
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file; "": a folder in its place
        QString text;         // empty: no box
    };
    const Case cases[] = {
        {"missing", nullptr, QStringLiteral("不存在")},
        {"missing, the way out", nullptr,
         QStringLiteral("在程序所在的文件夹以外建立安装（例如~/kavrel）：\nkavrel-setup --home <文件夹>\n"
                        "再以KAVREL_HOME=<文件夹>启动")},
        {"a folder", "", QStringLiteral("无法读取：它是文件夹，不是普通文件")},
        {"no password", "[Link]\nChip=bench\n", QStringLiteral("没有数据库密码")},
        {"no password, the way out", "[Link]\nChip=bench\n", QStringLiteral("kavrel-setup --current-database-password")},
        {"good", "[Database]\nPassword=lighthouse\n", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString path = home.file("settings.ini");
        // The content pointer has three meanings: an empty string makes a folder named
        // settings.ini, other text makes a file, and null makes nothing.
        if (c.content && !*c.content) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else if (c.content) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
            f.close();
            // Sets the wide mode explicitly, because the mode of a newly created file depends on
            // the umask and might already be narrow.
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        }
        platform::FakePrompter prompter;
        console::checkSettingsAtStart(prompter);
        if (c.text.isEmpty()) {
            EXPECT_TRUE(prompter.records().empty());
        } else {
            ASSERT_EQ(prompter.records().size(), 1u);
            EXPECT_TRUE(prompter.lastMessage()->text.contains(c.text)) << prompter.lastMessage()->text.toStdString();
            EXPECT_TRUE(prompter.lastMessage()->text.contains(path));
        }
        if (c.content && *c.content) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "set back to owner only";
        }
    }
}

// Each kind of unreadable path is tried in place of both files. The start must answer with one box
// that names the path, what it is and the reason, and must not wait on it.
TEST(MainFormStartUp, ASettingsFileOrLockFileThatCannotBeReadIsToldAtOnce)
{
    for (const testsupport::Unreadable kind : testsupport::kUnreadableKinds) {
        for (const char* name : {"settings.ini", "kavrel.lock"}) {
            SCOPED_TRACE(std::string(testsupport::unreadableName(kind)) + " at " + name);
            TempHome home;
            const QString path = home.file(QString::fromUtf8(name));
            testsupport::makeUnreadable(path, kind);
            testsupport::PipeReleaser releaser(path);
            platform::FakePrompter prompter;
            QElapsedTimer clock;
            // Started after the path is prepared, so the time measured is that of the one call
            // below.
            clock.start();
            // Wrapped in QLatin1String to compare the characters; a plain == on the two pointers
            // would compare addresses.
            if (QLatin1String(name) == QLatin1String("settings.ini")) {
                console::checkSettingsAtStart(prompter);
            } else {
                bool folderProblem = false;
                EXPECT_FALSE(console::takeProgramFolder(prompter, &folderProblem));
                EXPECT_TRUE(folderProblem);
            }
            EXPECT_TRUE(testsupport::tookNoWait(clock, releaser));
            ASSERT_EQ(prompter.records().size(), 1u);
            const QString text = prompter.lastMessage()->text;
            // Each named with what it is.
            if (QLatin1String(name) == QLatin1String("settings.ini")) {
                EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path) + QStringLiteral("无法读取：")
                                          + testsupport::kindNamed(kind) + testsupport::unreadableReason(kind)))
                    << text.toStdString();
                // The settings box is checked only for the part it must contain. The lock file's
                // box is compared as a whole below, so that nothing about the folder can stand
                // before it.
                continue;
            }
            // Headed by the lock file: the folder itself takes files.
            EXPECT_EQ(text.toStdString(), QStringLiteral("锁文件%1不能用：%2%3")
                                              .arg(QDir::toNativeSeparators(path), testsupport::kindNamed(kind),
                                                   testsupport::unreadableReason(kind))
                                              .toStdString());
        }
    }
}

// Kavrel's start as its main makes it, run by the parent below as a user who may not read
// settings.ini: the settings box names the file and the reason.
TEST(MainFormStartUp, DISABLED_StartAsAUserWhoMayNotReadTheSettings)
{
    platform::FakePrompter prompter;
    bool folderProblem = false;
    // Held in a variable to the end of the test, so the settings are checked with the folder
    // locked. It also shows that this user may write to the folder, and that only the settings
    // file is out of reach.
    const auto lock = console::takeProgramFolder(prompter, &folderProblem);
    ASSERT_TRUE(lock);
    console::checkSettingsAtStart(prompter);
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.lastMessage()->icon, platform::BoxIcon::Exclamation);
    EXPECT_EQ(prompter.lastMessage()->text.toStdString(), unprivileged::expected().toStdString());
}

// The parent of the disabled test above, which it picks by its full name, DISABLED_ prefix
// included. If that test is renamed, the string here has to follow.
TEST(MainFormStartUp, ASettingsFileTheUserCannotReadIsToldWithItsReason)
{
    UNPRIVILEGED_OR_STOP(QCoreApplication::applicationFilePath());
    // The start makes its lock file beside settings.ini.
    unprivileged::expectSettingsBoxAsUser(QStringLiteral("MainFormStartUp.DISABLED_StartAsAUserWhoMayNotReadTheSettings"),
                                          false);
}

TEST(MainFormLoad, TheTemporaryFolderIsMadeWhenMissing)
{
    TempHome home;
    Window w;
    // The home holds no installation, yet the window loads, makes the folder and lays out a grid
    // of 9 rows and 16 columns.
    ASSERT_TRUE(w.form.load());
    EXPECT_TRUE(QFileInfo(home.file("Temporary")).isDir());
    EXPECT_EQ(w.form.windowTitle(), QStringLiteral("Kavrel"));
    EXPECT_EQ(w.form.panel(0).Show_Grid->rowCount(), 9);
    EXPECT_EQ(w.form.panel(0).Show_Grid->columnCount(), 16);
}

TEST(MainFormBench, TheWindowBringsTheBenchUnitsOnlineSwitchesUnitsAndClosesThroughTheLoop)
{
    TempHome home;
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    Window w;
    // The bench attaches its units to the window's simulated chips, so it has to be open before
    // the window loads and looks for them.
    bench::BenchSet set(w.chips);
    QString error;
    ASSERT_TRUE(set.open(&error)) << error.toStdString();
    // An ASSERT inside loadAndProbe() leaves only that function; this wrapper stops the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(w.loadAndProbe());
    console::PollLoop& loop = w.form.loop();
    EXPECT_TRUE(loop.Unit_Online[0]);
    EXPECT_TRUE(loop.Unit_Online[1]);
    // Both units are online, but only the panel of the current unit is enabled. After the switch
    // the two panels change places.
    EXPECT_TRUE(w.form.panel(0).Show_Frame->isEnabled());
    EXPECT_FALSE(w.form.panel(1).Show_Frame->isEnabled());
    EXPECT_EQ(w.form.Main_Bar().tool("StatusBar", "States2")->caption(), QStringLiteral("正常"));

    // The tool "采集器切换" makes the other unit current and moves the open chip.
    ASSERT_TRUE(w.form.Main_Bar().click("ToolBar", "change_Port"));
    w.step(10);
    EXPECT_EQ(loop.Current_Unit, 1);
    EXPECT_FALSE(w.form.panel(0).Show_Frame->isEnabled());
    EXPECT_TRUE(w.form.panel(1).Show_Frame->isEnabled());
    // Only the current unit's chip is open: unit 1's is opened once and unit 0's is closed again.
    EXPECT_EQ(w.chips.openCount(1), 1);
    EXPECT_EQ(w.chips.openCount(0), 0);

    // Starting the unit gets a reply that the console's reply handling takes: the unit is
    // polled from now on, and the operator is told.
    ASSERT_EQ(loop.Unit_Infos[1].Poll_Enabled, 0);
    loop.Set_Command(1, console::Comm_StartupCJQ, console::Empty_Data());
    // The command goes out on a later tick and its reply takes further steps, so the test steps
    // until the flag changes, at most 3000 times.
    for (int i = 0; i < 3000 && loop.Unit_Infos[1].Poll_Enabled == 0; ++i)
        w.step(1);
    EXPECT_EQ(loop.Unit_Infos[1].Poll_Enabled, 1);
    EXPECT_EQ(set.unit(1).state(), 2);
    EXPECT_EQ(w.prompter.messageTexts(), QStringList{QStringLiteral("第2台采集器已经启动")});

    // Closing the window is turned into the exit code; the loop ends the program.
    EXPECT_FALSE(w.form.close());
    w.step(30);
    EXPECT_EQ(w.ended, 1);
    EXPECT_EQ(w.chips.openCount(1), 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(home.file("pz2.sys")).constData(), &st), 0);
    // The record is written back at the exit without write permission for anyone. The mask 07777
    // also covers the special mode bits, so they must be clear.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// Unit 1 is configured but offline, unit 2 online: probing ends with unit 2 current. A
// close asked while a unit is probed ends the program once the probe is over, with the
// port closed first and the configuration records written back.
TEST(MainFormExit, ACloseAskedWhileTheUnitsAreProbedEndsTheProgramOnceProbingIsOver)
{
    TempHome home;
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    bench::BenchDescription description;
    QString error;
    ASSERT_TRUE(bench::readBenchDescription(home.file("bench.ini"), &description, &error)) << error.toStdString();
    // Only the bench loses the unit. The installation still has a record for it, which makes it
    // configured but offline.
    description.units.erase(description.units.begin());  // unit 1 is not on the bench
    Window w;
    bench::BenchSet set(w.chips);
    ASSERT_TRUE(set.open(description, &error)) << error.toStdString();
    // A file that stat cannot find gives 0, which can never pass for the 0444 expected at the end.
    const auto modeOf = [&home](const char* name) {
        struct stat st {};
        return ::stat(QFile::encodeName(home.file(name)).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    // The record must not be read-only yet, or finding it so at the end would not show that it was
    // written back.
    ASSERT_NE(modeOf("pz1.sys"), 0444u);
    console::PollLoop& loop = w.form.loop();
    // Both start with values that the checks below reject, so they pass only if the end callback
    // has filled them in.
    bool probingAtEnd = true;
    int opensAtEnd = -1;
    // Replaces the callback set by Window, so it has to count the end itself. The loop's state is
    // captured at that moment, because looking after the stepping would not show whether the port
    // was closed before the end or after it.
    w.form.endProgram = [&] {
        ++w.ended;
        probingAtEnd = loop.Probing;
        opensAtEnd = w.chips.openCount(1);
    };
    ASSERT_TRUE(w.form.load());
    // Steps until a probe has been sent and its reply is still due, so that the close falls in the
    // middle of it. The assertion after the loop tells this apart from running out of steps.
    for (int i = 0; i < 20000 && !(loop.Probing && loop.Awaiting_Reply); ++i)
        w.step(1);
    ASSERT_TRUE(loop.Probing && loop.Awaiting_Reply) << "a probe is under way";

    EXPECT_FALSE(w.form.close());
    for (int i = 0; i < 20000 && w.ended == 0; ++i)
        w.step(1);
    EXPECT_EQ(w.ended, 1) << "the close asked during probing ends the program";
    EXPECT_FALSE(probingAtEnd) << "after the probe under way";
    EXPECT_TRUE(loop.Unit_Online[1]);
    EXPECT_FALSE(loop.Unit_Online[0]);
    EXPECT_EQ(loop.Current_Unit, 1);
    EXPECT_EQ(opensAtEnd, 0) << "unit 2's port closed before the end";
    // More steps after the end, to show that the program is not ended a second time.
    w.step(100);
    EXPECT_EQ(w.ended, 1);
    // Both records written back (kavrel-setup left them writable), read-only.
    for (const char* name : {"pz1.sys", "pz2.sys"})
        EXPECT_EQ(modeOf(name), 0444u) << name;
}

// A failed write at the exit is reported but does not stop it. The old record must survive whole,
// and the other unit's file is still dealt with.
TEST(MainFormExit, ARecordThatCannotBeWrittenIsNamedAndTheProgramStillEnds)
{
    TempHome home;
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    const auto pz1 = testsupport::readBytes(home.file("pz1.sys"));
    Window w;
    bench::BenchSet set(w.chips);
    QString error;
    ASSERT_TRUE(set.open(&error)) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(w.loadAndProbe());
    console::PollLoop& loop = w.form.loop();
    ASSERT_TRUE(loop.Unit_Online[0]);
    // Unit 2 is no longer configured: its file is to be replaced by nothing, unit 1's anew.
    loop.Unit_Configs[1].Serial_No.fill(' ');

    // The fault is limited to pz1.sys and set only after probing, so it strikes the write at the
    // exit and leaves the handling of pz2.sys alone.
    const platform::WriteFaultScope full(platform::WriteFault::DiskFull, QStringLiteral("pz1.sys"));
    EXPECT_FALSE(w.form.close());
    w.step(30);
    EXPECT_EQ(w.ended, 1) << "Kavrel exits in any case";
    ASSERT_EQ(w.prompter.records().size(), 1u);
    const QString text = w.prompter.lastMessage()->text;
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(home.file("pz1.sys")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("No space left on device"))) << text.toStdString();
    EXPECT_EQ(w.prompter.lastMessage()->icon, platform::BoxIcon::Critical);
    EXPECT_EQ(testsupport::readBytes(home.file("pz1.sys")), pz1) << "the old record stays whole";
    // The failure on unit 1's record does not keep the loop from removing the file of the unit
    // that is no longer configured.
    EXPECT_FALSE(QFileInfo::exists(home.file("pz2.sys")));
}

TEST(MainFormSeams, TheLoopCallsThePartsTheWindowIsGiven)
{
    consoletest::Log log;
    consoletest::FakeParts parts(log);
    platform::SimulatedChipLibrary chips;
    platform::ManualTickerFactory tickers;
    platform::FakePrompter prompter;
    // The form is given the parts by reference, so they are declared before it and outlive it. It
    // is never loaded: the test drives the loop's own functions directly.
    console::MainForm form{chips, tickers, prompter, parts};
    console::PollLoop& loop = form.loop();
    // Cleared by hand because no chips are attached; the tick below can then take the queued
    // command, which reaches the parts as Save_f0 and not a link.
    loop.Probing = false;
    loop.Set_Command(0, console::Comm_Save_f0, console::Empty_Data());
    loop.tick();
    // Builds the state of a transfer under way: a reply is awaited, and the pending and current
    // commands are both a status read. The timeout then has a command to fail, and it must reach
    // the parts as a failure of unit 0.
    loop.Awaiting_Reply = true;
    loop.Pending_Command[0].Comm_Code = loop.Current_Command[0].Comm_Code = console::Comm_ReadStatus;
    loop.onTransferTimeout(0);
    EXPECT_EQ(log, (consoletest::Log{"Save_f0 0", "failure 0"}));
    // With the fake parts in place of the program's own, neither the save nor the failure shows a
    // box.
    EXPECT_TRUE(prompter.records().empty());
}

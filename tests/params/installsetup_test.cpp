/*
 * Runs the making of an installation folder against a temporary home: its folders, settings.ini
 * and password-keyed databases, their renewal, and the recovery of a password change that was
 * killed partway. The fixture's install() clears the last outcome, calls makeInstallation and
 * releases the folder lock; tests then judge the result lists, the error text and the bytes on
 * disk. Failure tests take a snapshot, inject a fault or a kill, and compare. The larger tables
 * work without the fixture: they make one pristine installation and give each row its own copy.
 * The fixture's tests rely on platform::settingsPath() lying in that home.
 */
#include "bench/benchset.h"
#include "params/accesscode.h"
#include "params/defaultparams.h"
#include "params/installsetup.h"
#include "params/paramdb.h"
#include "platform/folderlock.h"
#include "platform/installation.h"
#include "platform/safefile.h"
#include "platform/regularfile.h"
#include "tests/params/pathkinds.h"
#include "tests/support/killedpasswordchange.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTimeZone>
#include <map>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using namespace params;

namespace {

// Tells Read_Parameter the beam index and pressure class of the bench models. The default records
// hold the same two numbers, so a loaded record can be compared whole with defaultRecord.
struct BenchUnits : UnitIdentities {
    UnitIdentity unitIdentity(int unitIndex) const override
    {
        return {kBenchUnits[unitIndex].beamIndex, kBenchUnits[unitIndex].pressureClass};
    }
};

class InstallSetupTest : public ::testing::Test {
protected:
    // One complete run. The request is taken by value because the folder and the iteration count
    // are always set here, and the result and error are cleared so that a test never reads what an
    // earlier run left behind.
    bool install(SetupRequest request = {})
    {
        request.folder = home.path();
        // A low iteration count keeps the hashing of the access codes quick; a test may call this
        // several times.
        request.codeIterations = 1000;
        result = {};
        error.clear();
        const bool done = makeInstallation(request, result, error);
        result.folderLock.reset();  // the run ends here, as kavrel-setup lets go when it exits
        return done;
    }

    bool opensWith(const QString& relative, const QString& password)
    {
        // The database is local, so it is gone again before the caller goes on to change or
        // compare the file.
        Database db;
        QString why;
        return OpenJetDatabase(db, home.file(relative), password, why);
    }

    testsupport::TempHome home;
    SetupResult result;
    QString error;
};

} // namespace

TEST_F(InstallSetupTest, NewInstallationHasTreeSettingsAndLoadableDefaults)
{
    ASSERT_TRUE(install()) << error.toStdString();
    for (const char* folder : {"ini", "Data", "DataBak", "Temporary", "run"})
        EXPECT_TRUE(QFileInfo(home.file(QLatin1String(folder))).isDir()) << folder;
    struct stat info {};
    // Read with stat, because the permission bits are what matters: 0600 lets the owner alone read
    // a file that holds the database password in clear text.
    ASSERT_EQ(::stat(QFile::encodeName(home.file(QStringLiteral("settings.ini"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const platform::Settings settings = platform::readSettings();
    // No password was asked for, so the default one is expected; the other tests that make an
    // installation without a password rely on this value too.
    EXPECT_EQ(settings.databasePassword, QStringLiteral("lighthousekey907864"));
    // The same default code is tried in small letters here and in capitals below, which shows that
    // the case of a code does not matter.
    EXPECT_TRUE(checkAccessCode(AccessCode::Service, QStringLiteral("qzwmb"), settings.serviceCodeHash));
    EXPECT_TRUE(checkAccessCode(AccessCode::Expert, QStringLiteral("QZWMB"), settings.expertCodeHash));
    EXPECT_EQ(settings.chip, platform::ChipKind::Bench);
    QFile raw(home.file(QStringLiteral("settings.ini")));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("QZWMB")) << "codes are stored only as hashes";

    BenchUnits units;
    for (int unit = 0; unit < 2; ++unit) {
        CS_Record loaded;
        T90_FixedTime times{};
        // Opens each database with the password from settings.ini, so this also proves that the
        // databases and the settings agree.
        ASSERT_TRUE(Read_Parameter(static_cast<std::uint8_t>(unit), units, loaded, times, error)) << error.toStdString();
        EXPECT_EQ(loaded, defaultRecord(kBenchUnits[unit], kBenchDataLength));
        EXPECT_EQ(times, defaultFixedTimes());
    }
}

TEST_F(InstallSetupTest, ForceKeepsSecretsAndLinkChoiceUnlessTheirOptionsAreGiven)
{
    // Sets all three secrets to something other than the defaults. Were they left at the defaults,
    // a forced run that reset them would look the same as one that kept them.
    SetupRequest first;
    first.databasePassword = QStringLiteral("seawallbeacon2718");
    first.serviceCode = QStringLiteral("abcde");
    first.expertCode = QStringLiteral("xyz");
    ASSERT_TRUE(install(first)) << error.toStdString();
    {
        // The braces end the QSettings before the next run, and its destructor writes the values
        // out; otherwise makeInstallation might read the file without them.
        QSettings ini(platform::settingsPath(), QSettings::IniFormat);
        ini.setValue("Link/Chip", "socket");
        ini.setValue("Link/BenchSocket", "/run/kavrel/bench.sock");
        ini.setValue("Other/Note", "dropped by --force");
    }

    SetupRequest force;
    // Overwrite without any option: the password, both codes and the link settings must survive,
    // while a key the program does not know is dropped.
    force.overwrite = true;
    ASSERT_TRUE(install(force)) << error.toStdString();
    platform::Settings s = platform::readSettings();
    EXPECT_EQ(s.databasePassword, QStringLiteral("seawallbeacon2718"));
    EXPECT_TRUE(checkAccessCode(AccessCode::Service, QStringLiteral("abcde"), s.serviceCodeHash));
    EXPECT_TRUE(checkAccessCode(AccessCode::Expert, QStringLiteral("xyz"), s.expertCodeHash));
    // The counter-check to the two lines above: the default code must not be accepted next to the
    // kept one.
    EXPECT_FALSE(checkAccessCode(AccessCode::Service, defaultServiceCode(), s.serviceCodeHash));
    EXPECT_EQ(s.chip, platform::ChipKind::Socket);
    EXPECT_EQ(s.benchSocket, QStringLiteral("/run/kavrel/bench.sock"));
    EXPECT_FALSE(QSettings(platform::settingsPath(), QSettings::IniFormat).contains("Other/Note"));
    // The databases were made again too, and they have to be keyed with the kept password, not
    // with the default.
    EXPECT_TRUE(opensWith(QStringLiteral("ini/GJ1.ini"), QStringLiteral("seawallbeacon2718")));

    // Its own option changes one code; the others stay.
    force.expertCode = QStringLiteral("newex");
    ASSERT_TRUE(install(force)) << error.toStdString();
    s = platform::readSettings();
    EXPECT_TRUE(checkAccessCode(AccessCode::Expert, QStringLiteral("newex"), s.expertCodeHash));
    EXPECT_TRUE(checkAccessCode(AccessCode::Service, QStringLiteral("abcde"), s.serviceCodeHash));
    EXPECT_EQ(s.chip, platform::ChipKind::Socket);
}

TEST_F(InstallSetupTest, EveryKeptSettingReadsBackAsItWas)
{
    ASSERT_TRUE(install()) << error.toStdString();
    // The literal is split because a hex escape takes in all hex digits that follow: \x01 directly
    // before ab, or \x1f directly before 9, would be read as one longer escape. The array begins
    // with a zero byte, so its length must come from sizeof less the terminator, never from
    // strlen.
    static const char bytes[] = "\x00\x01" "ab \",;\\\x7f\x80\xff" "\x1f" "9";
    // Values that are hard to carry through a rewrite of an ini file: separators, quotes and
    // backslashes, leading blanks and at signs, line ends, zero bytes, lists with no or one item,
    // typed values, and keys that need escaping or have no group.
    const std::pair<const char*, QVariant> settings[] = {
        {"Link/BenchSocket", QStringLiteral(" /tmp/台 a,b;c=d\\e\"f/run.sock ")},
        {"Link/Note", QStringLiteral("@ByteArray(not one)")},
        {"Link/Lines", QStringLiteral("one\ntwo\tthree\r")},
        {"Link/List", QStringList{QStringLiteral("a"), QStringLiteral("b, c")}},
        {"Link/Empty", QString()},
        {"Other/Key with blank%/and slash", QStringLiteral("x")},
        {"Other/键", QStringLiteral("值")},
        {"General/Own", QStringLiteral("a group of that name")},
        {"TopLevel", QStringLiteral("no group")},
        // Characters outside the basic plane, in a value and in a key.
        {"Link/Plane", QStringLiteral("𠮷野家 😀,😀")},
        {"Other/😀", QStringLiteral("key")},
        {"𠮷组/键", QStringLiteral("group")},
        {"Link/NoItems", QStringList{}},
        {"Link/OneItem", QStringList{QStringLiteral("only")}},
        {"Link/AtItems", QStringList{QStringLiteral("@first"), QString()}},
        {"Link/Bytes", QByteArray(bytes, sizeof bytes - 1)},
        {"Link/NoBytes", QByteArray("")},
        {"Link/Mixed", QVariantList{QByteArray("x,y"), QStringLiteral("z"), QVariant()}},
        {"Link/OneBytes", QVariantList{QByteArray("x")}},
        {"Link/Nothing", QVariant()},
        {"Link/Int", 42},
        {"Link/Negative", -7},
        {"Link/Big", Q_INT64_C(1099511627776)},
        {"Link/Double", 2.5},
        {"Link/Yes", true},
        {"Link/No", false},
        {"Link/Control", QStringLiteral("bell\a1f, nul")},
        {"Link/Nul", QString(QStringLiteral("a\0" "1b").data(), 4)},
        {"Link/Rect", QRect(1, -2, 30, 40)},
        {"Link/Date", QDate(2026, 12, 17)},
        {"Link/When", QDateTime(QDate(2026, 12, 17), QTime(13, 5, 7, 250), QTimeZone::utc())},
    };
    // QSettings writes them into settings.ini; what it reads from that file afresh, as
    // kavrel-setup does, is what it must read from the rewritten one. (Within one process
    // QSettings gives back the values it was given for a file it has written, so the file
    // is written and read under other names.)
    const QString own = home.file(QStringLiteral("Temporary/own.ini"));
    const QString fresh = home.file(QStringLiteral("Temporary/fresh.ini"));
    // Starts from the real settings.ini, so the file that is later put in its place still holds
    // the password and the codes that the next run needs.
    testsupport::writeBytes(own, testsupport::readBytes(platform::settingsPath()));
    {
        QSettings ini(own, QSettings::IniFormat);
        for (const auto& [key, value] : settings)
            ini.setValue(QString::fromUtf8(key), value);
    }
    testsupport::writeBytes(fresh, testsupport::readBytes(own));
    // The file to be rewritten is given the same bytes as the one read as a reference, so any
    // difference at the end comes from the rewriting.
    testsupport::writeBytes(platform::settingsPath(), testsupport::readBytes(own));
    std::map<QString, QVariant> written;
    {
        const QSettings ini(fresh, QSettings::IniFormat);
        // The reference is what QSettings makes of the file, not the values in the table: an empty
        // list, for one, does not come back as a list.
        for (const auto& [key, value] : settings)
            written[QString::fromUtf8(key)] = ini.value(QString::fromUtf8(key));
    }
    // Checks on the reference itself. If the values had been lost on the way in, the comparison at
    // the end would match nothing with nothing.
    EXPECT_EQ(written[QStringLiteral("Link/Bytes")], QVariant(QByteArray(bytes, sizeof bytes - 1)));
    EXPECT_EQ(written[QStringLiteral("Link/Plane")], QVariant(QStringLiteral("𠮷野家 😀,😀")));
    EXPECT_FALSE(written[QStringLiteral("Link/NoItems")].isValid()) << "an empty list reads back as no value";
    SetupRequest code;
    // A new code forces settings.ini to be rewritten; a plain run would leave the existing file
    // alone and prove nothing.
    code.serviceCode = QStringLiteral("abcde");
    ASSERT_TRUE(install(code)) << error.toStdString();
    const QSettings back(platform::settingsPath(), QSettings::IniFormat);
    for (const auto& [key, value] : written) {
        // Asked separately because value() gives an invalid QVariant for a missing key too, which
        // would equal the reference for an entry that reads back as no value.
        EXPECT_TRUE(back.contains(key)) << key.toStdString();
        EXPECT_EQ(back.value(key), value) << key.toStdString();
    }
    EXPECT_TRUE(checkAccessCode(AccessCode::Service, QStringLiteral("abcde"), platform::readSettings().serviceCodeHash));
}

TEST_F(InstallSetupTest, ASettingsFileThatCannotBeWrittenIsToldWithTheReason)
{
    ASSERT_TRUE(install()) << error.toStdString();
    const auto before = testsupport::readBytes(platform::settingsPath());
    // Hidden names are listed as well, so a temporary file left behind by a failed write shows as
    // an extra name.
    const QStringList namesBefore = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
    const struct {
        platform::WriteFault fault;
        const char* reason;
    } cases[] = {
        {platform::WriteFault::DiskFull, "No space left on device"},
        {platform::WriteFault::ReadOnly, "Read-only file system"},
        {platform::WriteFault::SyncFails, "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        SetupRequest code;
        code.serviceCode = QStringLiteral("abcde");
        {
            // The fault lies on settings.ini alone and lasts for this block, so the comparisons
            // below run on a working disk.
            const platform::WriteFaultScope failing(c.fault, QStringLiteral("settings.ini"));
            EXPECT_FALSE(install(code));
        }
        EXPECT_EQ(error, QStringLiteral("%1: %2写不上").arg(QDir::toNativeSeparators(platform::settingsPath()),
                                                           QString::fromUtf8(c.reason)));
        // The new code must not have reached the file in part, and because nothing changes, the
        // next fault can start from the same state.
        EXPECT_EQ(testsupport::readBytes(platform::settingsPath()), before);
        EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), namesBefore);
    }
}

TEST_F(InstallSetupTest, ASettingsFileThatCannotBeReadIsRefusedAtOnceWithItsReason)
{
    ASSERT_TRUE(install()) << error.toStdString();
    const QString settings = platform::settingsPath();
    const auto database = testsupport::readBytes(home.file("ini/GJ1.ini"));
    for (const testsupport::Unreadable kind : testsupport::kUnreadableKinds) {
        // Overwriting must not be a way round an unreadable file: a forced run keeps the password
        // and the codes, and it cannot keep what it cannot read.
        for (const bool force : {false, true}) {
            SCOPED_TRACE(std::string(testsupport::unreadableName(kind)) + (force ? " with --force" : ""));
            testsupport::makeUnreadable(settings, kind);
            // Opening a pipe without a writer blocks, so the refusal has to come without an open
            // that waits. The clock starts just before the run and is judged straight after it.
            testsupport::PipeReleaser releaser(settings);
            SetupRequest request;
            request.overwrite = force;
            QElapsedTimer clock;
            clock.start();
            EXPECT_FALSE(install(request));
            EXPECT_TRUE(testsupport::tookNoWait(clock, releaser));
            EXPECT_EQ(error, QStringLiteral("文件%1无法读取：%2%3")
                                 .arg(QDir::toNativeSeparators(settings), testsupport::kindNamed(kind),
                                      testsupport::unreadableReason(kind)));
            // Only the oversized kind is a regular file. For the others, finding one here would
            // mean that the run had replaced what stood at the path.
            EXPECT_EQ(QFileInfo(settings).isFile(), kind == testsupport::Unreadable::Huge) << "left as it was";
            EXPECT_EQ(testsupport::readBytes(home.file("ini/GJ1.ini")), database);
        }
    }
}

TEST_F(InstallSetupTest, DatabasesArePrivateAndAWideSettingsFileIsSetBack)
{
    ASSERT_TRUE(install()) << error.toStdString();
    struct stat info {};
    for (const char* file : {"ini/GJ1.ini", "ini/GJ2.ini"}) {
        ASSERT_EQ(::stat(QFile::encodeName(home.file(QLatin1String(file))).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
    const QByteArray settings = QFile::encodeName(platform::settingsPath());
    // Opens the file to group and others, as an older or hand-made settings file might be.
    ASSERT_EQ(::chmod(settings.constData(), 0644), 0);
    ASSERT_TRUE(install()) << error.toStdString();
    // The file counts in both lists: its content is kept, and only its permission bits are set
    // back.
    EXPECT_TRUE(result.kept.contains(platform::settingsPath()));
    EXPECT_EQ(result.madePrivate, QStringList{platform::settingsPath()});
    ASSERT_EQ(::stat(settings.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Rewritten with --force, files that an older installation left wide become private.
    const QByteArray gj1 = QFile::encodeName(home.file(QStringLiteral("ini/GJ1.ini")));
    // Both kinds of file are widened here, since a forced run writes the settings and the
    // databases anew and neither may take over the old mode.
    for (const QByteArray& file : {settings, gj1})
        ASSERT_EQ(::chmod(file.constData(), 0644), 0);
    SetupRequest force;
    force.overwrite = true;
    ASSERT_TRUE(install(force)) << error.toStdString();
    for (const QByteArray& file : {settings, gj1}) {
        ASSERT_EQ(::stat(file.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file.constData();
    }
}

TEST_F(InstallSetupTest, AFailedWriteKeepsTheOldFiles)
{
    ASSERT_TRUE(install()) << error.toStdString();
    const auto settingsBefore = testsupport::readBytes(platform::settingsPath());
    const auto gj1Before = testsupport::readBytes(home.file(QStringLiteral("ini/GJ1.ini")));
    const QStringList namesBefore = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
    SetupRequest force;
    force.overwrite = true;
    {
        // The first fault fails when the new settings.ini is to be moved into place, the second
        // when the new GJ1.ini is to be synced. They are two different points of a write, and each
        // must leave the old file whole.
        const platform::WriteFaultScope failing(platform::WriteFault::RenameFails, QStringLiteral("settings.ini"));
        EXPECT_FALSE(install(force));
        EXPECT_TRUE(error.contains(QStringLiteral("settings.ini"))) << error.toStdString();
    }
    {
        const platform::WriteFaultScope failing(platform::WriteFault::SyncFails, QStringLiteral("GJ1.ini"));
        EXPECT_FALSE(install(force));
        EXPECT_TRUE(error.contains(QStringLiteral("GJ1.ini"))) << error.toStdString();
    }
    // Compared after both runs, so the failure at GJ1.ini must leave the same bytes in
    // settings.ini as well.
    EXPECT_EQ(testsupport::readBytes(platform::settingsPath()), settingsBefore);
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("ini/GJ1.ini"))), gj1Before);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), namesBefore);
    // An exact list with hidden files included: a half-written database under a temporary name
    // would make it longer.
    EXPECT_EQ(QDir(home.file("ini")).entryList(QDir::Files | QDir::Hidden), (QStringList{"GJ1.ini", "GJ2.ini"}));
}

TEST_F(InstallSetupTest, DefaultSchedulesFitThePressureClassAndTheDataArea)
{
    for (const UnitModel& unit : kBenchUnits) {
        SCOPED_TRACE(unit.channels);
        const CS_Record r = defaultRecord(unit, kBenchDataLength);
        // The highest load of a schedule by pressure class: 800 for class 0, 1600 for class 1 and
        // 3200 for the rest.
        const float maxLoad = unit.pressureClass == 0 ? 800.0f : unit.pressureClass == 1 ? 1600.0f : 3200.0f;
        int stages = 0;
        int t90Stages = 0;
        // A load of zero ends the schedule, so the loop counts the stages in use and the checks
        // below apply to those alone.
        while (stages < kStages && r.HZ[stages] != 0) {
            EXPECT_GE(r.HZ[stages], 12.5f);
            EXPECT_LE(r.HZ[stages], maxLoad);
            if (stages > 0) {
                EXPECT_GT(r.HZ[stages], r.HZ[stages - 1]);
            }
            // A stage time of zero marks a t90 stage, and a default schedule must hold exactly two
            // of them.
            t90Stages += r.CJSJ[stages] == 0 ? 1 : 0;
            ++stages;
        }
        // The last stage must reach the full load of the class. Together with the strict rise
        // checked above, that load appears once and at the end.
        EXPECT_EQ(r.HZ[stages - 1], maxLoad);
        EXPECT_EQ(t90Stages, 2);
        EXPECT_EQ(r.GJYXH, unit.pressureClass);
        EXPECT_EQ(r.GJYXS, unit.beamIndex);
        int used = 0;
        for (int ch = 0; ch < kChannels; ++ch)
            used += r.TDZT[ch] == 1 ? 1 : 0;
        EXPECT_EQ(used, unit.channels);
    }
    // A data area too small for the t90 readings gets plain stages only.
    const CS_Record tight = defaultRecord(kBenchUnits[0], 64 * 100);
    // Here a stage time above zero is demanded of each stage in use, which rules out the zero that
    // marks a t90 stage. The data area is 6400 bytes.
    for (int s = 0; s < kStages && tight.HZ[s] != 0; ++s)
        EXPECT_GT(tight.CJSJ[s], 0) << s;
}

TEST_F(InstallSetupTest, ExistingFilesAreKeptUnlessOverwriteIsAsked)
{
    ASSERT_TRUE(install()) << error.toStdString();
    CS_Record edited = defaultRecord(kBenchUnits[0], kBenchDataLength);
    // A text the defaults do not contain; it shows later whether the database is still the user's
    // own or was made anew.
    edited.GCMC[0] = QStringLiteral("已有的工程");
    ASSERT_TRUE(Write_Parameter(0, edited, error));
    const auto settingsBefore = testsupport::readBytes(home.file(QStringLiteral("settings.ini")));

    ASSERT_TRUE(install()) << error.toStdString();
    EXPECT_TRUE(result.made.isEmpty());
    // The three are settings.ini and the two parameter databases. Together with the empty made
    // list this says that a second plain run writes none of them.
    EXPECT_EQ(result.kept.size(), 3);
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("settings.ini"))), settingsBefore);
    BenchUnits units;
    CS_Record loaded;
    T90_FixedTime times{};
    ASSERT_TRUE(Read_Parameter(0, units, loaded, times, error));
    EXPECT_EQ(loaded.GCMC[0], QStringLiteral("已有的工程"));

    SetupRequest overwrite;
    overwrite.overwrite = true;
    ASSERT_TRUE(install(overwrite)) << error.toStdString();
    ASSERT_TRUE(Read_Parameter(0, units, loaded, times, error)) << error.toStdString();
    // The default record has no project name, so an empty one proves that the edited database was
    // replaced.
    EXPECT_TRUE(loaded.GCMC[0].isEmpty());
}

TEST_F(InstallSetupTest, NewPasswordRekeysEveryDatabaseAndLeavesOtherFilesAlone)
{
    ASSERT_TRUE(install()) << error.toStdString();
    const QString oldPassword = QStringLiteral("lighthousekey907864");
    {
        // A record database made with the password still in use, so the change finds one more
        // database outside the ini folder. The block ends before the run, so the test does not
        // hold the file open while it is re-keyed.
        Database record;
        ASSERT_TRUE(createKeyedDatabase(record, home.file(QStringLiteral("Data/GJData.dat")), oldPassword, error));
        ASSERT_TRUE(record.exec("CREATE TABLE GC_Information (GCID INTEGER PRIMARY KEY)", error));
    }
    // 64 equal bytes in a file that is no database. The change must pass it by and not try to open
    // or key it.
    const std::vector<std::uint8_t> unitFile(64, 7);
    testsupport::writeBytes(home.file(QStringLiteral("pz1.sys")), unitFile);

    SetupRequest change;
    change.databasePassword = QStringLiteral("seawallbeacon2718");
    change.serviceCode = QStringLiteral("abcde");
    ASSERT_TRUE(install(change)) << error.toStdString();
    // GJ1.ini, GJ2.ini and GJData.dat.
    EXPECT_EQ(result.rekeyed.size(), 3);
    for (const char* file : {"ini/GJ1.ini", "ini/GJ2.ini", "Data/GJData.dat"}) {
        EXPECT_TRUE(opensWith(QLatin1String(file), QStringLiteral("seawallbeacon2718"))) << file;
        // The counter-check: a database that opened with either password would mean that it is not
        // keyed at all.
        EXPECT_FALSE(opensWith(QLatin1String(file), oldPassword)) << file;
    }
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("pz1.sys"))), unitFile);
    const platform::Settings settings = platform::readSettings();
    EXPECT_EQ(settings.databasePassword, QStringLiteral("seawallbeacon2718"));
    // Set in small letters and checked in capitals. The code was given in the same request as the
    // password, so both changes have to arrive in the one new settings.ini.
    EXPECT_TRUE(checkAccessCode(AccessCode::Service, QStringLiteral("ABCDE"), settings.serviceCodeHash));
    EXPECT_TRUE(checkAccessCode(AccessCode::Expert, QStringLiteral("qzwmb"), settings.expertCodeHash))
        << "a value not asked for is kept";
}

TEST_F(InstallSetupTest, PasswordChangeThatOneDatabaseRefusesChangesNothing)
{
    ASSERT_TRUE(install()) << error.toStdString();
    const QString oldPassword = QStringLiteral("lighthousekey907864");
    const QString damaged = home.file(QStringLiteral("Data/GJData.dat"));
    {
        Database record;
        ASSERT_TRUE(createKeyedDatabase(record, damaged, oldPassword, error));
        ASSERT_TRUE(record.exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, V TEXT)", error));
        // Each row holds 120 random hex characters, so 200 rows make about 24,000 bytes over many
        // pages. The damage below can then lie near the end, away from the first page, which is
        // the one a password check needs.
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(record.exec("INSERT INTO T (V) VALUES (hex(randomblob(60)))", error));
    }
    auto bytes = testsupport::readBytes(damaged);
    std::fill(bytes.end() - 700, bytes.end() - 600, std::uint8_t{0});  // a page that no longer decrypts
    testsupport::writeBytes(damaged, bytes);
    const auto settingsBefore = testsupport::readBytes(home.file(QStringLiteral("settings.ini")));

    SetupRequest change;
    change.databasePassword = QStringLiteral("seawallbeacon2718");
    EXPECT_FALSE(install(change));
    // The error text may be shown or logged, so it must hold neither the new nor the old password.
    EXPECT_FALSE(error.contains(QStringLiteral("seawallbeacon2718")));
    EXPECT_FALSE(error.contains(oldPassword));
    // GJ1.ini and GJ2.ini are sound and could have been changed. They must still open with the old
    // password, because a mixture of two passwords would leave databases that settings.ini cannot
    // open.
    EXPECT_TRUE(opensWith(QStringLiteral("ini/GJ1.ini"), oldPassword));
    EXPECT_TRUE(opensWith(QStringLiteral("ini/GJ2.ini"), oldPassword));
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("settings.ini"))), settingsBefore);
}

namespace {

// An installation with every kind of file a password change meets: the databases it must
// re-key, a one-byte P0 file and a database it does not own.
struct PasswordChangeTest : InstallSetupTest {
    const QString oldPassword = QStringLiteral("lighthousekey907864");
    const QString newPassword = QStringLiteral("seawallbeacon2718");
    // Four databases with known names, one of them outside the ini folder. The foreign list holds
    // the near misses: SendP01.ini has a name much like SendGJ1.ini but is no database, and
    // Other.ini is a database under a name that is not the program's.
    const QStringList owned = {QStringLiteral("ini/GJ1.ini"), QStringLiteral("ini/GJ2.ini"),
                               QStringLiteral("ini/SendGJ1.ini"), QStringLiteral("Data/GJData.dat")};
    const QStringList foreign = {QStringLiteral("ini/SendP01.ini"), QStringLiteral("ini/Other.ini"),
                                 QStringLiteral("settings.ini")};

    void SetUp() override
    {
        ASSERT_TRUE(install()) << error.toStdString();
        for (const char* name : {"Data/GJData.dat", "ini/Other.ini"}) {
            Database db;
            ASSERT_TRUE(createKeyedDatabase(db, home.file(QLatin1String(name)), oldPassword, error));
            ASSERT_TRUE(db.exec("CREATE TABLE T (ID INTEGER PRIMARY KEY)", error));
        }
        // A copy is keyed like its source, so SendGJ1.ini opens with the old password without
        // being made separately.
        ASSERT_TRUE(QFile::copy(home.file(QStringLiteral("ini/GJ1.ini")), home.file(QStringLiteral("ini/SendGJ1.ini"))));
        testsupport::writeBytes(home.file(QStringLiteral("ini/SendP01.ini")), {1});
    }

    // The bytes of the owned and the foreign files alike, settings.ini among them. Two equal
    // snapshots therefore mean that neither the databases nor the stored password changed.
    std::map<QString, std::vector<std::uint8_t>> snapshot() const
    {
        std::map<QString, std::vector<std::uint8_t>> files;
        for (const QString& f : owned + foreign)
            files[f] = testsupport::readBytes(home.file(f));
        return files;
    }

    // The old files a password change keeps aside.
    QStringList keptOldFiles() const
    {
        // The digits belong to the run that kept the file, so the pattern leaves them open.
        return leftovers().filter(QRegularExpression(QStringLiteral("\\.kavrel-setup-\\d+\\.old$")));
    }

    // Collects hidden names and database journals from the three folders a change writes to. Names
    // come without their folder, which the patterns in the tests rely on.
    QStringList leftovers() const
    {
        QStringList found;
        for (const char* folder : {"", "ini", "Data"})
            for (const QString& name : QDir(home.file(QLatin1String(folder))).entryList(QDir::Files | QDir::Hidden))
                if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1String("-journal")))
                    found << name;
        return found;
    }
};

} // namespace

TEST_F(PasswordChangeTest, ReKeysExactlyTheInstallationsDatabases)
{
    SetupRequest change;
    change.databasePassword = newPassword;
    ASSERT_TRUE(install(change)) << error.toStdString();
    QStringList expected;
    for (const QString& f : owned)
        expected << home.file(f);
    // Compared as sets, so the order in which the databases are taken is not part of the check.
    EXPECT_EQ(QSet<QString>(result.rekeyed.begin(), result.rekeyed.end()), QSet<QString>(expected.begin(), expected.end()));
    for (const QString& f : owned)
        EXPECT_TRUE(opensWith(f, newPassword)) << f.toStdString();
    // The one-byte P0 file stays one byte (it is not a database), and another program's
    // database keeps its password.
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("ini/SendP01.ini"))), (std::vector<std::uint8_t>{1}));
    EXPECT_TRUE(opensWith(QStringLiteral("ini/Other.ini"), oldPassword));
    EXPECT_EQ(platform::readSettings().databasePassword, newPassword);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(PasswordChangeTest, AFailureAtAnyStepPutsEveryFileBack)
{
    // Taken once for all the cases: since each failed change must put everything back, the next
    // case starts from the same files.
    const auto before = snapshot();
    struct Case {
        RekeyStep step;
        const char* file;  // the file whose step fails
    };
    const Case cases[] = {
        {RekeyStep::Copy, "Data/GJData.dat"},   // the last copy: every other one was made
        {RekeyStep::KeepOld, "ini/GJ2.ini"},    // one database swapped already
        {RekeyStep::Swap, "Data/GJData.dat"},   // every other database swapped
        {RekeyStep::Settings, "settings.ini"},  // every database swapped
    };
    for (const Case& c : cases) {
        SetupRequest change;
        change.databasePassword = newPassword;
        int asked = 0;
        // Called before each step with the step and its file; returning false makes that step
        // fail. The hook lets all others pass, so the change gets exactly as far as the case says.
        change.rekeyFault = [&](RekeyStep step, const QString& file) {
            ++asked;
            return !(step == c.step && file == home.file(QLatin1String(c.file)));
        };
        EXPECT_FALSE(install(change)) << static_cast<int>(c.step);
        // Shows that the hook was really used. Without it, a change refused for some other reason
        // would pass all the checks below.
        EXPECT_GT(asked, 0);
        EXPECT_FALSE(error.contains(newPassword));
        EXPECT_TRUE(snapshot() == before) << "files changed, step " << static_cast<int>(c.step);
        EXPECT_EQ(leftovers(), QStringList()) << static_cast<int>(c.step);
        EXPECT_EQ(platform::readSettings().databasePassword, oldPassword);
    }
    EXPECT_TRUE(opensWith(QStringLiteral("Data/GJData.dat"), oldPassword));
}

TEST_F(PasswordChangeTest, AChangeKilledAtAnyStepIsPutRightWhenKavrelSetupRunsAgain)
{
    struct Case {
        RekeyStep step;
        const char* file;
        bool complete;  // settings.ini held the new password when it was killed
        const char* copiesLeft[3];  // keyed copies not yet swapped in
        bool settingsLeft;          // the new settings.ini prepared but not yet in place
    };
    // The case that completes must stay last. It leaves the databases under the new password, so
    // the snapshot from before and a further change to that same password would no longer fit.
    const Case cases[] = {
        // GJ1.ini and SendGJ1.ini swapped already
        {RekeyStep::KeepOld, "ini/GJ2.ini", false, {"GJ2.ini", "GJData.dat"}, true},
        // kept aside, not yet swapped
        {RekeyStep::Swap, "Data/GJData.dat", false, {"GJData.dat"}, true},
        // every database swapped
        {RekeyStep::Settings, "settings.ini", false, {}, true},
        // the old files not yet removed
        {RekeyStep::DropOld, "settings.ini", true, {}, false},
    };
    const auto before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // The run dies at the step without any cleaning up, unlike the failure in the test above,
        // where the run itself puts the files back.
        testsupport::killPasswordChangeAt(home.path(), newPassword, c.step, home.file(QLatin1String(c.file)));
        // What settings.ini holds after the kill decides the outcome: with the old password the
        // change is undone, with the new one it is finished.
        const QString held = platform::readSettings().databasePassword;
        EXPECT_EQ(held, c.complete ? newPassword : oldPassword);
        ASSERT_FALSE(keptOldFiles().isEmpty()) << "the kill left the old files kept aside";
        QStringList copies;
        // Entries a row does not fill in are null and skipped. The copy of GJ2.ini, for example,
        // is expected as .GJ2.ini.keying- with six more characters.
        for (const char* name : c.copiesLeft)
            if (name)
                copies << QStringLiteral("^\\.%1\\.keying-\\w{6}$").arg(QRegularExpression::escape(QLatin1String(name)));
        const QStringList left = leftovers();
        for (const QString& copy : copies)
            EXPECT_EQ(left.filter(QRegularExpression(copy)).size(), 1) << copy.toStdString();
        const QStringList settingsLeft = left.filter(QRegularExpression(QStringLiteral("^\\.settings\\.ini\\..+-\\d+\\.tmp$")));
        EXPECT_EQ(settingsLeft.size(), c.settingsLeft ? 1 : 0);
        // Nothing but the three expected kinds may lie around. In the last case that is the four
        // kept files and neither a copy nor a prepared settings.ini.
        EXPECT_EQ(left.size(), keptOldFiles().size() + copies.size() + settingsLeft.size()) << left.join(' ').toStdString();

        // A plain run without any password: recovery must need nothing from the user here.
        ASSERT_TRUE(install()) << error.toStdString();
        for (const QString& f : owned)
            EXPECT_TRUE(opensWith(f, held)) << f.toStdString();
        EXPECT_EQ(keptOldFiles(), QStringList());
        EXPECT_EQ(leftovers(), QStringList()) << "no copy under a password never adopted, no password in clear text";
        // Copies and the prepared settings.ini are reported as discarded, apart from the kept
        // files. In the first case that makes two copies and one settings file.
        EXPECT_EQ(result.recovered.discarded.size(), copies.size() + settingsLeft.size());
        if (c.complete) {
            EXPECT_TRUE(result.recovered.restored.isEmpty());
            // After a completed change each of the four databases had a kept file, and each of
            // these is removed.
            EXPECT_EQ(result.recovered.removed.size(), owned.size());
        } else {
            EXPECT_TRUE(snapshot() == before) << "every database is the very file it was";
            EXPECT_FALSE(result.recovered.restored.isEmpty());
            EXPECT_TRUE(result.recovered.removed.isEmpty());
        }
    }
}

TEST_F(PasswordChangeTest, AKeptFileThatCannotBeJudgedIsKeptAndTold)
{
    // Killed after all the databases were swapped but before settings.ini was, so the databases
    // have the new password and the kept files the old one.
    testsupport::killPasswordChangeAt(home.path(), newPassword, RekeyStep::Settings, home.file("settings.ini"));
    // settings.ini now holds a password that neither the databases nor the kept files have.
    {
        QSettings ini(home.file("settings.ini"), QSettings::IniFormat);
        ini.setValue("Database/Password", "tidegauge3141");
    }
    const QStringList kept = keptOldFiles();
    ASSERT_FALSE(kept.isEmpty());
    const auto files = snapshot();

    SetupRequest change;
    // A third password as the target of a new change. It says nothing about the killed one, so the
    // run has to stop before starting the new change.
    change.databasePassword = QStringLiteral("harbourmole1618");
    EXPECT_FALSE(install(change));
    EXPECT_TRUE(error.contains(QStringLiteral("都保留"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(home.file("ini/GJ1.ini")))) << error.toStdString();
    // The password in settings.ini is wrong, but it is still somebody's password and must not be
    // shown.
    EXPECT_FALSE(error.contains(QStringLiteral("tidegauge3141")));
    EXPECT_TRUE(snapshot() == files) << "nothing is changed";
    EXPECT_EQ(keptOldFiles(), kept) << "nothing is removed";

    // With the password the databases were last given, the kept files are found leftovers.
    {
        QSettings ini(home.file("settings.ini"), QSettings::IniFormat);
        // Now the databases open with the password in settings.ini, so the change counts as
        // complete and the kept files can go.
        ini.setValue("Database/Password", newPassword);
    }
    ASSERT_TRUE(install()) << error.toStdString();
    EXPECT_EQ(keptOldFiles(), QStringList());
    for (const QString& f : owned)
        EXPECT_TRUE(opensWith(f, newPassword)) << f.toStdString();
}

TEST_F(PasswordChangeTest, RefusedWhileKavrelOrRondixHoldsTheFolder)
{
    QString why;
    // A shared hold is what a running program takes, and several can exist at once. The change
    // needs the folder for itself and must be refused while one of them is left.
    auto kavrel = platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Shared, why);
    ASSERT_TRUE(kavrel) << why.toStdString();
    // A second program on the folder (Rondix, or a second Rondix) is not kept out.
    auto rondix = platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Shared, why);
    ASSERT_TRUE(rondix) << why.toStdString();

    const auto before = snapshot();
    SetupRequest change;
    change.databasePassword = newPassword;
    EXPECT_FALSE(install(change));
    EXPECT_TRUE(error.contains(QStringLiteral("正在使用"))) << error.toStdString();
    EXPECT_TRUE(snapshot() == before);

    // Both holds are given up, and the very same request goes through, which shows that nothing
    // but the locks stood in its way.
    kavrel.reset();
    rondix.reset();
    EXPECT_TRUE(install(change)) << error.toStdString();
}

namespace {


// A whole installation in `folder` as kavrel-setup leaves it: the parameter databases and
// settings.ini, the record templates (here copies of a parameter database, which open
// with its password), ini/Tai.ini and the bench's files.
bool makeWholeInstallation(const QString& folder)
{
    SetupRequest request;
    request.folder = folder;
    request.codeIterations = 1000;
    // The result holds the exclusive folder lock until this function returns. The copies and the
    // bench files are thus written under it, and the callers can take the folder right afterwards.
    SetupResult made;
    QString error;
    const QDir root(folder);
    if (!makeInstallation(request, made, error))
        return false;
    // QFile::copy does not overwrite and returns false if the target exists, so this works on a
    // new folder only.
    for (const char* name : {"GJData.Bak", "BXLData.Bak"})
        if (!QFile::copy(root.filePath(QStringLiteral("ini/GJ1.ini")), root.filePath(QLatin1String(name))))
            return false;
    testsupport::writeBytes(root.filePath(QStringLiteral("ini/Tai.ini")), {'1', '\r', '\n', '2', '\r', '\n'});
    return bench::writeDefaultInstallation(folder, false);
}

// Puts `line` in place of settings.ini's Password= line (empty: the line removed).
void rewritePasswordLine(const QString& folder, const QByteArray& line)
{
    const QString settings = QDir(folder).filePath(QStringLiteral("settings.ini"));
    auto text = testsupport::readBytes(settings);
    QByteArray bytes(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size()));
    // The first occurrence is taken, and its absence is a fatal failure. Such a failure only
    // leaves this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    const qsizetype start = bytes.indexOf("Password=");
    ASSERT_GE(start, 0);
    // The length counts the line end too: with the line at 20 and its newline at 44, 44 + 1 - 20 =
    // 25 bytes go. An empty replacement therefore removes the line without leaving a blank one.
    bytes.replace(start, bytes.indexOf('\n', start) + 1 - start, line.isEmpty() ? QByteArray() : line + '\n');
    testsupport::writeBytes(settings, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

} // namespace

// While Kavrel and Rondix hold folder.lock shared, a run writes settings.ini and nothing
// else. One that would make a missing file, make every file again (--force) or re-key the
// databases is refused before anything changes (content, inode, time, mode), naming what
// it would have written and who holds the folder; the others go ahead.
TEST(InstallSetupWhileHeld, OnlySettingsIniIsWrittenWhileKavrelOrRondixRuns)
{
    // Each row names one request and what must become of it. The lambdas capture nothing, so they
    // convert to the plain function pointer in ask and need no further storage.
    const struct {
        const char* name;
        const char* removed;  // a file removed first; null: none
        bool noPasswordLine;  // settings.ini's Password= line removed first
        void (*ask)(SetupRequest&);
        std::vector<const char*> refusedFiles;  // what the refusal names; empty with !passwordRefused: goes ahead
        bool passwordRefused;
    } runs[] = {
        {"a plain run, nothing missing", nullptr, false, [](SetupRequest&) {}, {}, false},
        {"a plain run, settings.ini missing", "settings.ini", false, [](SetupRequest&) {}, {}, false},
        {"a service code", nullptr, false, [](SetupRequest& r) { r.serviceCode = QStringLiteral("ABCDE"); }, {}, false},
        {"an expert code", nullptr, false, [](SetupRequest& r) { r.expertCode = QStringLiteral("xyz"); }, {}, false},
        {"the current password into a settings.ini without one", nullptr, true,
         [](SetupRequest& r) { r.currentDatabasePassword = defaultDatabasePassword(); }, {}, false},
        {"a plain run, pz1.sys missing", "pz1.sys", false, [](SetupRequest&) {}, {"pz1.sys"}, false},
        {"a plain run, ini/GJ2.ini missing", "ini/GJ2.ini", false, [](SetupRequest&) {}, {"ini/GJ2.ini"}, false},
        {"a service code, BXLData.Bak missing", "BXLData.Bak", false,
         [](SetupRequest& r) { r.serviceCode = QStringLiteral("ABCDE"); }, {"BXLData.Bak"}, false},
        {"--force", nullptr, false, [](SetupRequest& r) { r.overwrite = true; },
         std::vector<const char*>(std::begin(pathkinds::kMadeFiles), std::end(pathkinds::kMadeFiles)), false},
        {"a new database password", nullptr, false,
         [](SetupRequest& r) { r.databasePassword = QStringLiteral("seawallbeacon2718"); }, {}, true},
        {"--force with a new database password", nullptr, false,
         [](SetupRequest& r) {
             // Both reasons to refuse at once: the message must open with the one about the
             // password and still name all the files.
             r.overwrite = true;
             r.databasePassword = QStringLiteral("seawallbeacon2718");
         },
         std::vector<const char*>(std::begin(pathkinds::kMadeFiles), std::end(pathkinds::kMadeFiles)), true},
    };
    testsupport::TempHome home;
    // Made once, as making an installation is the slow part. The rows change their folder and so
    // each gets a copy.
    const QString pristine = home.file(QStringLiteral("pristine"));
    ASSERT_TRUE(makeWholeInstallation(pristine));
    int n = 0;
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        const QString folder = pathkinds::copyOf(pristine, home.file(QStringLiteral("case%1").arg(++n)));
        ASSERT_FALSE(folder.isEmpty());
        if (r.removed) {
            ASSERT_TRUE(QFile::remove(QDir(folder).filePath(QLatin1String(r.removed))));
        }
        if (r.noPasswordLine) {
            ASSERT_NO_FATAL_FAILURE(rewritePasswordLine(folder, {}));
        }
        QString why;
        // Taken after the row's file or line was removed and held until the row ends, so the run
        // meets the folder as two running programs would hold it.
        const auto kavrel = platform::FolderLock::take(folder, platform::FolderLock::Kind::Shared, why);
        const auto rondix = platform::FolderLock::take(folder, platform::FolderLock::Kind::Shared, why);
        ASSERT_TRUE(kavrel && rondix) << why.toStdString();
        // Snapshot taken once the locks are held, so whatever taking them does to the folder is in
        // both snapshots and is not charged to the run.
        auto before = testsupport::snapshotOf(folder);

        SetupRequest request;
        request.folder = folder;
        request.codeIterations = 1000;
        r.ask(request);
        SetupResult result;
        QString error;
        const bool done = makeInstallation(request, result, error);
        auto after = testsupport::snapshotOf(folder);
        if (r.refusedFiles.empty() && !r.passwordRefused) {
            EXPECT_TRUE(done) << error.toStdString();
            // A run that only writes settings.ini has no exclusive hold to hand over, and it could
            // not get one while the two others share the folder.
            EXPECT_FALSE(result.folderLock) << "the folder stays shared";
            const std::string settings = QDir(folder).filePath(QStringLiteral("settings.ini")).toStdString();
            // Removed from both sides because it may be new, changed or unchanged depending on the
            // row. The rest of the tree must be identical.
            before.erase(settings);
            after.erase(settings);
            EXPECT_TRUE(pathkinds::sameTree(before, after)) << "nothing but settings.ini is written";
            continue;
        }
        EXPECT_FALSE(done);
        EXPECT_TRUE(pathkinds::sameTree(before, after));
        // The password wording goes before the other one, so the row that asks for --force and a
        // new password expects it too.
        EXPECT_TRUE(error.startsWith(r.passwordRefused ? QStringLiteral("数据库密码没有改") : QStringLiteral("没有写")))
            << error.toStdString();
        for (const char* file : pathkinds::kMadeFiles) {
            // Each file the setup makes is checked both ways: it must be named if the row lists it
            // and must not be named otherwise. For the row with just a new password the list is
            // empty, so none may appear. qstrcmp compares the text, as equal literals need not
            // share an address.
            const bool named = std::find_if(r.refusedFiles.begin(), r.refusedFiles.end(),
                                            [&](const char* f) { return qstrcmp(f, file) == 0; })
                               != r.refusedFiles.end();
            EXPECT_EQ(error.contains(QDir::toNativeSeparators(QDir(folder).filePath(QLatin1String(file)))), named)
                << file << ": " << error.toStdString();
        }
        // Both holders are this process, each with its own open of folder.lock.
        EXPECT_TRUE(error.contains(QStringLiteral("（进程%1）").arg(::getpid()))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("正在使用程序文件夹%1").arg(QDir::toNativeSeparators(folder))))
            << error.toStdString();
    }
}

// A run that writes more than settings.ini hands its exclusive hold of folder.lock to the
// caller, so that Kavrel and Rondix stay out until the caller's last file is written; a
// run that writes settings.ini alone holds nothing.
TEST(InstallSetupWhileHeld, ARunThatWritesTheInstallationKeepsTheFolderUntilItsCallerLetsGo)
{
    testsupport::TempHome home;
    const QString folder = home.file(QStringLiteral("install"));
    ASSERT_TRUE(makeWholeInstallation(folder));
    // Asks whether a program could start now. The lock taken is a temporary that is released at
    // the end of the expression, so asking does not itself hold the folder.
    const auto startsNow = [&](QString& why) {
        return platform::FolderLock::take(folder, platform::FolderLock::Kind::Shared, why) != nullptr;
    };
    SetupRequest code;
    code.folder = folder;
    code.codeIterations = 1000;
    code.serviceCode = QStringLiteral("ABCDE");
    // The same request with overwrite added, so this one flag makes the difference between a run
    // that keeps the folder and one that does not.
    SetupRequest force = code;
    force.overwrite = true;
    SetupResult result;
    QString error;
    QString why;

    ASSERT_TRUE(makeInstallation(code, result, error)) << error.toStdString();
    // The result of the run is still alive here, so it cannot be hiding a lock: a shared hold is
    // granted at once.
    EXPECT_TRUE(startsNow(why)) << why.toStdString();

    ASSERT_TRUE(makeInstallation(force, result, error)) << error.toStdString();
    // The run is over, but result still owns the exclusive lock, and that alone keeps others out.
    EXPECT_FALSE(startsNow(why));
    EXPECT_TRUE(why.contains(QStringLiteral("（进程%1）正在独占程序文件夹").arg(::getpid()))) << why.toStdString();
    // The next run lets go of what the last one handed over.
    ASSERT_TRUE(makeInstallation(code, result, error)) << error.toStdString();
    EXPECT_TRUE(startsNow(why)) << why.toStdString();
}

// A killed change is judged for the installation as a whole, whatever settings.ini holds:
// with its password, then the one given; where it holds none and none is given, with the
// default. The kept files are removed only where every database opens with it as it is,
// put back only where every one would then open with it; otherwise nothing changes (the
// change's keyed copies and prepared settings.ini stay too), each database is named with
// its kept file, and the way out named is one that can work: the other password of the
// change, never one just tried, or what to do about a database that cannot be read. A
// settings.ini that cannot be read completes nothing.
TEST(InstallSetupRecovery, AKilledChangeIsJudgedForTheWholeInstallationWhateverSettingsIniHolds)
{
    // The default password plays the old one, so a settings.ini without a password line behaves as
    // if it held the old password when none is given.
    const QString oldPassword = defaultDatabasePassword();
    const QString newPassword = QStringLiteral("seawallbeacon2718");
    const QString wrongPassword = QStringLiteral("tidegauge3141");
    // Three databases, in the order a change takes them: ini/GJ1.ini, ini/SendGJ1.ini, ini/GJ2.ini.
    enum class Killed {
        Keying,         // keying ini/GJ2.ini: the other two keyed with the new password, nothing kept aside
        Swap,           // swapping ini/GJ2.ini: the other two swapped, each old file kept; ini/GJ2.ini
                        // kept aside, not yet swapped
        DropOld,        // removing the kept files, settings.ini holding the new password
        DropOldPartly,  // the same, ini/GJ1.ini's kept file removed already
    };
    // What settings.ini says when recovery begins. Wrong is a password that neither side of the
    // change used, and NoPasswordLine is a readable file without the entry.
    enum class Record { Old, New, Wrong, NoPasswordLine, Missing, Unreadable };
    // The password handed to recovery by its caller, tried after the one in settings.ini.
    enum class Given { None, Old, New };
    // What recovery did: PutBack restores the kept files, Removed deletes them, Discarded clears
    // copies where nothing was kept aside, and Kept leaves all as it is and reports it.
    enum class Done { PutBack, Removed, Kept, Discarded };
    // The way out a row that keeps everything names.
    enum class Way { None, OldPassword, NewPassword, EitherPassword, Damaged, Foreign, Settings };
    enum class Spoiled {
        None,
        Damaged,  // ini/GJ2.ini cut short
        Foreign,  // ini/SendGJ2.ini keyed with a password of neither side of the change
    };
    // The texts must tell the ways apart, as each row demands its own and forbids the others.
    // OldPassword and EitherPassword begin alike and differ from the mark after the word for
    // password, a comma in one and a bracket in the other, so neither contains the other.
    const std::map<Way, QString> wayTexts = {
        {Way::OldPassword, QStringLiteral("给出修改前的数据库密码，另存的旧文件就会放回")},
        {Way::NewPassword, QStringLiteral("给出修改中设的新数据库密码，另存的旧文件就会删去")},
        {Way::EitherPassword, QStringLiteral("给出修改前的数据库密码（另存的旧文件就会放回）或修改中设的新数据库密码"
                                             "（另存的旧文件就会删去）")},
        {Way::Damaged, QStringLiteral("database disk image is malformed（数据库已损坏）：请从备份恢复它，或把它移到别处")},
        {Way::Foreign, QStringLiteral("SendGJ2.ini用修改前和修改中设的密码都打不开：请从备份恢复它，或把它移到别处")},
        {Way::Settings, QStringLiteral("请先修好设置文件")},
    };
    // For example Swap with the new password in settings.ini and none given: GJ2.ini is not
    // swapped and does not open with the new password, so the change cannot be finished, and the
    // old password was not tried. Everything stays, and the old password is named as the way out.
    // Rows that leave out the last two fields expect no way out and an undamaged folder.
    const struct {
        Killed killed;
        Record record;
        Given given;
        Done done;
        Way way = Way::None;
        Spoiled spoiled = Spoiled::None;
    } cases[] = {
        // Nothing kept aside: the copies keyed with the new password go, whatever is given.
        {Killed::Keying, Record::Old, Given::None, Done::Discarded},
        {Killed::Keying, Record::Old, Given::Old, Done::Discarded},
        {Killed::Keying, Record::Old, Given::New, Done::Discarded},
        {Killed::Keying, Record::New, Given::None, Done::Discarded},
        {Killed::Keying, Record::New, Given::Old, Done::Discarded},
        {Killed::Keying, Record::New, Given::New, Done::Discarded},
        {Killed::Keying, Record::Wrong, Given::None, Done::Discarded},
        {Killed::Keying, Record::Wrong, Given::Old, Done::Discarded},
        {Killed::Keying, Record::Wrong, Given::New, Done::Discarded},
        {Killed::Keying, Record::NoPasswordLine, Given::None, Done::Discarded},
        {Killed::Keying, Record::NoPasswordLine, Given::Old, Done::Discarded},
        {Killed::Keying, Record::NoPasswordLine, Given::New, Done::Discarded},
        // Killed in the swap: only the password from before the change decides (put back).
        {Killed::Swap, Record::Old, Given::None, Done::PutBack},
        {Killed::Swap, Record::Old, Given::Old, Done::PutBack},
        {Killed::Swap, Record::Old, Given::New, Done::PutBack},
        {Killed::Swap, Record::New, Given::None, Done::Kept, Way::OldPassword},
        {Killed::Swap, Record::New, Given::Old, Done::PutBack},
        {Killed::Swap, Record::New, Given::New, Done::Kept, Way::OldPassword},
        {Killed::Swap, Record::Wrong, Given::None, Done::Kept, Way::EitherPassword},
        {Killed::Swap, Record::Wrong, Given::Old, Done::PutBack},
        {Killed::Swap, Record::Wrong, Given::New, Done::Kept, Way::OldPassword},
        {Killed::Swap, Record::NoPasswordLine, Given::None, Done::PutBack},
        {Killed::Swap, Record::NoPasswordLine, Given::Old, Done::PutBack},
        {Killed::Swap, Record::NoPasswordLine, Given::New, Done::Kept, Way::OldPassword},
        {Killed::Swap, Record::Missing, Given::New, Done::Kept, Way::OldPassword},
        {Killed::Swap, Record::Old, Given::None, Done::Kept, Way::Damaged, Spoiled::Damaged},
        {Killed::Swap, Record::Old, Given::New, Done::Kept, Way::Foreign, Spoiled::Foreign},
        // Killed while it removed the kept files: either password decides, the first tried first.
        {Killed::DropOld, Record::Old, Given::None, Done::PutBack},
        {Killed::DropOld, Record::Old, Given::Old, Done::PutBack},
        {Killed::DropOld, Record::Old, Given::New, Done::PutBack},
        {Killed::DropOld, Record::New, Given::None, Done::Removed},
        {Killed::DropOld, Record::New, Given::Old, Done::Removed},
        {Killed::DropOld, Record::New, Given::New, Done::Removed},
        {Killed::DropOld, Record::Wrong, Given::None, Done::Kept, Way::EitherPassword},
        {Killed::DropOld, Record::Wrong, Given::Old, Done::PutBack},
        {Killed::DropOld, Record::Wrong, Given::New, Done::Removed},
        {Killed::DropOld, Record::NoPasswordLine, Given::None, Done::PutBack},
        {Killed::DropOld, Record::NoPasswordLine, Given::Old, Done::PutBack},
        {Killed::DropOld, Record::NoPasswordLine, Given::New, Done::Removed},
        {Killed::DropOld, Record::Missing, Given::New, Done::Removed},
        {Killed::DropOld, Record::Unreadable, Given::New, Done::Kept, Way::Settings},
        // One kept file removed already: only the new password decides (removed).
        {Killed::DropOldPartly, Record::Old, Given::None, Done::Kept, Way::NewPassword},
        {Killed::DropOldPartly, Record::Old, Given::Old, Done::Kept, Way::NewPassword},
        {Killed::DropOldPartly, Record::Old, Given::New, Done::Removed},
        {Killed::DropOldPartly, Record::New, Given::None, Done::Removed},
        {Killed::DropOldPartly, Record::New, Given::Old, Done::Removed},
        {Killed::DropOldPartly, Record::New, Given::New, Done::Removed},
        {Killed::DropOldPartly, Record::Wrong, Given::None, Done::Kept, Way::EitherPassword},
        {Killed::DropOldPartly, Record::Wrong, Given::Old, Done::Kept, Way::NewPassword},
        {Killed::DropOldPartly, Record::Wrong, Given::New, Done::Removed},
        {Killed::DropOldPartly, Record::NoPasswordLine, Given::None, Done::Kept, Way::NewPassword},
        {Killed::DropOldPartly, Record::NoPasswordLine, Given::Old, Done::Kept, Way::NewPassword},
        {Killed::DropOldPartly, Record::NoPasswordLine, Given::New, Done::Removed},
    };
    testsupport::TempHome home;
    const QString pristine = home.file(QStringLiteral("pristine"));
    {
        SetupRequest request;
        request.folder = pristine;
        request.codeIterations = 1000;
        SetupResult made;
        QString error;
        // The result goes out of scope with this block and takes the folder lock with it, so the
        // installation is free to be copied and killed.
        ASSERT_TRUE(makeInstallation(request, made, error)) << error.toStdString();
    }
    const QStringList databases = {QStringLiteral("ini/GJ1.ini"), QStringLiteral("ini/SendGJ1.ini"),
                                   QStringLiteral("ini/GJ2.ini")};
    // The third database is a copy and has the old password too. Because it is part of the
    // pristine folder, the later comparison by bytes covers it as well.
    ASSERT_TRUE(QFile::copy(QDir(pristine).filePath(databases[0]), QDir(pristine).filePath(databases[1])));
    // Each kill once; every row starts from a copy of its folder.
    std::map<Killed, QString> killedFolders;
    for (const Killed killed : {Killed::Keying, Killed::Swap, Killed::DropOld, Killed::DropOldPartly}) {
        const QString folder =
            pathkinds::copyOf(pristine, home.file(QStringLiteral("killed%1").arg(static_cast<int>(killed))));
        ASSERT_FALSE(folder.isEmpty());
        const QDir root(folder);
        // The step the run is killed at. The partly removed state uses the same step as DropOld,
        // and the difference is made by hand below.
        const RekeyStep step = killed == Killed::Keying ? RekeyStep::Copy
                               : killed == Killed::Swap ? RekeyStep::Swap
                                                        : RekeyStep::DropOld;
        const bool inSwapOrKeying = killed == Killed::Keying || killed == Killed::Swap;
        // While keying or swapping, the kill waits for GJ2.ini, the last of the three, so the
        // other two are already done. The later step belongs to the change as a whole and is
        // reported with settings.ini.
        const QString at = root.filePath(inSwapOrKeying ? databases[2] : QStringLiteral("settings.ini"));
        ASSERT_NO_FATAL_FAILURE(testsupport::killPasswordChangeAt(folder, newPassword, step, at));
        // Stands for a kill one file later: GJ1.ini's kept file is gone, so the old password can
        // no longer bring all three databases back.
        if (killed == Killed::DropOldPartly) {
            const QStringList first = QDir(root.filePath(QStringLiteral("ini")))
                                          .entryList({QStringLiteral(".GJ1.ini.kavrel-setup-*.old")},
                                                     QDir::Files | QDir::Hidden);
            ASSERT_EQ(first.size(), 1);
            ASSERT_TRUE(QFile::remove(root.filePath(QStringLiteral("ini/") + first.front())));
        }
        killedFolders[killed] = folder;
    }
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "killed " << static_cast<int>(c.killed) << ", record "
                                        << static_cast<int>(c.record) << ", given " << static_cast<int>(c.given)
                                        << ", spoiled " << static_cast<int>(c.spoiled));
        // A copy for each row, because recovery changes the folder and several rows start from the
        // same kill.
        const QString folder = pathkinds::copyOf(killedFolders[c.killed], home.file(QStringLiteral("case%1").arg(++n)));
        ASSERT_FALSE(folder.isEmpty());
        const QDir root(folder);
        const QString settings = root.filePath(QStringLiteral("settings.ini"));
        const auto holding = [](const QString& password) { return "Password=" + password.toUtf8(); };
        // Replaces whatever the kill left in settings.ini, so each row can pair any state of the
        // files with any state of the record.
        switch (c.record) {
        case Record::Old: ASSERT_NO_FATAL_FAILURE(rewritePasswordLine(folder, holding(oldPassword))); break;
        case Record::New: ASSERT_NO_FATAL_FAILURE(rewritePasswordLine(folder, holding(newPassword))); break;
        case Record::Wrong: ASSERT_NO_FATAL_FAILURE(rewritePasswordLine(folder, holding(wrongPassword))); break;
        case Record::NoPasswordLine: ASSERT_NO_FATAL_FAILURE(rewritePasswordLine(folder, {})); break;
        case Record::Missing: ASSERT_TRUE(QFile::remove(settings)); break;
        // A group header without its closing bracket, which makes the file unreadable as settings
        // although it can be opened.
        case Record::Unreadable: testsupport::writeBytes(settings, {'[', 'D', 'a', 't', 'a', '\n'}); break;
        }
        if (c.spoiled == Spoiled::Damaged) {
            // SQLite page sizes are powers of two from 512 up, and 6000 is a multiple of none of
            // them, so the file ends inside a page. It still exists and has its first page, so it
            // counts as damaged and not as missing.
            ASSERT_EQ(::truncate(QFile::encodeName(root.filePath(databases[2])).constData(), 6000), 0);
        }
        if (c.spoiled == Spoiled::Foreign) {
            Database db;
            QString error;
            // A healthy database under one of the installation's names that opens with neither
            // password of the change. As long as it is there, no password fits the whole
            // installation.
            ASSERT_TRUE(createKeyedDatabase(db, root.filePath(QStringLiteral("ini/SendGJ2.ini")), wrongPassword, error));
            ASSERT_TRUE(db.exec("CREATE TABLE T (ID INTEGER PRIMARY KEY)", error)) << error.toStdString();
        }
        QStringList kept;
        for (const char* sub : {"", "ini"}) {
            const QDir dir(root.filePath(QLatin1String(sub)));
            for (const QString& name : dir.entryList({QStringLiteral("*.old")}, QDir::Files | QDir::Hidden))
                kept << dir.filePath(name);
        }
        // Three databases give three kept files, one less where GJ1.ini's was removed, and none
        // where the kill came before anything was kept aside.
        const qsizetype keptCount = c.killed == Killed::Keying ? 0 : c.killed == Killed::DropOldPartly ? 2 : 3;
        ASSERT_EQ(kept.size(), keptCount) << kept.join(' ').toStdString();
        const bool settingsReached = c.killed == Killed::DropOld || c.killed == Killed::DropOldPartly;
        // Makes sure that the kill left what the row assumes. Keyed copies or a prepared
        // settings.ini are there as long as the change had not reached settings.ini, and gone
        // afterwards.
        ASSERT_EQ(testsupport::passwordChangeLeftovers(folder).isEmpty(), settingsReached);
        // Taken after the record and the damage were set up, so the comparison shows what recovery
        // did and nothing else.
        const auto before = testsupport::snapshotOf(folder);

        const std::optional<QString> given = c.given == Given::None  ? std::nullopt
                                             : c.given == Given::Old ? std::optional<QString>(oldPassword)
                                                                     : std::optional<QString>(newPassword);
        // Calls recovery directly and not through makeInstallation, so the row sees its own result
        // and no later step of a setup run can cover it up.
        const RecoveryResult recovered =
            recoverInterruptedPasswordChange(folder, platform::readSettingsFile(settings), given);
        for (const QString& password : {oldPassword, newPassword, wrongPassword}) {
            EXPECT_FALSE(recovered.error.contains(password)) << "a password is never shown";
        }
        // Told as a result of its own: the programs end on it, whatever the text says.
        EXPECT_EQ(recovered.unjudged, c.done == Done::Kept);
        // Nobody holds the folder here, so a refusal for that reason must not be mixed up with a
        // change that could not be judged.
        EXPECT_FALSE(recovered.folderHeld);
        if (c.done == Done::Kept) {
            EXPECT_TRUE(pathkinds::sameTree(before, testsupport::snapshotOf(folder)));
            // The user has to be able to find the kept files, so each one must be named, and not
            // just the first.
            for (const QString& file : kept) {
                EXPECT_TRUE(recovered.error.contains(QDir::toNativeSeparators(file))) << recovered.error.toStdString();
            }
            EXPECT_TRUE(recovered.error.contains(QStringLiteral("没有改动任何文件"))) << recovered.error.toStdString();
            for (const auto& [way, text] : wayTexts) {
                // Checks all the texts in each row, so that advice that cannot work, such as a
                // password already tried, fails just as missing advice does.
                EXPECT_EQ(recovered.error.contains(text), way == c.way) << text.toStdString() << "\n"
                                                                         << recovered.error.toStdString();
            }
            const bool byPassword =
                c.way == Way::OldPassword || c.way == Way::NewPassword || c.way == Way::EitherPassword;
            // The command line option is worth naming only where a password can help; for damage,
            // a foreign database or a broken settings.ini it would mislead.
            EXPECT_EQ(recovered.error.contains(QStringLiteral("--current-database-password给出修")), byPassword)
                << recovered.error.toStdString();
            continue;
        }
        EXPECT_TRUE(recovered.error.isEmpty()) << recovered.error.toStdString();
        // Only a finished change leaves the databases under the new password. Putting back
        // restores the old one, and where copies were discarded the databases had never been
        // swapped.
        const QString opening = c.done == Done::Removed ? newPassword : oldPassword;
        // Goes through all the paths an installation can have, not just the three made here. A
        // path without a file counts as fine, since not each possible database has to exist.
        for (const DatabasePath& p : installationDatabases(folder)) {
            QString why;
            EXPECT_EQ(p.at == DatabasePath::At::File ? checkKey(p.path, opening, why) : KeyCheck::Opens, KeyCheck::Opens)
                << p.path.toStdString() << " " << why.toStdString();
        }
        for (const QString& database : databases) {
            const std::string path = root.filePath(database).toStdString();
            if (c.done == Done::PutBack) {
                EXPECT_EQ(testsupport::readBytes(root.filePath(database)),
                          testsupport::readBytes(QDir(pristine).filePath(database)))
                    << database.toStdString() << " is the very file it was before the change";
            } else {
                // Removing and discarding must not touch the databases themselves, so the whole
                // snapshot entry is compared and not just the content.
                EXPECT_EQ(testsupport::snapshotOf(folder)[path], before.at(path)) << "left as it was";
            }
        }
        for (const QString& file : kept) {
            EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
        }
        EXPECT_EQ(recovered.restored.isEmpty(), c.done != Done::PutBack);
        EXPECT_EQ(recovered.removed.size(), c.done == Done::Removed ? kept.size() : 0);
        // Copies and the prepared settings.ini exist only where the change had not reached
        // settings.ini, so this list must be filled in exactly those rows, whether the kept files
        // were put back or there were none.
        EXPECT_EQ(recovered.discarded.isEmpty(), settingsReached);
        EXPECT_EQ(testsupport::passwordChangeLeftovers(folder), QStringList());
    }
}

TEST_F(InstallSetupTest, MalformedValuesAreRefusedBeforeAnythingIsWritten)
{
    SetupRequest bad;
    // Each request breaks one rule while the rest of it is good: a digit in a code, a code of
    // eight characters, and a blank in the password.
    bad.serviceCode = QStringLiteral("QZ1MB");
    EXPECT_FALSE(install(bad));
    bad = {};
    bad.expertCode = QStringLiteral("toolong7");
    EXPECT_FALSE(install(bad));
    bad = {};
    bad.databasePassword = QStringLiteral("two words");
    EXPECT_FALSE(install(bad));
    // Not even the folders may be there, so all the values have to be checked before the first
    // mkdir.
    EXPECT_TRUE(QDir(home.path()).isEmpty());
}

TEST_F(InstallSetupTest, ADatabasePasswordIsJudgedByCharacterNotByUtf16Unit)
{
    const QString refused = QStringLiteral("数据库密码不能为空，也不能含空白或控制字符");
    // The last three need care in UTF-16. U+E0041 and U+F0000 are stored as two surrogates each,
    // and looked at one unit at a time neither half shows what the character is. The lone 0xD83D
    // is half of such a pair and stands for no character.
    const struct {
        const char* name;
        QString password;
    } bad[] = {
        {"a blank", QStringLiteral("two words")},
        {"an ideographic blank", QStringLiteral("two\u3000words")},
        {"a control character", QStringLiteral("bell\a")},
        {"a format character outside the basic plane", QStringLiteral("tag\U000E0041")},
        {"a private character outside the basic plane", QStringLiteral("own\U000F0000")},
        {"a lone surrogate", QStringLiteral("half") + QChar(0xD83D)},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        SetupRequest request;
        request.databasePassword = c.password;
        EXPECT_FALSE(install(request));
        // One text for all six, and it does not repeat the password.
        EXPECT_EQ(error, refused);
        EXPECT_TRUE(QDir(home.path()).isEmpty());
    }

    SetupRequest request;
    // The counterpart to the refused list: two characters that also take two units each but are
    // ordinary printable ones, so a rule that turned away all surrogates would fail here.
    request.databasePassword = QStringLiteral("harbour😀𠮷light42");
    ASSERT_TRUE(install(request)) << error.toStdString();
    EXPECT_EQ(platform::readSettings().databasePassword, *request.databasePassword);
    EXPECT_TRUE(opensWith(QStringLiteral("ini/GJ1.ini"), *request.databasePassword));
    // If the characters had been turned into question marks on the way to the key, this password
    // would open the database as well.
    EXPECT_FALSE(opensWith(QStringLiteral("ini/GJ1.ini"), QStringLiteral("harbour??light42")));
}

TEST_F(InstallSetupTest, ASettingsFileThatIsNoFileIsToldAndNothingChanges)
{
    const QString settings = platform::settingsPath();
    SetupRequest force;
    force.overwrite = true;
    SetupRequest code;
    code.serviceCode = QStringLiteral("abcde");
    SetupRequest password;
    password.databasePassword = QStringLiteral("seawallbeacon2718");
    const std::pair<const char*, SetupRequest> requests[] = {
        {"no options", {}}, {"--force", force}, {"a new code", code}, {"a new password", password}};
    // The empty folder has to come first, as the second round makes an installation in the same
    // home and nothing takes it away again.
    for (const bool installed : {false, true}) {
        if (installed) {
            ASSERT_TRUE(install()) << error.toStdString();
        }
        for (const testsupport::NonRegular kind : testsupport::kNonRegularKinds) {
            // The path must be free before something else can be put there; in the second round
            // settings.ini itself stands at it.
            QFile::remove(settings);
            testsupport::makeNonRegular(settings, kind);
            // A mode wider than 0600, so that a run taking this for a settings file would have
            // something to set back. The empty madePrivate list below shows that it did not.
            ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0755), 0);
            for (const auto& [name, request] : requests) {
                SCOPED_TRACE(std::string(installed ? "an installation, " : "an empty folder, ")
                             + testsupport::nonRegularName(kind) + ", " + name);
                const auto before = testsupport::treeOf(home.path());
                EXPECT_FALSE(install(request));
                EXPECT_EQ(error.toStdString(), QStringLiteral("文件%1无法读取：%2不是普通文件")
                                                   .arg(QDir::toNativeSeparators(settings), testsupport::kindNamed(kind))
                                                   .toStdString());
                // The lists are checked as well as the tree: a refused run must not claim to have
                // made, kept or changed anything.
                EXPECT_TRUE(result.made.isEmpty() && result.kept.isEmpty() && result.madePrivate.isEmpty());
                EXPECT_EQ(testsupport::treeOf(home.path()), before);
            }
            // One call clears a folder, the other whatever else was put there, so the next kind
            // finds the path free.
            QDir(settings).removeRecursively();
            QFile::remove(settings);
        }
    }
}

// Every kind of thing at every database path, in place of the database: a password change
// is refused before anything is made or changed and names the path and what is wrong; a
// run without one refuses what is no regular file, and takes a link to a database.
TEST(InstallSetupPaths, ADatabasePathThatIsNoFileOrALinkIsRefusedBeforeAnythingChanges)
{
    using namespace pathkinds;
    testsupport::TempHome home;
    // One run with or without a new password. The result is local, so the folder lock is released
    // on return, and a failed run is held to having reported no file as made, kept or re-keyed.
    const auto run = [&](const QString& folder, std::optional<QString> password, QString& error) {
        SetupRequest request;
        request.folder = folder;
        request.codeIterations = 1000;
        request.databasePassword = std::move(password);
        SetupResult result;
        const bool done = makeInstallation(request, result, error);
        EXPECT_TRUE(done || (result.made.isEmpty() && result.kept.isEmpty() && result.rekeyed.isEmpty()));
        return done;
    };
    const QString pristine = home.file(QStringLiteral("pristine"));
    QString error;
    ASSERT_TRUE(run(pristine, std::nullopt, error)) << error.toStdString();
    int n = 0;
    for (const char* database : kDatabasePaths) {
        for (const PathKindCase& k : kPathKinds) {
            SCOPED_TRACE(std::string(k.name) + " at " + database);
            // The box holds the installation and, next to it, the place a link points to.
            // Snapshots are taken of the box, so a change that went through the link to its target
            // is seen too.
            const QString box = home.file(QStringLiteral("case%1").arg(++n));
            ASSERT_TRUE(QDir().mkpath(box));
            const QString folder = copyOf(pristine, box + QStringLiteral("/install"));
            ASSERT_FALSE(folder.isEmpty());
            const QString path = QDir(folder).filePath(QLatin1String(database));
            const QString shown = QDir::toNativeSeparators(path);
            ASSERT_NO_FATAL_FAILURE(placeAt(path, k.kind, box + QStringLiteral("/elsewhere/") + QFileInfo(path).fileName(),
                                            QDir(folder).filePath(QStringLiteral("ini/GJ2.ini"))));
            const auto before = testsupport::treeOf(box);

            // The password change comes first and must change nothing, so the plain run below
            // meets exactly the same folder.
            EXPECT_FALSE(run(folder, QStringLiteral("seawallbeacon2718"), error));
            EXPECT_TRUE(error.startsWith(QStringLiteral("数据库密码没有改：数据库%1").arg(shown))) << error.toStdString();
            // A link gets its own text, even where its target is a good database, because it has
            // to say where the password can be changed instead. Any other kind is named for what
            // it is.
            if (k.asLink) {
                EXPECT_EQ(error, QStringLiteral("数据库密码没有改：数据库%1是指向%2的符号链接，数据库密码不经由链接修改："
                                                "请把数据库文件本身放在%1，或到数据库文件所在的程序文件夹修改数据库密码")
                                     .arg(shown, QDir::toNativeSeparators(QFile::symLinkTarget(path))));
            } else {
                EXPECT_EQ(error, QStringLiteral("数据库密码没有改：数据库%1不能用：它是%2，不是普通文件")
                                     .arg(shown, QString::fromUtf8(k.what)));
            }
            EXPECT_TRUE(sameTree(before, testsupport::treeOf(box)));

            // Cleared so that the refusal of the first run cannot be mistaken for a message of the
            // second.
            error.clear();
            EXPECT_EQ(run(folder, std::nullopt, error), k.plainOk) << error.toStdString();
            // Holds for the runs that succeed as well: where a link to a database is accepted, the
            // complete installation leaves nothing to write, and the link must not be replaced by
            // a file.
            EXPECT_TRUE(sameTree(before, testsupport::treeOf(box)));
            if (!k.plainOk) {
                EXPECT_TRUE(error.startsWith(QStringLiteral("数据库%1不能用：").arg(shown))) << error.toStdString();
                EXPECT_TRUE(error.contains(QString::fromUtf8(k.reason))) << error.toStdString();
            }
            // Some kinds have no word of their own, and then the reason checked above is all that
            // can be asked for.
            if (k.what) {
                EXPECT_TRUE(error.startsWith(QStringLiteral("数据库%1不能用：它是%2，").arg(shown, QString::fromUtf8(k.what))))
                    << error.toStdString();
            }
        }
    }
}

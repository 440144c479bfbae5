// kavrel-setup never writes into settings.ini a password that does not open every
// database, and changes only files of its installation. The built program runs as the
// unprivileged user; which password opens the databases is judged by opening them, and
// a refused run by the whole tree (modes, owners, hashes, link targets) before and after.
#include "params/database.h"
#include "params/installsetup.h"
#include "platform/installation.h"
#include "tests/params/pathkinds.h"
#include "tests/params/setuprun.h"
#include "tests/support/killedpasswordchange.h"
#include "tests/support/testsupport.h"
#include "tests/support/unprivileged.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using setuprun::everyDatabaseOpensWith;
using setuprun::makeKeyedInstallation;
using setuprun::runSetup;
using setuprun::SetupRun;

const QString kCustom = QStringLiteral("seawallbeacon2718");  // the databases' password
const QString kNew = QStringLiteral("harbourmole1618");       // a new one asked for
const QString kWrong = QStringLiteral("tidegauge3141");       // one that opens nothing

QString settingsPassword(const QString& folder)
{
    const platform::SettingsFile read = platform::readSettingsFile(QDir(folder).filePath(QStringLiteral("settings.ini")));
    return read.values.value(QStringLiteral("Database/Password")).toString();
}

// The first 300 bytes of a PNG picture: no INI file, yet QSettings reads it without a
// format error (and finds no password in it).
QByteArray pngStart()
{
    QImage picture(48, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 5, y * 5, (x * y) & 0xFF));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    return png.data().left(300);
}

// Replaces the content of the file at `path`, keeping its owner and mode.
void rewrite(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The old files that a password change keeps aside, in `folder`.
QStringList keptOldFiles(const QString& folder)
{
    QStringList found;
    for (const char* sub : {"", "ini", "Data"}) {
        const QDir dir(QDir(folder).filePath(QLatin1String(sub)));
        for (const QString& name : dir.entryList({QStringLiteral(".*.kavrel-setup-*.old")}, QDir::Files | QDir::Hidden))
            found << dir.filePath(name);
    }
    return found;
}

// What settings.ini is when the run starts.
enum class Settings {
    AsWritten,            // as kavrel-setup wrote it
    NoPasswordLine,       // its "Password=" line deleted
    EmptyPassword,        // "Password=" with nothing after it
    NonIni,               // a PNG's first bytes
    WrongPassword,        // a password that opens none of the databases
    DanglingLink,         // a link to a file that is not there (a disk not mounted)
    LinkToGoodFile,       // a link to the file as written, 0644, outside the installation
    KilledBeforeSettings, // a change to kCustom killed with every database swapped
    KilledAfterSettings,  // a change to kCustom killed once settings.ini held it
    // A change to kCustom killed with three databases swapped (the fourth kept aside, not
    // yet swapped), then settings.ini's "Password=" line deleted: nothing records it.
    SwapKilledNoPasswordLine,
    // A change to kCustom killed once settings.ini held it, with the old files kept, then
    // the "Password=" line deleted.
    DropOldKilledNoPasswordLine,
};

enum Option : unsigned {
    Force = 1,
    UnitNumbers = 2,      // --unit-numbers 1,2: the numbers ini/Tai.ini holds
    NewPassword = 4,      // --database-password kNew
    ServiceCode = 8,
    ExpertCode = 16,
    CurrentRight = 32,    // --current-database-password with the databases' password
    CurrentWrong = 64,    // --current-database-password kWrong
    CurrentKilledNew = 128,  // --current-database-password kCustom, the new one of a killed change
};
constexpr unsigned kPlain = 0;

enum class Outcome {
    Refused,    // nothing changed
    Untouched,  // exit 0, nothing changed
    Opens,      // exit 0, settings.ini's password opens every database
    Recovered,  // the interrupted change put right, settings.ini's password opens every database
    // The interrupted change put right, every database opens with `password`; settings.ini
    // still holds none.
    RecoveredUnrecorded,
    KeptAndNamed,  // nothing changed, every kept old file named
};

// What the databases are when the run starts, besides their password.
enum class Databases {
    AsMade,
    Damaged,             // Data/GJData.dat cut short: "database disk image is malformed"
    Locked,              // Data/BXLData2.dat held in an exclusive transaction by the test
    DamagedAndWrongKey,  // Data/GJData.dat cut short, Data/BXLData1.dat under another password
    Denied,              // ini/GJ1.ini root's, of mode 0600: the user may not read it
};

struct Row {
    const char* name;
    bool defaultKeyed;  // the databases are under the default password, else kCustom
    Settings settings;
    unsigned options;
    int exitCode;
    Outcome outcome;
    const char* password = nullptr;  // what settings.ini then holds (Opens); null: not judged
    const char* told = nullptr;      // in what the run says
    Databases databases = Databases::AsMade;
    const char* notTold = nullptr;  // not in what the run says
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

constexpr const char* kCurrentOption = "--current-database-password";
constexpr const char* kCustomPw = "seawallbeacon2718";
constexpr const char* kNewPw = "harbourmole1618";
constexpr const char* kDefaultPw = "lighthousekey907864";

#define BAD_SETTINGS_ROWS(kind, label)                                                                                   \
    Row{label "_NewPasswordAlone", false, kind, NewPassword, 1, Outcome::Refused, nullptr, kCurrentOption},               \
        Row{label "_NewPasswordFromRightCurrent", false, kind, NewPassword | CurrentRight, 0, Outcome::Opens, kNewPw},     \
        Row{label "_NewPasswordFromWrongCurrent", false, kind, NewPassword | CurrentWrong, 1, Outcome::Refused},           \
        Row{label "_ServiceCodeAlone", false, kind, ServiceCode, 1, Outcome::Refused, nullptr, kCurrentOption},           \
        Row{label "_ServiceCodeWithRightCurrent", false, kind, ServiceCode | CurrentRight, 0, Outcome::Opens, kCustomPw},  \
        Row{label "_Plain", false, kind, kPlain, 0, Outcome::Untouched},                                                  \
        Row{label "_ForceAlone", false, kind, Force, 1, Outcome::Refused, nullptr, kCurrentOption},                       \
        Row{label "_RightCurrentAlone", false, kind, CurrentRight, 0, Outcome::Opens, kCustomPw},                         \
        Row{label "_RightCurrentWithForce", false, kind, CurrentRight | Force, 0, Outcome::Opens, kCustomPw}

const Row kRows[] = {
    {"AsWritten_Plain", false, Settings::AsWritten, kPlain, 0, Outcome::Opens, kCustomPw},
    {"AsWritten_Force", false, Settings::AsWritten, Force, 0, Outcome::Opens, kCustomPw},
    {"AsWritten_UnitNumbers", false, Settings::AsWritten, UnitNumbers, 0, Outcome::Opens, kCustomPw},
    {"AsWritten_NewPassword", false, Settings::AsWritten, NewPassword, 0, Outcome::Opens, kNewPw},
    {"AsWritten_ServiceCode", false, Settings::AsWritten, ServiceCode, 0, Outcome::Opens, kCustomPw},
    {"AsWritten_ExpertCode", false, Settings::AsWritten, ExpertCode, 0, Outcome::Opens, kCustomPw},
    {"AsWritten_CurrentNotNeeded", false, Settings::AsWritten, CurrentRight, 1, Outcome::Refused, nullptr, kCurrentOption},
    BAD_SETTINGS_ROWS(Settings::NoPasswordLine, "NoPasswordLine"),
    {"EmptyPassword_ServiceCodeAlone", false, Settings::EmptyPassword, ServiceCode, 1, Outcome::Refused, nullptr,
     kCurrentOption},
    {"EmptyPassword_RightCurrentAlone", false, Settings::EmptyPassword, CurrentRight, 0, Outcome::Opens, kCustomPw},
    BAD_SETTINGS_ROWS(Settings::NonIni, "NonIni"),
    BAD_SETTINGS_ROWS(Settings::WrongPassword, "WrongPassword"),
    {"DefaultKeyedNoPasswordLine_NewPassword", true, Settings::NoPasswordLine, NewPassword, 0, Outcome::Opens, kNewPw},
    {"DefaultKeyedNoPasswordLine_ServiceCode", true, Settings::NoPasswordLine, ServiceCode, 0, Outcome::Opens, kDefaultPw},
    {"DefaultKeyedNonIni_NewPassword", true, Settings::NonIni, NewPassword, 0, Outcome::Opens, kNewPw},
    {"DefaultKeyedNonIni_ServiceCode", true, Settings::NonIni, ServiceCode, 0, Outcome::Opens, kDefaultPw},
    {"KilledBeforeSettings_NewPassword", true, Settings::KilledBeforeSettings, NewPassword, 0, Outcome::Opens, kNewPw},
    // Refused once the change is put right: what it says does not claim that nothing changed.
    {"KilledBeforeSettings_OldAsCurrent", true, Settings::KilledBeforeSettings, CurrentRight, 1, Outcome::Recovered,
     kDefaultPw, kCurrentOption, Databases::AsMade, "没有改动任何文件"},
    {"KilledAfterSettings_NewPassword", true, Settings::KilledAfterSettings, NewPassword, 0, Outcome::Opens, kNewPw},
    {"KilledAfterSettings_OldAsCurrent", true, Settings::KilledAfterSettings, CurrentRight, 1, Outcome::Recovered,
     kCustomPw, kCurrentOption, Databases::AsMade, "没有改动任何文件"},
    // Where settings.ini records no password, the change is put right only for the
    // installation as a whole.
    {"SwapKilledNoPasswordLine_NewAsCurrent", true, Settings::SwapKilledNoPasswordLine, CurrentKilledNew, 1,
     Outcome::KeptAndNamed, nullptr, kCurrentOption},
    {"SwapKilledNoPasswordLine_OldAsCurrent", true, Settings::SwapKilledNoPasswordLine, CurrentRight, 0,
     Outcome::Recovered, kDefaultPw},
    {"SwapKilledNoPasswordLine_Plain", true, Settings::SwapKilledNoPasswordLine, kPlain, 0, Outcome::RecoveredUnrecorded,
     kDefaultPw},
    {"DropOldKilledNoPasswordLine_NewAsCurrent", true, Settings::DropOldKilledNoPasswordLine, CurrentKilledNew, 0,
     Outcome::Recovered, kCustomPw},
    {"DropOldKilledNoPasswordLine_OldAsCurrent", true, Settings::DropOldKilledNoPasswordLine, CurrentRight, 0,
     Outcome::Recovered, kDefaultPw},
    {"DropOldKilledNoPasswordLine_Plain", true, Settings::DropOldKilledNoPasswordLine, kPlain, 0,
     Outcome::RecoveredUnrecorded, kDefaultPw},
    // A database that does not open for another reason than its key is named with the
    // reason and what to do; the password option is named for those that fail on their key.
    {"Damaged_ServiceCode", false, Settings::AsWritten, ServiceCode, 1, Outcome::Refused, nullptr, nullptr,
     Databases::Damaged, kCurrentOption},
    {"Damaged_ServiceCodeWithCurrent", false, Settings::AsWritten, ServiceCode | CurrentRight, 1, Outcome::Refused,
     nullptr, nullptr, Databases::Damaged, kCurrentOption},
    {"Damaged_NoPasswordLine_ServiceCodeWithCurrent", false, Settings::NoPasswordLine, ServiceCode | CurrentRight, 1,
     Outcome::Refused, nullptr, nullptr, Databases::Damaged, kCurrentOption},
    {"Locked_ServiceCode", false, Settings::AsWritten, ServiceCode, 1, Outcome::Refused, nullptr, nullptr,
     Databases::Locked, kCurrentOption},
    {"Denied_ServiceCode", false, Settings::AsWritten, ServiceCode, 1, Outcome::Refused, nullptr, nullptr,
     Databases::Denied, kCurrentOption},
    {"DamagedAndWrongKey_ServiceCode", false, Settings::AsWritten, ServiceCode, 1, Outcome::Refused, nullptr,
     "中的数据库密码打不开以上密码不符的数据库，没有改动任何文件：请加--current-database-password",
     Databases::DamagedAndWrongKey},
    {"DamagedAndWrongKey_ServiceCodeWithCurrent", false, Settings::AsWritten, ServiceCode | CurrentRight, 1,
     Outcome::Refused, nullptr, "用--current-database-password给出的密码打不开以上密码不符的数据库",
     Databases::DamagedAndWrongKey},
    {"DanglingLink_Plain", false, Settings::DanglingLink, kPlain, 1, Outcome::Refused, nullptr, "不存在"},
    {"DanglingLink_Force", false, Settings::DanglingLink, Force, 1, Outcome::Refused, nullptr, "不存在"},
    {"DanglingLink_UnitNumbers", false, Settings::DanglingLink, UnitNumbers, 1, Outcome::Refused, nullptr, "不存在"},
    {"DanglingLink_NewPassword", false, Settings::DanglingLink, NewPassword, 1, Outcome::Refused, nullptr, "不存在"},
    {"DanglingLink_ServiceCode", false, Settings::DanglingLink, ServiceCode, 1, Outcome::Refused, nullptr, "不存在"},
    {"DanglingLink_ExpertCode", false, Settings::DanglingLink, ExpertCode, 1, Outcome::Refused, nullptr, "不存在"},
    {"DanglingLink_Current", false, Settings::DanglingLink, CurrentRight, 1, Outcome::Refused, nullptr, "不存在"},
    {"LinkToGoodFile_Plain", false, Settings::LinkToGoodFile, kPlain, 0, Outcome::Untouched},
    {"LinkToGoodFile_ServiceCode", false, Settings::LinkToGoodFile, ServiceCode, 1, Outcome::Refused, nullptr, "符号链接"},
};

// The installation every row starts from, with its databases under the default password
// or kCustom: made once for the test program, when first needed.
QString pristine(bool defaultKeyed)
{
    static QTemporaryDir made;
    static QString keyed[2];
    QString& folder = keyed[defaultKeyed ? 1 : 0];
    if (folder.isEmpty() && made.isValid() && unprivileged::giveAway(made.path()))
        folder = makeKeyedInstallation(made.filePath(defaultKeyed ? QStringLiteral("default") : QStringLiteral("custom")),
                                  defaultKeyed ? params::defaultDatabasePassword() : kCustom);
    return folder;
}

class SetupRule : public ::testing::TestWithParam<Row> {};

// Puts settings.ini of `folder` (in `box`) into the state of `kind`.
void prepareSettings(const QString& box, const QString& folder, Settings kind)
{
    const QString settings = QDir(folder).filePath(QStringLiteral("settings.ini"));
    const QString elsewhere = QDir(box).filePath(QStringLiteral("elsewhere/settings.ini"));
    QByteArray text = readAll(settings);
    const qsizetype start = text.indexOf("Password=");
    const qsizetype end = text.indexOf('\n', start) + 1;
    ASSERT_TRUE(start >= 0 && end > start);
    switch (kind) {
    case Settings::AsWritten: return;
    case Settings::NoPasswordLine: return rewrite(settings, text.remove(start, end - start));
    case Settings::EmptyPassword: return rewrite(settings, text.replace(start, end - start, "Password=\n"));
    case Settings::NonIni: {
        rewrite(settings, pngStart());
        const platform::SettingsFile read = platform::readSettingsFile(settings);
        ASSERT_EQ(read.at, platform::SettingsAt::Read) << "read without a format error";
        ASSERT_FALSE(read.values.contains(QStringLiteral("Database/Password")));
        return;
    }
    case Settings::WrongPassword:
        return rewrite(settings, text.replace(start, end - start, "Password=" + kWrong.toUtf8() + '\n'));
    case Settings::DanglingLink:
        ASSERT_TRUE(QFile::remove(settings));
        ASSERT_TRUE(QFile::link(elsewhere, settings));
        ASSERT_TRUE(unprivileged::giveAway(box));
        return;
    case Settings::LinkToGoodFile:
        ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
        ASSERT_TRUE(QFile::rename(settings, elsewhere));
        ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0644), 0);
        ASSERT_TRUE(QFile::link(elsewhere, settings));
        ASSERT_TRUE(unprivileged::giveAway(box));
        return;
    case Settings::KilledBeforeSettings:
    case Settings::KilledAfterSettings: {
        const bool after = kind == Settings::KilledAfterSettings;
        testsupport::killPasswordChangeAt(folder, kCustom, after ? params::RekeyStep::DropOld : params::RekeyStep::Settings,
                                          settings);
        ASSERT_EQ(settingsPassword(folder), after ? kCustom : params::defaultDatabasePassword());
        // Before settings.ini: the databases are keyed with a password it does not hold;
        // after: the old files are still kept beside them.
        if (after) {
            ASSERT_FALSE(QDir(QDir(folder).filePath(QStringLiteral("ini")))
                             .entryList({QStringLiteral(".*.old")}, QDir::Files | QDir::Hidden)
                             .isEmpty());
        } else {
            ASSERT_FALSE(everyDatabaseOpensWith(folder, settingsPassword(folder)));
        }
        ASSERT_TRUE(unprivileged::giveAway(box));  // as if the user's own run had been killed
        return;
    }
    case Settings::SwapKilledNoPasswordLine:
    case Settings::DropOldKilledNoPasswordLine: {
        const bool swap = kind == Settings::SwapKilledNoPasswordLine;
        // The change takes the databases in the order of installationDatabases: the fourth
        // is ini/SendGJ2.ini.
        testsupport::killPasswordChangeAt(folder, kCustom, swap ? params::RekeyStep::Swap : params::RekeyStep::DropOld,
                                          swap ? QDir(folder).filePath(QStringLiteral("ini/SendGJ2.ini")) : settings);
        ASSERT_EQ(keptOldFiles(folder).size(), swap ? 4 : 9) << keptOldFiles(folder).join(' ').toStdString();
        text = readAll(settings);
        const qsizetype line = text.indexOf("Password=");
        ASSERT_GE(line, 0);
        rewrite(settings, text.remove(line, text.indexOf('\n', line) + 1 - line));
        ASSERT_TRUE(unprivileged::giveAway(box));
        return;
    }
    }
}

// A copy of the installation a row starts from (pristine) as `folder` in `box`, a folder of
// `home`, all of it given to the user, its settings.ini in the state of `settings`.
void startFrom(const testsupport::TempHome& home, bool defaultKeyed, Settings settings, QString& box, QString& folder)
{
    const QString start = pristine(defaultKeyed);
    ASSERT_FALSE(start.isEmpty()) << "the installation to start from could not be made";
    box = home.file(QStringLiteral("box"));
    ASSERT_TRUE(QDir().mkpath(box));
    folder = pathkinds::copyOf(start, QDir(box).filePath(QStringLiteral("install")));
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(unprivileged::giveAway(home.path()));
    ASSERT_NO_FATAL_FAILURE(prepareSettings(box, folder, settings));
}

} // namespace

// The rule, row by row: a run that writes settings.ini or keys a database knows the
// password that opens the databases, or changes nothing and names the way out.
TEST_P(SetupRule, SettingsIniAlwaysHoldsThePasswordThatOpensEveryDatabase)
{
    UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_SETUP_PROGRAM));
    const Row& row = GetParam();
    testsupport::TempHome home;
    QString box;
    QString folder;
    ASSERT_NO_FATAL_FAILURE(startFrom(home, row.defaultKeyed, row.settings, box, folder));

    const QString databasesPassword = row.defaultKeyed ? params::defaultDatabasePassword() : kCustom;
    QStringList options;
    QByteArray input;
    if (row.options & Force)
        options << QStringLiteral("--force");
    if (row.options & UnitNumbers)
        options << QStringLiteral("--unit-numbers") << QStringLiteral("1,2");
    // The options in another order than their lines: the current password's line comes first.
    if (row.options & NewPassword)
        options << QStringLiteral("--database-password");
    if (row.options & (CurrentRight | CurrentWrong | CurrentKilledNew)) {
        options << QLatin1String(kCurrentOption);
        input += ((row.options & CurrentRight) ? databasesPassword : (row.options & CurrentWrong) ? kWrong : kCustom).toUtf8()
                 + '\n';
    }
    if (row.options & NewPassword)
        input += kNew.toUtf8() + '\n';
    if (row.options & ServiceCode) {
        options << QStringLiteral("--service-code");
        input += "ABCDE\n";
    }
    if (row.options & ExpertCode) {
        options << QStringLiteral("--expert-code");
        input += "xyz\n";
    }

    const QString damaged = QDir(folder).filePath(QStringLiteral("Data/GJData.dat"));
    const QString wrongKey = QDir(folder).filePath(QStringLiteral("Data/BXLData1.dat"));
    const QString locked = QDir(folder).filePath(QStringLiteral("Data/BXLData2.dat"));
    const QString denied = QDir(folder).filePath(QStringLiteral("ini/GJ1.ini"));
    if (row.databases == Databases::Damaged || row.databases == Databases::DamagedAndWrongKey) {
        ASSERT_EQ(::truncate(QFile::encodeName(damaged).constData(), 6000), 0);
    }
    if (row.databases == Databases::DamagedAndWrongKey) {
        ASSERT_TRUE(QFile::remove(wrongKey));
        ASSERT_TRUE(QFile::copy(QDir(pristine(true)).filePath(QStringLiteral("Data/BXLData1.dat")), wrongKey));
        ASSERT_TRUE(unprivileged::giveAway(wrongKey));
    }
    if (row.databases == Databases::Denied) {
        ASSERT_TRUE(unprivileged::deny(denied, unprivileged::Denied::OtherOwner));
    }
    const auto before = testsupport::treeOf(box);
    const QStringList keptBefore = keptOldFiles(folder);
    // Another program's transaction, held while the run judges the database. Taken once the
    // tree is read: closing any descriptor of the file would let go of the engine's locks.
    params::Database holder;
    if (row.databases == Databases::Locked) {
        QString why;
        ASSERT_TRUE(params::OpenJetDatabase(holder, locked, databasesPassword, why)) << why.toStdString();
        ASSERT_TRUE(holder.exec("BEGIN EXCLUSIVE", why)) << why.toStdString();
    }
    const SetupRun run = runSetup(folder, options, input, true);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.output.toStdString();
    if (row.told) {
        EXPECT_TRUE(run.output.contains(QString::fromUtf8(row.told))) << run.output.toStdString();
    }
    if (row.notTold) {
        EXPECT_FALSE(run.output.contains(QString::fromUtf8(row.notTold))) << run.output.toStdString();
    }
    // Each database that does not open is named with why, and what to do.
    const auto names = [&](const QString& path, const QString& why) {
        return run.output.contains(QDir::toNativeSeparators(path) + why);
    };
    if (row.databases == Databases::Damaged || row.databases == Databases::DamagedAndWrongKey) {
        EXPECT_TRUE(names(damaged, QStringLiteral("打不开：database disk image is malformed"))
                    && run.output.contains(QStringLiteral("请从备份恢复它，或把它移到别处")))
            << run.output.toStdString();
    }
    if (row.databases == Databases::DamagedAndWrongKey) {
        EXPECT_TRUE(names(wrongKey, QStringLiteral("打不开：密码不符或不是数据库"))) << run.output.toStdString();
    }
    if (row.databases == Databases::Locked) {
        EXPECT_TRUE(names(locked, QStringLiteral("打不开：database is locked"))
                    && run.output.contains(QStringLiteral("请先关闭占用它的程序")))
            << run.output.toStdString();
    }
    if (row.databases == Databases::Denied) {
        EXPECT_TRUE(names(denied, QStringLiteral("打不开：") + qt_error_string(EACCES))) << run.output.toStdString();
    }
    for (const QString& secret : {kCustom, kNew, kWrong}) {
        EXPECT_FALSE(run.output.contains(secret)) << "a password is never shown";
    }
    // Each file is named once, by what was done to it, also where a change killed earlier
    // was put right first.
    for (const auto& [file, said] : setuprun::toldOfEachFile(run, folder)) {
        EXPECT_EQ(said.find(", "), std::string::npos) << file << " named more than once: " << said;
    }
    switch (row.outcome) {
    case Outcome::Refused:
    case Outcome::Untouched: EXPECT_TRUE(pathkinds::sameTree(before, testsupport::treeOf(box))); break;
    case Outcome::Opens:
    case Outcome::Recovered:
        if (row.password) {
            EXPECT_EQ(settingsPassword(folder), QString::fromUtf8(row.password));
        }
        EXPECT_TRUE(everyDatabaseOpensWith(folder, settingsPassword(folder)));
        if (row.outcome == Outcome::Recovered) {
            EXPECT_EQ(keptOldFiles(folder), QStringList());
        }
        break;
    case Outcome::RecoveredUnrecorded:
        EXPECT_EQ(settingsPassword(folder), QString());
        EXPECT_TRUE(everyDatabaseOpensWith(folder, QString::fromUtf8(row.password)));
        EXPECT_EQ(keptOldFiles(folder), QStringList());
        break;
    case Outcome::KeptAndNamed:
        EXPECT_TRUE(pathkinds::sameTree(before, testsupport::treeOf(box)));
        ASSERT_FALSE(keptBefore.isEmpty());
        for (const QString& kept : keptBefore) {
            EXPECT_TRUE(run.output.contains(QDir::toNativeSeparators(kept))) << run.output.toStdString();
        }
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SetupRule, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

namespace {

// A program standing in for Kavrel or Rondix on an installation: a child process of the
// test under that program's process name, holding folder.lock shared until the object goes.
class RunningProgram {
public:
    RunningProgram(const QString& folder, const char* processName)
    {
        const QByteArray lock = QFile::encodeName(QDir(folder).filePath(QStringLiteral("folder.lock")));
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            ::prctl(PR_SET_NAME, processName);
            const int fd = ::open(lock.constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0)
                ::_exit(1);
            char c = 'x';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char c = 0;
        holding_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~RunningProgram()
    {
        if (release_ >= 0)
            ::close(release_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};


struct HeldRow {
    const char* name;
    Settings settings;
    const char* removed;  // a file removed first; null: none
    QStringList options;
    QByteArray input;
    bool allOthersNamed;  // refused, naming every file it makes besides settings.ini (else `removed`, if any)
    bool passwordRefused;
    int exitCode;
};

void PrintTo(const HeldRow& row, std::ostream* out)
{
    *out << row.name;
}

const HeldRow kHeldRows[] = {
    {"Plain", Settings::AsWritten, nullptr, {}, {}, false, false, 0},
    {"ServiceCode", Settings::AsWritten, nullptr, {QStringLiteral("--service-code")}, "ABCDE\n", false, false, 0},
    {"ExpertCode", Settings::AsWritten, nullptr, {QStringLiteral("--expert-code")}, "xyz\n", false, false, 0},
    {"CurrentIntoSettingsWithoutPassword", Settings::NoPasswordLine, nullptr, {QLatin1String(kCurrentOption)},
     kCustom.toUtf8() + '\n', false, false, 0},
    {"PlainMakingPz1", Settings::AsWritten, "pz1.sys", {}, {}, false, false, 1},
    {"ServiceCodeMakingGJ2", Settings::AsWritten, "ini/GJ2.ini", {QStringLiteral("--service-code")}, "ABCDE\n", false,
     false, 1},
    {"Force", Settings::AsWritten, nullptr, {QStringLiteral("--force")}, {}, true, false, 1},
    {"ForceWithOtherUnitNumbers", Settings::AsWritten, nullptr,
     {QStringLiteral("--force"), QStringLiteral("--unit-numbers"), QStringLiteral("7,8")}, {}, true, false, 1},
    {"NewPassword", Settings::AsWritten, nullptr, {QStringLiteral("--database-password")}, kNew.toUtf8() + '\n', false,
     true, 1},
};

class SetupWhileProgramsRun : public ::testing::TestWithParam<HeldRow> {};

} // namespace

// While Kavrel and Rondix run on the folder (holding folder.lock shared), kavrel-setup
// writes settings.ini and nothing else: a run that would make, replace or re-key any other
// file is refused before anything changes (content, inode, time, mode), naming the files it
// would have written and the programs with their processes.
TEST_P(SetupWhileProgramsRun, OnlySettingsIniIsWrittenWhileKavrelOrRondixHoldsTheFolder)
{
    UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_SETUP_PROGRAM));
    const HeldRow& row = GetParam();
    testsupport::TempHome home;
    QString box;
    QString folder;
    ASSERT_NO_FATAL_FAILURE(startFrom(home, false, row.settings, box, folder));
    if (row.removed) {
        ASSERT_TRUE(QFile::remove(QDir(folder).filePath(QLatin1String(row.removed))));
    }
    const RunningProgram kavrel(folder, "kavrel");
    const RunningProgram rondix(folder, "rondix");
    ASSERT_TRUE(kavrel.holding() && rondix.holding());
    auto before = testsupport::snapshotOf(box);

    const SetupRun run = runSetup(folder, row.options, row.input, true);
    auto after = testsupport::snapshotOf(box);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.output.toStdString();
    if (row.exitCode == 0) {
        const std::string settings = QDir(folder).filePath(QStringLiteral("settings.ini")).toStdString();
        before.erase(settings);
        after.erase(settings);
        EXPECT_TRUE(pathkinds::sameTree(before, after)) << "nothing but settings.ini is written";
        EXPECT_TRUE(everyDatabaseOpensWith(folder, settingsPassword(folder)));
        return;
    }
    EXPECT_TRUE(pathkinds::sameTree(before, after));
    EXPECT_TRUE(run.output.contains(QStringLiteral("Kavrel（进程%1）").arg(kavrel.pid()))
                && run.output.contains(QStringLiteral("Rondix（进程%1）").arg(rondix.pid())))
        << run.output.toStdString();
    if (row.passwordRefused) {
        EXPECT_TRUE(run.output.contains(QStringLiteral("数据库密码没有改"))) << run.output.toStdString();
    }
    for (const char* file : pathkinds::kMadeFiles) {
        const bool named = row.allOthersNamed || (row.removed && qstrcmp(row.removed, file) == 0);
        EXPECT_EQ(run.output.contains(QDir::toNativeSeparators(QDir(folder).filePath(QLatin1String(file)))), named)
            << file << ": " << run.output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SetupWhileProgramsRun, ::testing::ValuesIn(kHeldRows),
                         [](const ::testing::TestParamInfo<HeldRow>& info) { return std::string(info.param.name); });

// A link at ini/ or Data/ (to another installation's folder, to an empty folder, to
// nothing) stops a password change and --force, as a link at a database does: neither
// re-keys nor writes through it. A plain run accepts it where it makes nothing there.
TEST(SetupFolderLinks, ALinkAtIniOrDataStopsEveryRunThatWouldChangeWhatItLeadsTo)
{
    UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_SETUP_PROGRAM));
    const QString start = pristine(false);
    const QString other = pristine(true);
    ASSERT_FALSE(start.isEmpty() || other.isEmpty()) << "the installations to start from could not be made";
    enum class Target { OtherInstallation, EmptyFolder, Nothing };
    const struct {
        const char* folder;
        Target target;
        bool plainOk;  // a plain run makes nothing there
    } cases[] = {
        {"Data", Target::OtherInstallation, true}, {"Data", Target::EmptyFolder, true}, {"Data", Target::Nothing, false},
        {"ini", Target::OtherInstallation, true},  {"ini", Target::EmptyFolder, false}, {"ini", Target::Nothing, false},
    };
    const struct {
        const char* name;
        QStringList options;
        QByteArray input;
    } runs[] = {
        {"a password change", {QStringLiteral("--database-password")}, kNew.toUtf8() + '\n'},
        {"--force", {QStringLiteral("--force")}, {}},
        {"a plain run", {}, {}},
    };
    for (const auto& c : cases) {
        testsupport::TempHome home;
        const QString box = home.file(QStringLiteral("box"));
        ASSERT_TRUE(QDir().mkpath(box));
        const QString folder = pathkinds::copyOf(start, QDir(box).filePath(QStringLiteral("install")));
        const QString otherCopy = pathkinds::copyOf(other, QDir(box).filePath(QStringLiteral("other")));
        ASSERT_FALSE(folder.isEmpty() || otherCopy.isEmpty());
        const QString link = QDir(folder).filePath(QLatin1String(c.folder));
        // The installation's own folder is kept beside it, so that it is compared too.
        ASSERT_TRUE(QDir().rename(link, QDir(box).filePath(QStringLiteral("moved"))));
        QString target = QDir(otherCopy).filePath(QLatin1String(c.folder));
        if (c.target == Target::EmptyFolder) {
            target = QDir(box).filePath(QStringLiteral("empty"));
            ASSERT_TRUE(QDir().mkpath(target));
        } else if (c.target == Target::Nothing) {
            target = QDir(box).filePath(QStringLiteral("unmounted/") + QLatin1String(c.folder));
        }
        ASSERT_TRUE(QFile::link(target, link));
        ASSERT_TRUE(unprivileged::giveAway(home.path()));
        for (const auto& r : runs) {
            SCOPED_TRACE(std::string(c.folder) + " a link to " + target.toStdString() + ", " + r.name);
            const bool plain = r.options.isEmpty();
            const auto before = testsupport::treeOf(box);
            const SetupRun run = runSetup(folder, r.options, r.input, true);
            EXPECT_EQ(run.exitCode, plain && c.plainOk ? 0 : 1) << run.output.toStdString();
            EXPECT_TRUE(pathkinds::sameTree(before, testsupport::treeOf(box)));
            if (run.exitCode != 0) {
                EXPECT_TRUE(run.output.contains(QDir::toNativeSeparators(link)) && run.output.contains(QStringLiteral("符号链接")))
                    << "names the link: " << run.output.toStdString();
            }
            if (c.target == Target::Nothing) {
                EXPECT_TRUE(run.output.contains(QStringLiteral("不存在"))) << "the reason is given";
            }
        }
    }
}

// Two kavrel-setup runs on one installation never overlap: while a password change is held
// at a step, a run that would write settings.ini is refused at once, changing nothing, so
// that it cannot write back the password the change replaces.
TEST(SetupRuns, ASecondRunIsRefusedWhileTheFirstHoldsTheInstallation)
{
    UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_SETUP_PROGRAM));
    const QString start = pristine(false);
    ASSERT_FALSE(start.isEmpty()) << "the installation to start from could not be made";
    testsupport::TempHome home;
    const QString folder = pathkinds::copyOf(start, home.file(QStringLiteral("install")));
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(unprivileged::giveAway(home.path()));
    const QString heldAt = QDir(folder).filePath(QStringLiteral("Data/GJData.dat"));

    int reached[2];
    int release[2];
    ASSERT_EQ(::pipe(reached), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        // The first run, as the user, held where it swaps a database for its re-keyed copy.
        ::close(reached[0]);
        ::close(release[1]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(unprivileged::kId, unprivileged::kId, unprivileged::kId) != 0
            || ::setresuid(unprivileged::kId, unprivileged::kId, unprivileged::kId) != 0)
            ::_exit(2);
        params::SetupRequest change;
        change.folder = folder;
        change.codeIterations = 1000;
        change.databasePassword = kNew;
        change.rekeyFault = [&](params::RekeyStep step, const QString& file) {
            if (step == params::RekeyStep::Swap && file == heldAt) {
                char c = 'x';
                (void)!::write(reached[1], &c, 1);
                (void)!::read(release[0], &c, 1);
            }
            return true;
        };
        params::SetupResult result;
        QString error;
        ::_exit(params::makeInstallation(change, result, error) ? 0 : 1);
    }
    ::close(reached[1]);
    ::close(release[0]);
    pollfd wait{reached[0], POLLIN, 0};
    char c = 0;
    const bool held = ::poll(&wait, 1, 120000) == 1 && ::read(reached[0], &c, 1) == 1;
    EXPECT_TRUE(held) << "the first run did not reach the step";

    if (held) {
        const auto before = testsupport::treeOf(home.path());
        const SetupRun second = runSetup(folder, {QStringLiteral("--service-code")}, "ABCDE\n", true);
        EXPECT_EQ(second.exitCode, 1) << second.output.toStdString();
        EXPECT_TRUE(second.output.contains(QStringLiteral("另一个kavrel-setup（进程%1）").arg(first)))
            << second.output.toStdString();
        EXPECT_TRUE(pathkinds::sameTree(before, testsupport::treeOf(home.path())));
    }
    ::write(release[1], "x", 1);
    ::close(release[1]);
    ::close(reached[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first run ends as it would have";
    EXPECT_EQ(settingsPassword(folder), kNew);
    EXPECT_TRUE(everyDatabaseOpensWith(folder, kNew));
}

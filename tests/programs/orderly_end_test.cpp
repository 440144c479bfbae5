// An end the system asks for is an orderly exit, for the built programs as the operator
// runs them (as the unprivileged user). Kavrel on its own bench (settings.ini [Link]
// Chip=bench), on a virtual X server under openbox, is sent SIGTERM, SIGHUP or SIGINT, or
// loses its X server as at a logout: it writes the unit configuration records back,
// removes kavrel.lock and makes the bench's last save, also with a box open or a command
// in flight. kavrel-bench ends on each of the three signals with its last save and its
// socket removed. A signal that the program's parent set to be ignored stays ignored, and
// kavrel-bench started with an unreadable standard input (as `nohup` leaves it) serves
// without spinning.
#include "bench/benchset.h"
#include "bench/unit.h"
#include "platform/benchsocketchiplibrary.h"
#include "tests/console/consoleprogram.h"
#include "tests/programs/builtprograms.h"
#include "tests/support/realinput.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QPushButton>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace builtprograms;

// --- What Kavrel leaves in its folder ---

struct RecordFile {
    std::vector<std::uint8_t> bytes;
    unsigned mode = 0;
    qint64 writtenNs = 0;  // the file's modification time
};

RecordFile recordFile(const QString& folder, int unitNo)
{
    const QString path = QDir(folder).filePath(QStringLiteral("pz%1.sys").arg(unitNo));
    RecordFile file;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return file;
    file.bytes = testsupport::readBytes(path);
    file.mode = st.st_mode & 07777;
    file.writtenNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return file;
}

qint64 nowNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The file times of the system lag its clock by up to a tick of its own.
constexpr qint64 kFileTimeSlackNs = 50000000;

// The units of the folder's bench, as bench.ini describes them.
std::vector<bench::UnitDescription> benchUnits(const QString& folder)
{
    bench::BenchDescription description;
    QString error;
    EXPECT_TRUE(bench::readBenchDescription(QDir(folder).filePath(QStringLiteral("bench.ini")), &description, &error))
        << error.toStdString();
    return description.units;
}

QString statePath(const QString& folder, const bench::UnitDescription& unit)
{
    return QDir(folder).filePath(QStringLiteral("bench/unit-%1.state").arg(unit.identity.serial));
}

// The clock of each unit (by serial) as its state file in `folder` keeps it, in unit ms.
std::map<QString, qint64> savedClocks(const QString& folder)
{
    std::map<QString, qint64> clocks;
    for (const bench::UnitDescription& d : benchUnits(folder)) {
        bench::Unit unit(d.identity, d.dataLength);
        QString error;
        if (unit.restore(testsupport::readBytes(statePath(folder, d)), &error))
            clocks[d.identity.serial] = unit.clockMs();
        else
            ADD_FAILURE() << error.toStdString();
    }
    return clocks;
}

// When the bench last saved unit 1.
QDateTime lastSave(const QString& folder)
{
    return QFileInfo(statePath(folder, benchUnits(folder).front())).lastModified();
}

// What Kavrel's own bench has run each unit's clock to at least, now: the clock of its last
// periodic save, run on by the real time since then (less a tick of the bench's clock and
// some slack) times the acceleration.
std::map<QString, qint64> clocksNowAtLeast(const QString& folder)
{
    bench::BenchDescription description;
    QString error;
    EXPECT_TRUE(bench::readBenchDescription(QDir(folder).filePath(QStringLiteral("bench.ini")), &description, &error));
    std::map<QString, qint64> floors = savedClocks(folder);
    for (const bench::UnitDescription& d : description.units) {
        const qint64 since = QFileInfo(statePath(folder, d)).lastModified().msecsTo(QDateTime::currentDateTime()) - 500;
        floors[d.identity.serial] += qint64(std::max<qint64>(since, 0) * description.acceleration);
    }
    return floors;
}

void expectClocksKept(const QString& folder, const std::map<QString, qint64>& atLeast)
{
    const std::map<QString, qint64> saved = savedClocks(folder);
    for (const auto& [serial, floor] : atLeast) {
        ASSERT_TRUE(saved.count(serial)) << serial.toStdString();
        EXPECT_GE(saved.at(serial), floor) << "unit " << serial.toStdString() << "'s last save";
    }
}

// --- Kavrel's window ---

// Where the centre of unit 1's button "开始试验" lies on the screen: the main window laid
// out by the program's own code at the size the program's window has.
QPoint testBeginButton(xserver::XServer& x, xcb_window_t window)
{
    consoletest::ConsoleProgram layout;
    layout.form.resize(x.size(window));
    layout.form.layout()->activate();
    layout.form.panel(0).Show_Frame->layout()->activate();
    QPushButton* button = layout.form.panel(0).Command_TestBegin;
    return x.onScreen(window).topLeft() + button->mapTo(&layout.form, button->rect().center());
}

// Clicks unit 1's "开始试验" as the operator does, again while the window does not take
// clicks yet (its units are being probed), until the box it asks shows.
bool askToBeginTheTest(Program& kavrel, Stage& stage)
{
    realinput::RealInput input(stage.server.display);
    if (!input.canSend())
        return false;
    const std::vector<xcb_window_t> shown = kavrel.windows(*stage.x);
    if (shown.size() != 1)
        return false;
    const QPoint at = testBeginButton(*stage.x, shown.front());
    for (QDeadlineTimer deadline(kStartCeilingMs); !deadline.hasExpired();) {
        input.clickAt(at);
        if (kavrel.waitUntil([&] { return kavrel.windows(*stage.x).size() == 2; }, 2000))
            return true;
    }
    return false;
}

// The installation with unit 1 displacement-zeroed (state 7): its test may be begun. The
// unit has no parameter block, so it answers no test start.
QString readyToBegin()
{
    static QTemporaryDir made;
    static QString folder;
    if (!folder.isEmpty() || !made.isValid() || !unprivileged::giveAway(made.path()))
        return folder;
    testsupport::TempHome home;
    const QString install = installationIn(home);
    if (install.isEmpty())
        return {};
    Stage stage;
    const auto bench = stage.start(Built::Bench, install);
    if (!untilRunning(*bench, Built::Bench, install, stage))
        return {};
    commandUnitOne(install, {2, 6});
    if (end(*bench, Built::Bench, stage, "units\n") != 0 || lastToldUnits(bench->output())[1].state != 7)
        return {};
    folder = pathkinds::copyOf(install, made.filePath(QStringLiteral("ready")));
    return folder;
}

enum class Meanwhile { Nothing, BoxOpen, CommandInFlight };

struct KavrelRow {
    const char* name;
    int signal;  // 0: the X server goes away
    Meanwhile meanwhile;
    int exitCode;
};

void PrintTo(const KavrelRow& row, std::ostream* out) { *out << row.name; }

const KavrelRow kKavrelRows[] = {
    {"SIGTERM", SIGTERM, Meanwhile::Nothing, 0},
    {"SIGHUP", SIGHUP, Meanwhile::Nothing, 0},
    {"SIGINT", SIGINT, Meanwhile::Nothing, 0},
    {"SIGTERMWithABoxOpen", SIGTERM, Meanwhile::BoxOpen, 0},
    {"SIGHUPWithACommandInFlight", SIGHUP, Meanwhile::CommandInFlight, 0},
    // Qt ends the program itself (status 1); what the exit leaves is written all the same.
    {"TheXServerGone", 0, Meanwhile::Nothing, 1},
};

const QString kBoxText = QStringLiteral("确定要开始试验吗？");
const QString kRefusedByTheUnit = QStringLiteral("不能开始试验");
const QString kFailedBox = QStringLiteral("第1台采集器，试验开始失败");

// Kavrel's tests run it on a desktop: a virtual X server of 1280 x 1024 under openbox.
class KavrelOnADesktop : public ::testing::Test {
protected:
    void SetUp() override { STAGE_WITH_OR_STOP(stage, (virtualx::Options{{1280, 1024}, QStringLiteral("openbox")})); }

    Stage stage;
    testsupport::TempHome home;
};

class KavrelAskedToEnd : public KavrelOnADesktop, public ::testing::WithParamInterface<KavrelRow> {};

TEST_P(KavrelAskedToEnd, WritesTheRecordsBackRemovesItsLockAndSavesTheBench)
{
    const KavrelRow& row = GetParam();
    const QString folder =
        installationIn(home, row.meanwhile == Meanwhile::Nothing ? pristine() : readyToBegin());
    ASSERT_FALSE(folder.isEmpty()) << "the installation to start from could not be made";
    const RecordFile setUp[] = {recordFile(folder, 1), recordFile(folder, 2)};
    for (const RecordFile& file : setUp)
        ASSERT_EQ(file.mode, 0644u) << "as kavrel-setup made them";

    const QDateTime started = QDateTime::currentDateTime();
    const auto kavrel = stage.start(Built::Kavrel, folder);
    ASSERT_TRUE(untilRunning(*kavrel, Built::Kavrel, folder, stage)) << kavrel->errors().toStdString();
    const QString lock = QDir(folder).filePath(QStringLiteral("kavrel.lock"));
    ASSERT_TRUE(QFileInfo::exists(lock));
    // Once Kavrel's bench has saved its units (every 10 s) and that save is some seconds
    // old, a save at the end shows.
    ASSERT_TRUE(kavrel->waitUntil(
        [&] { return lastSave(folder) > started && lastSave(folder).msecsTo(QDateTime::currentDateTime()) >= 2000; },
        60000));

    if (row.meanwhile != Meanwhile::Nothing) {
        ASSERT_TRUE(askToBeginTheTest(*kavrel, stage)) << kavrel->errors().toStdString();
    }
    if (row.meanwhile == Meanwhile::CommandInFlight) {
        // Yes to the box: the start goes to the unit, which never answers it; the link
        // waits for the reply some seconds.
        realinput::RealInput input(stage.server.display);
        ASSERT_TRUE(input.type(realinput::key::Return));
        ASSERT_TRUE(kavrel->waitUntil([&] { return kavrel->errors().contains(kRefusedByTheUnit); }, 30000))
            << kavrel->errors().toStdString();
    }
    const std::map<QString, qint64> clocks = clocksNowAtLeast(folder);
    const qint64 asked = nowNs();
    if (row.signal != 0) {
        ASSERT_EQ(::kill(pid_t(kavrel->pid()), row.signal), 0);
    } else {
        stage.server.stop();
    }

    EXPECT_EQ(kavrel->waitForExit(60000), row.exitCode) << kavrel->errors().toStdString();
    for (int n = 1; n <= 2; ++n) {
        const RecordFile file = recordFile(folder, n);
        EXPECT_EQ(file.bytes, setUp[n - 1].bytes) << "pz" << n << ".sys";
        EXPECT_EQ(file.mode, 0444u) << "pz" << n << ".sys";
        EXPECT_GE(file.writtenNs, asked - kFileTimeSlackNs) << "pz" << n << ".sys written at the end";
    }
    EXPECT_FALSE(QFileInfo::exists(lock));
    expectClocksKept(folder, clocks);

    const QString said = kavrel->errors();
    switch (row.meanwhile) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::BoxOpen:
        // Closed as Esc closes it (Cancel): the start never went to the unit.
        EXPECT_TRUE(said.contains(kBoxText)) << said.toStdString();
        EXPECT_FALSE(said.contains(kRefusedByTheUnit)) << said.toStdString();
        break;
    case Meanwhile::CommandInFlight:
        // The transaction ended first, with its failure, whose box closed by itself.
        EXPECT_TRUE(said.contains(kFailedBox)) << said.toStdString();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, KavrelAskedToEnd, ::testing::ValuesIn(kKavrelRows),
                         [](const ::testing::TestParamInfo<KavrelRow>& info) { return std::string(info.param.name); });

// Asked to end while the start's box tells of a damaged unit state: the box closes, the
// window is never shown, and Kavrel ends with status 0, its lock removed and the bench's
// units saved. The unit records stay as they were: no re-initialisation ever read them.
TEST_F(KavrelOnADesktop, AskedToEndFromTheStartsBoxItEndsWithoutShowingTheWindow)
{
    const QString folder = installationIn(home);
    ASSERT_FALSE(folder.isEmpty()) << "the installation to start from could not be made";
    const bench::UnitDescription second = benchUnits(folder).back();
    const QString damaged = statePath(folder, second);
    testsupport::writeBytes(damaged, {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e'});
    ASSERT_TRUE(unprivileged::giveAway(home.path()));
    const RecordFile setUp = recordFile(folder, 1);

    const auto kavrel = stage.start(Built::Kavrel, folder);
    ASSERT_TRUE(kavrel->waitForWindow(*stage.x, kStartCeilingMs)) << kavrel->errors().toStdString();
    ASSERT_EQ(::kill(pid_t(kavrel->pid()), SIGTERM), 0);

    EXPECT_EQ(kavrel->waitForExit(60000), 0) << kavrel->errors().toStdString();
    EXPECT_TRUE(kavrel->errors().contains(QDir::toNativeSeparators(damaged) + QStringLiteral(".damaged")))
        << "the box's text: " << kavrel->errors().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("kavrel.lock"))));
    EXPECT_EQ(savedClocks(folder).count(second.identity.serial), 1u) << "the fresh unit was saved";
    const RecordFile after = recordFile(folder, 1);
    EXPECT_EQ(after.mode, setUp.mode);
    EXPECT_EQ(after.writtenNs, setUp.writtenNs);
}

// Started with SIGHUP ignored (nohup): a SIGHUP changes nothing. Its bench saves twice more
// with the window still shown and the folder held; a SIGTERM then ends it in order.
TEST_F(KavrelOnADesktop, StartedWithSighupIgnoredItKeepsRunningAfterSighupAndEndsInOrderOnSigterm)
{
    const QString folder = installationIn(home);
    ASSERT_FALSE(folder.isEmpty()) << "the installation to start from could not be made";
    const auto kavrel = stage.start(Built::Kavrel, folder, [] { ::signal(SIGHUP, SIG_IGN); });
    ASSERT_TRUE(untilRunning(*kavrel, Built::Kavrel, folder, stage)) << kavrel->errors().toStdString();
    const QString lock = QDir(folder).filePath(QStringLiteral("kavrel.lock"));

    ASSERT_EQ(::kill(pid_t(kavrel->pid()), SIGHUP), 0);
    for (int save = 1; save <= 2; ++save) {
        const QDateTime before = lastSave(folder);
        EXPECT_TRUE(kavrel->waitUntil([&] { return lastSave(folder) > before; }, 60000)) << "periodic save " << save;
        EXPECT_EQ(kavrel->windows(*stage.x).size(), 1u);
        EXPECT_TRUE(QFileInfo::exists(lock));
    }

    ASSERT_EQ(::kill(pid_t(kavrel->pid()), SIGTERM), 0);
    EXPECT_EQ(kavrel->waitForExit(60000), 0) << kavrel->errors().toStdString();
    EXPECT_EQ(recordFile(folder, 1).mode, 0444u);
    EXPECT_FALSE(QFileInfo::exists(lock));
}

// --- kavrel-bench ---

// kavrel-bench as the user on a fresh copy of the installation, serving.
struct BenchRun {
    Stage stage;
    testsupport::TempHome home;
    QString folder;
    std::unique_ptr<Program> bench;

    // `inChild` as for programrun::Program.
    void start(std::function<void()> inChild = {})
    {
        ASSERT_TRUE(stage.user.ok());
        folder = installationIn(home);
        ASSERT_FALSE(folder.isEmpty()) << "the installation to start from could not be made";
        bench = stage.start(Built::Bench, folder, std::move(inChild));
        ASSERT_TRUE(untilRunning(*bench, Built::Bench, folder, stage)) << bench->errors().toStdString();
    }
};

class BenchAskedToEnd : public ::testing::TestWithParam<int> {};

TEST_P(BenchAskedToEnd, SavesTheUnitsRemovesTheSocketAndEndsWell)
{
    UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_BENCH_PROGRAM));
    BenchRun run;
    ASSERT_NO_FATAL_FAILURE(run.start());
    const QString& folder = run.folder;
    Program* bench = run.bench.get();
    const QString socket = QDir(folder).filePath(QStringLiteral("run/bench.sock"));
    ASSERT_TRUE(QFileInfo::exists(socket));

    bench->write("units\n");
    ASSERT_TRUE(bench->waitForOutput(QStringLiteral("unit 2:"), 30000));
    std::map<QString, qint64> clocks;
    const auto told = lastToldUnits(bench->output());
    const std::vector<bench::UnitDescription> units = benchUnits(folder);
    for (std::size_t i = 0; i < units.size(); ++i)
        clocks[units[i].identity.serial] = told.at(int(i) + 1).clockSeconds * 1000;
    ASSERT_EQ(::kill(pid_t(bench->pid()), GetParam()), 0);

    EXPECT_EQ(bench->waitForExit(60000), 0) << bench->errors().toStdString();
    EXPECT_FALSE(QFileInfo::exists(socket));
    expectClocksKept(folder, clocks);
}

INSTANTIATE_TEST_SUITE_P(Signals, BenchAskedToEnd, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGHUP ? "SIGHUP" : "SIGINT");
                         });

// Started as a shell's background job (SIGINT ignored): a SIGINT changes nothing. It saves
// its units again and answers its commands; a SIGTERM then ends it with its last save.
TEST(BenchStartedWithSigintIgnored, KeepsServingAfterSigintAndEndsOnSigterm)
{
    UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_BENCH_PROGRAM));
    BenchRun run;
    ASSERT_NO_FATAL_FAILURE(run.start([] { ::signal(SIGINT, SIG_IGN); }));
    const QString& folder = run.folder;
    Program* bench = run.bench.get();

    ASSERT_EQ(::kill(pid_t(bench->pid()), SIGINT), 0);
    // Its next periodic save comes; a bench that ended on the signal saved last and reads no
    // command after it.
    const QDateTime before = lastSave(folder);
    EXPECT_TRUE(bench->waitUntil([&] { return lastSave(folder) > before; }, 60000));
    bench->write("units\n");
    EXPECT_TRUE(bench->waitForOutput(QStringLiteral("unit 2:"), 30000)) << "it answers";

    ASSERT_EQ(::kill(pid_t(bench->pid()), SIGTERM), 0);
    EXPECT_EQ(bench->waitForExit(60000), 0) << bench->errors().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("run/bench.sock"))));
}

// The CPU time process `pid` has used, in ms (-1 when it is gone).
qint64 cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // After the name in brackets: state, then fields 4.. ; utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK);
}

// `nohup kavrel-bench &` from a terminal: standard input is a file open for writing only.
// The bench says once that it takes no commands, idles and serves.
TEST(BenchWithAnUnreadableInput, IdlesAndServes)
{
    UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_BENCH_PROGRAM));
    BenchRun run;
    ASSERT_NO_FATAL_FAILURE(run.start([] {
        const int unreadable = ::open("/dev/null", O_WRONLY);
        ::dup2(unreadable, STDIN_FILENO);
    }));
    const QString& folder = run.folder;
    Program* bench = run.bench.get();

    // Over three seconds of real time an idle bench uses a few milliseconds of CPU time;
    // one that spins on its input uses them whole.
    const qint64 cpuBefore = cpuMs(bench->pid());
    QElapsedTimer watched;
    watched.start();
    bench->waitUntil([&] { return watched.hasExpired(3000); }, 10000);
    const qint64 used = cpuMs(bench->pid()) - cpuBefore;
    EXPECT_LT(used, 600) << "ms of CPU time in " << watched.elapsed() << " ms";
    EXPECT_EQ(bench->errors().count(QStringLiteral("standard input cannot be read")), 1) << bench->errors().toStdString();

    platform::BenchSocketChipLibrary chips(QDir(folder).filePath(QStringLiteral("run/bench.sock")).toStdString());
    EXPECT_EQ(chips.openDevice(0), 0) << "it serves";
    chips.closeDevice(0);

    ASSERT_EQ(::kill(pid_t(bench->pid()), SIGTERM), 0);
    EXPECT_EQ(bench->waitForExit(60000), 0) << bench->errors().toStdString();
}

} // namespace

// The bench as a whole: its description, the default installation, and its units kept
// across restarts in the program folder.
#include "bench/benchset.h"
#include "platform/installation.h"
#include "platform/safefile.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/bench/wire_testunit.h"
#include "tests/support/testsupport.h"
#include "unitdriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace benchtest;
using testsupport::TempHome;

namespace {

// Opening with WriteOnly truncates, so a second call on the same path replaces the old text. The
// ASSERT returns from this helper only: the calling test is marked failed but runs on.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

// Checks the two outputs of the default installation against one table and against each other: the
// description is parsed from bench.ini, the unit records are read as raw bytes, and both must name
// the same serials, channels and beam types.
TEST(BenchInstallation, DefaultInstallationWritesTwoUnitsAndTheirConfigurationRecords)
{
    TempHome home;
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));

    struct Expect {
        const char* file;
        int unitNo;
        int channels;
        int beam;
        std::uint32_t ranges[3];
    };
    // The rows stand in the order of the units in bench.ini, because the loop uses one index for
    // both.
    const Expect expects[] = {{"pz1.sys", 1, 64, 1, {1130, 0, 3150}}, {"pz2.sys", 2, 16, 2, {1130, 0, 0}}};
    bench::BenchDescription d;
    QString error;
    ASSERT_TRUE(bench::readBenchDescription(home.file("bench.ini"), &d, &error)) << error.toStdString();
    ASSERT_EQ(d.units.size(), 2u);
    EXPECT_EQ(d.acceleration, 60.0);
    for (std::size_t i = 0; i < 2; ++i) {
        const Expect& e = expects[i];
        const platform::Bytes r = testsupport::readBytes(home.file(e.file));
        // The offsets used below: unit number at 0, serial at 1 to 6, beam type at 7, channel
        // count at 9 and 10, three 32-bit ranges from 11 to 22, and a ten-character text at 43 to
        // 52.
        ASSERT_EQ(r.size(), 64u) << e.file;
        EXPECT_EQ(r[0], e.unitNo);
        // The length of 6 has to be given: the serial has no terminator of its own, and the beam
        // type follows it at byte 7.
        const QString serial = QString::fromLatin1(reinterpret_cast<const char*>(&r[1]), 6);
        EXPECT_EQ(serial, d.units[i].identity.serial) << "the record names the unit the bench answers as";
        EXPECT_EQ(r[7], e.beam);
        EXPECT_EQ(le16(r, 9), static_cast<std::uint32_t>(e.channels));
        // Each range is put together from two 16-bit halves, the low one first. For k = 2 in
        // pz1.sys the halves lie at 19 and 21: 3150 and 0, which give 3150.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(le16(r, 11 + 4 * static_cast<std::size_t>(k)) | (le16(r, 13 + 4 * static_cast<std::size_t>(k)) << 16), e.ranges[k]);
        EXPECT_EQ(QString::fromLatin1(reinterpret_cast<const char*>(&r[43]), 10).size(), 10);
        // Only the form of the text is tested, by the dash in fifth place; its value is not
        // compared.
        EXPECT_EQ(r[43 + 4], '-');
        EXPECT_EQ(d.units[i].identity.channels, e.channels);
        EXPECT_EQ(d.units[i].identity.beamType, e.beam);
        EXPECT_EQ(d.units[i].chip, static_cast<int>(i));
    }
    EXPECT_EQ(d.units[0].identity.pressureClass, 2);
    EXPECT_EQ(d.units[1].identity.pressureClass, 0);
}

// The file size tells whose file it is: "mine" has 4 bytes, a written record 64.
TEST(BenchInstallation, ExistingFilesAreKeptUnlessOverwriteIsAsked)
{
    TempHome home;
    writeText(home.file("pz1.sys"), "mine");
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    EXPECT_EQ(testsupport::readBytes(home.file("pz1.sys")).size(), 4u);
    // A kept file does not stop the call from writing the one that is absent.
    EXPECT_EQ(testsupport::readBytes(home.file("pz2.sys")).size(), 64u);
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), true));
    EXPECT_EQ(testsupport::readBytes(home.file("pz1.sys")).size(), 64u);
}

// Runs each faulty text through readBenchDescription and looks for the part of the message that
// names the fault, then compares the message for an absent file as a whole.
TEST(BenchInstallation, BadDescriptionsAreRefusedWithTheirReason)
{
    TempHome home;
    struct Case {
        const char* text;
        const char* reason;
    };
    // Each text breaks one rule, so that the reason found can come from that rule alone. Two cases
    // sit right at a limit: 65 channels and pressure class 3 are refused, while the default
    // installation is accepted with 64 channels and class 2.
    const Case cases[] = {
        {"[Bench]\nAcceleration=60\n", "没有采集器"},
        {"[Unit1]\nChip=0\nSerial=12345\nChannels=8\nPressureClass=0\nBeamType=1\n", "Unit1/Serial应是六位十进制数字"},
        {"[Unit1]\nChip=0\nSerial=123456\nChannels=65\nPressureClass=0\nBeamType=1\n", "Channels"},
        {"[Unit1]\nChip=200\nSerial=123456\nChannels=8\nPressureClass=0\nBeamType=1\n", "Chip"},
        {"[Unit1]\nChip=0\nSerial=123456\nChannels=8\nPressureClass=3\nBeamType=1\n", "PressureClass"},
        {"[Unit1]\nChip=0\nSerial=123456\nChannels=8\nPressureClass=0\n", "没有Unit1/BeamType"},
        {"[Unit1]\nChip=0\nSerial=123456\nChannels=8\nPressureClass=0\nBeamType=1\n"
         "[Unit2]\nChip=0\nSerial=654321\nChannels=8\nPressureClass=0\nBeamType=1\n", "芯片0分给了两台采集器"},
        {"[Bench]\nAcceleration=0\n[Unit1]\nChip=0\nSerial=123456\nChannels=8\nPressureClass=0\nBeamType=1\n", "Acceleration"},
    };
    // Each reason names the file once, by its whole path.
    for (const Case& c : cases) {
        // The same path is used for each case, and the truncating write leaves nothing of the case
        // before.
        writeText(home.file("bench.ini"), c.text);
        bench::BenchDescription d;
        QString error;
        EXPECT_FALSE(bench::readBenchDescription(home.file("bench.ini"), &d, &error)) << c.text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_EQ(error.count(home.file("bench.ini")), 1) << error.toStdString();
    }
    bench::BenchDescription d;
    QString error;
    EXPECT_FALSE(bench::readBenchDescription(home.file("missing.ini"), &d, &error));
    EXPECT_EQ(error, QStringLiteral("没有试验台说明文件%1").arg(home.file("missing.ini")));
}

// Stops a bench in the middle of a running test and opens a second one on the same folder, which
// must go on from the same clock and status and bring the test to its end.
TEST(BenchSet, UnitsArePluggedAtTheirChipsAndKeepGoingAcrossRestarts)
{
    TempHome home;
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    BlockPlan plan;
    plan.channels = 2;
    plan.stages = {{500, 600, 0}, {1000, 600, 0}};
    // These two are declared outside the block because they must outlive the first bench, which
    // saves its units when it is destroyed at the closing brace.
    std::int64_t clockAtRestart = 0;
    platform::Bytes statusAtRestart;
    {
        platform::SimulatedChipLibrary chips;
        bench::BenchSet set(chips);
        QString error;
        ASSERT_TRUE(set.open(&error)) << error.toStdString();
        ASSERT_EQ(set.unitCount(), 2);
        EXPECT_TRUE(chips.isPlugged(0));
        EXPECT_TRUE(chips.isPlugged(1));
        EXPECT_EQ(set.chipOf(1), 1);
        EXPECT_EQ(send(set.unit(1), 1)[7], 2) << "unit 2 answers with its own serial, 240102";

        bench::Unit& unit = set.unit(0);
        startTest(unit, makeBlock(plan));
        set.elapse(5000);   // five real seconds at 60 times: five unit minutes
        // elapse() takes real milliseconds and applies the acceleration of the description: 5000 *
        // 60 = 300000.
        EXPECT_EQ(unit.clockMs(), 300000);
        // The restart must fall within the test. Had the test ended by now, the checks after the
        // restart would say nothing about carrying on a recording.
        ASSERT_EQ(unit.state(), bench::State_TestRunning);
        clockAtRestart = unit.clockMs();
        statusAtRestart = send(unit, 27);

        // Pulling and plugging back must leave the unit as it is: the clock and status noted just
        // before are the ones expected after the restart.
        set.pull(0);
        EXPECT_FALSE(chips.isPlugged(0));
        set.plug(0);
        EXPECT_TRUE(chips.isPlugged(0));
    }
    EXPECT_TRUE(QFile::exists(bench::BenchSet::statePath("240101")));

    // Library and set are both new, so what the unit knows now can only have come from its state
    // file.
    platform::SimulatedChipLibrary chips;
    bench::BenchSet set(chips);
    QString error;
    ASSERT_TRUE(set.open(&error));
    // An unusable state file would not make open() fail; it would be listed here and the unit
    // would start afresh. An empty list shows that the file was accepted.
    EXPECT_TRUE(set.problems().isEmpty());
    bench::Unit& unit = set.unit(0);
    EXPECT_EQ(unit.clockMs(), clockAtRestart);
    EXPECT_EQ(send(unit, 27), statusAtRestart);
    // One hour is more than the rest of the test needs, so the unit ends up waiting for its data
    // to be saved.
    set.advance(3600 * 1000);
    EXPECT_EQ(unit.state(), bench::State_WaitSaveData);
    const platform::Bytes image = send(unit, 33);
    // The size is 342 + 400 = 742 bytes. Byte 342 is thus the first one after the leading part,
    // and the mask below looks at its low four bits only.
    EXPECT_EQ(image.size(), 342u + 2 * 200);
    EXPECT_EQ(image[342] & 0x0F, 0x03) << "the first stage recorded before the restart";
}

// One bench at a time runs the units of a folder: a second set is refused before it reads
// or writes a unit's state, with the holder named, and takes them over, as they were left,
// once the first is gone.
TEST(BenchSet, OneSetAtATimeRunsTheUnitsAndTheNextGoesOnFromTheirSavedState)
{
    TempHome home;
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    std::int64_t clockLeft = 0;
    {
        platform::SimulatedChipLibrary chips;
        bench::BenchSet first(chips);
        QString error;
        ASSERT_TRUE(first.open(&error)) << error.toStdString();
        send(first.unit(0), 2);  // start-up: waiting for the status initialisation
        first.elapse(2000);
        // This save puts a state file in the folder, so the second set has something it could
        // wrongly read or replace.
        ASSERT_TRUE(first.saveState(&error)) << error.toStdString();
        first.elapse(3000);  // and on, unsaved until the first goes

        // Taken after the last save. The first set does not run again until the comparison, so a
        // difference could only come from the second set.
        const auto before = testsupport::snapshotOf(home.path());
        ASSERT_FALSE(before.empty());
        // The second set needs a library of its own: in the shared one chip 0 is plugged by the
        // first set, and isPlugged(0) could not show that the second plugged nothing.
        platform::SimulatedChipLibrary otherChips;
        {
            bench::BenchSet second(otherChips);
            EXPECT_FALSE(second.open(&error));
            EXPECT_EQ(second.unitCount(), 0);
            EXPECT_FALSE(otherChips.isPlugged(0));
            // Both sets live in this process, so the holder named is the test's own process
            // number.
            EXPECT_TRUE(error.contains(QStringLiteral("（进程%1）").arg(QCoreApplication::applicationPid())))
                << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("没有读写任何状态文件"))) << error.toStdString();
        }
        // Compared after the second set is destroyed, so that its destructor is covered too: a set
        // that never opened must not save on its way out.
        EXPECT_EQ(testsupport::snapshotOf(home.path()), before) << "the refused set read, wrote or removed nothing";
        // Read before the closing brace, where the first set saves its units for the last time and
        // gives up the folder.
        clockLeft = first.unit(0).clockMs();
    }
    platform::SimulatedChipLibrary chips;
    bench::BenchSet next(chips);
    QString error;
    ASSERT_TRUE(next.open(&error)) << error.toStdString();
    EXPECT_EQ(next.unit(0).state(), 2);
    // The explicit save was made 3000 real milliseconds before this clock value, so equality
    // proves the save at destruction.
    EXPECT_EQ(next.unit(0).clockMs(), clockLeft) << "the first kept its units until its last save";
}

// A folder without a bench description: the set is refused and leaves the folder as it
// found it (no folder bench/ is made for a bench that cannot run).
TEST(BenchSet, ASetRefusedForWantOfADescriptionLeavesTheFolderAsItWas)
{
    TempHome home;
    const auto before = testsupport::snapshotOf(home.path());
    {
        platform::SimulatedChipLibrary chips;
        bench::BenchSet set(chips);
        QString error;
        EXPECT_FALSE(set.open(&error));
        EXPECT_EQ(error, QStringLiteral("模拟试验台无法启动：没有试验台说明文件%1。运行kavrel-setup --home %2（不带其他选项）"
                                        "会补建它。")
                             .arg(home.file("bench.ini"), home.path()));
    }
    // Outside the block, so that the destruction of the refused set is covered as well as its
    // open().
    EXPECT_EQ(testsupport::snapshotOf(home.path()), before);
}

// Starts the bench on three damaged state files in turn, each to be set aside under the next free
// name, and then once more with the renaming made to fail.
TEST(BenchSet, EveryDamagedStateFileIsKeptUnderANameOfItsOwn)
{
    TempHome home;
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    // The folder is made by hand because the damaged file must lie there before a bench has run.
    QDir().mkpath(home.file("bench"));
    const QString state = bench::BenchSet::statePath("240101");
    const QString start = QStringLiteral("模拟采集器240101的状态文件%1不能用：不是采集器状态文件。采集器从头开始，").arg(state);
    // Each start finds another damaged state of the same unit: none is lost.
    const struct {
        // A different fill byte for each start makes the kept files distinguishable; with equal
        // contents an overwritten one would go unnoticed.
        char fill;
        const char* keptAs;
    } starts[] = {{'\x5A', ".damaged"}, {'\x5B', ".damaged-2"}, {'\x5C', ".damaged-3"}};
    for (const auto& s : starts) {
        SCOPED_TRACE(s.keptAs);
        // From the second round on this replaces the good state that the set of the round before
        // left behind.
        writeText(state, QByteArray(300, s.fill));
        platform::SimulatedChipLibrary chips;
        bench::BenchSet set(chips);
        QString error;
        ASSERT_TRUE(set.open(&error));
        // The whole list is compared, so the other unit, which has no state file at first, must
        // not be reported as a problem.
        EXPECT_EQ(set.problems(), QStringList{start + QStringLiteral("这个文件另存为%1%2").arg(state, s.keptAs)});
        EXPECT_EQ(set.unit(0).state(), bench::State_WaitStartup);
    }
    // Checked only after the last start, so that a later start overwriting an earlier kept file
    // would show.
    for (const auto& s : starts)
        EXPECT_EQ(testsupport::readBytes(state + s.keptAs), std::vector<std::uint8_t>(300, static_cast<std::uint8_t>(s.fill)))
            << s.keptAs;

    // A damaged state that cannot be set aside is told so, with the reason.
    writeText(state, QByteArray(300, '\x5D'));
    platform::SimulatedChipLibrary chips;
    bench::BenchSet set(chips);
    QString error;
    {
        // The fault covers open() only and is lifted at the brace, before the set is destroyed and
        // saves its units.
        const platform::WriteFaultScope refused(platform::WriteFault::RenameFails, "unit-240101.state.damaged");
        ASSERT_TRUE(set.open(&error));
    }
    EXPECT_EQ(set.problems(), QStringList{start + QStringLiteral("这个文件没能另存：Permission denied")});
    // The next name in the series would have been .damaged-4; a failed renaming must not leave a
    // file there.
    EXPECT_FALSE(QFileInfo::exists(state + ".damaged-4"));
    EXPECT_EQ(set.unit(0).state(), bench::State_WaitStartup);
}

// Puts each kind of unreadable file first in place of a unit's state and then in place of the
// description. The outcomes differ: a bad state costs the unit its past but the bench opens, a bad
// description refuses the whole bench.
TEST(BenchSet, AStateOrDescriptionThatCannotBeReadIsToldAtOnceAndTheUnitStartsAfresh)
{
    struct Kind {
        const char* name;
        std::function<void(const QString&)> make;
        QString reason;
        QString kind;  // what the description's message names before the reason
    };
    // A plain read would hang on two of these: opening a pipe waits for a writer, and /dev/zero
    // never comes to an end. The oversized file is a regular file, so its message names no kind.
    const Kind kinds[] = {
        {"a named pipe", [](const QString& p) { testsupport::makeUnreadable(p, testsupport::Unreadable::Pipe); },
         testsupport::unreadableReason(testsupport::Unreadable::Pipe), testsupport::kindNamed(testsupport::Unreadable::Pipe)},
        {"a file beyond the bound", [](const QString& p) { testsupport::makeUnreadable(p, testsupport::Unreadable::Huge); },
         testsupport::unreadableReason(testsupport::Unreadable::Huge), QString()},
        {"a link to a device without end", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); },
         QStringLiteral("不是普通文件"), QStringLiteral("它是设备文件，")},
    };
    // Opens the bench of the program folder, which must not wait on the file.
    auto openWithin = [](const testsupport::PipeReleaser& releaser,
                         const std::function<void(bench::BenchSet&, bool, const QString&)>& check) {
        platform::SimulatedChipLibrary chips;
        bench::BenchSet set(chips);
        QString error;
        QElapsedTimer clock;
        // Started right before open(), so that building the library and the set is not counted.
        clock.start();
        const bool opened = set.open(&error);
        EXPECT_TRUE(testsupport::tookNoWait(clock, releaser));
        // The check runs while the set is still alive; the set is destroyed when this function
        // returns.
        check(set, opened, error);
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        TempHome home;
        ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
        QDir().mkpath(home.file("bench"));
        const QString state = bench::BenchSet::statePath("240101");
        k.make(state);
        testsupport::PipeReleaser stateReleaser(state);
        openWithin(stateReleaser, [&](bench::BenchSet& set, bool opened, const QString& error) {
            ASSERT_TRUE(opened) << error.toStdString();
            // The path fills both places marked %1, the file complained of and the name it is kept
            // under.
            EXPECT_EQ(set.problems(), QStringList{QStringLiteral("模拟采集器240101的状态文件%1不能用：%2。采集器从头开始，"
                                                                 "这个文件另存为%1.damaged")
                                                      .arg(state, k.reason)});
            EXPECT_EQ(set.unit(0).state(), bench::State_WaitStartup);
        });
        // isFile() is false for a pipe and for a link to a device, so a regular file must have
        // taken their place.
        EXPECT_TRUE(QFileInfo(state).isFile()) << "the unit's state is saved afresh";

        const QString description = home.file("bench.ini");
        // The old file has to go first: neither a pipe nor a link can be made under a name that is
        // taken.
        QFile::remove(description);
        k.make(description);
        testsupport::PipeReleaser descriptionReleaser(description);
        openWithin(descriptionReleaser, [&](bench::BenchSet&, bool opened, const QString& error) {
            EXPECT_FALSE(opened);
            // For the link to /dev/zero the end of the message is the kind 它是设备文件， followed by the
            // reason 不是普通文件.
            EXPECT_EQ(error, QStringLiteral("文件%1无法读取：%2%3").arg(description, k.kind, k.reason));
        });
    }
}

// Talks to the second unit as the host does, in framed bytes through its wire end: writes a block
// in two parts, reads it back, starts the unit up and asks for its status.
TEST(BenchSet, UnitAnswersTheHostThroughItsWireEnd)
{
    TempHome home;
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    platform::SimulatedChipLibrary chips;
    bench::BenchSet set(chips);
    QString error;
    ASSERT_TRUE(set.open(&error));
    bench::WireEnd& wire = set.wire(1);
    auto exchange = [&wire](const platform::Bytes& packetBytes, std::size_t replyBytes) {
        const platform::Bytes nibbles = frame(packetBytes);
        wire.hostWrite(nibbles.data(), nibbles.size());
        // A byte travels as two on the wire, hence the doubled buffer. It is then cut to what
        // really came, so a short reply shows up as a short result and not as zeros at the end.
        platform::Bytes in(2 * replyBytes);
        in.resize(wire.hostRead(in.data(), in.size()));
        return join(in);
    };

    BlockPlan plan;
    plan.stages = {{500, 60, 0}};
    const platform::Bytes block = makeBlock(plan);
    // The block of 2435 bytes is sent as 2000 bytes at offset 0 and 435 at offset 2000.
    const platform::Bytes head(block.begin(), block.begin() + 2000), tail(block.begin() + 2000, block.end());
    EXPECT_EQ(exchange(packet(4, 20, 2000, 0, {0, 0, 0, 0}, head), 1), platform::Bytes{2});
    EXPECT_EQ(exchange(packet(4, 20, 435, 2000, {0, 0, 0, 0}, tail), 1), platform::Bytes{2});

    // A data reply carries 17 bytes ahead of its data: 2000 + 17 = 2017 here, and 435 + 17 = 452
    // for the second part. Both are stripped before the parts are joined.
    const platform::Bytes first = exchange(packet(7, 26, 2000, 0), 2017);
    ASSERT_EQ(first.size(), 2017u);
    EXPECT_EQ(le16(first, 5), 2435u) << "the unit announces its whole block";
    const platform::Bytes second = exchange(packet(7, 26, 435, 2000), 452);
    ASSERT_EQ(second.size(), 452u);
    platform::Bytes readBack(first.begin() + 17, first.end());
    readBack.insert(readBack.end(), second.begin() + 17, second.end());
    EXPECT_EQ(readBack, block);

    EXPECT_EQ(exchange(packet(6, 2, 0, 0), 1), platform::Bytes{2});
    const platform::Bytes status = exchange(packet(7, 27, 200, 0), 217);
    ASSERT_EQ(status.size(), 217u);
    // The state is byte 4 of the status data, after the same 17 leading bytes. It is compared with
    // the unit's own state too, so wire and unit must agree.
    EXPECT_EQ(status[17 + 4], bench::State_WaitInitialization);
    EXPECT_EQ(set.unit(1).state(), bench::State_WaitInitialization);
    EXPECT_EQ(set.unit(0).state(), bench::State_WaitStartup) << "unit 1 heard nothing";
}

TEST(BenchSet, StateIsPrivateAndAFailedSaveKeepsTheLastGoodState)
{
    TempHome home;
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    platform::SimulatedChipLibrary chips;
    bench::BenchSet set(chips);
    QString error;
    ASSERT_TRUE(set.open(&error)) << error.toStdString();
    ASSERT_TRUE(set.saveState(&error)) << error.toStdString();
    const QString state = bench::BenchSet::statePath("240101");
    // The owner's rights are left out of the mask; none of these four bits may be set.
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ(QFileInfo(state).permissions() & others, QFileDevice::Permissions()) << "no other user reads a unit's state";
    const std::vector<std::uint8_t> good = testsupport::readBytes(state);
    ASSERT_FALSE(good.empty());

    // Changes the units, so that a save which did reach the file would alter its bytes. Without
    // this the comparison with the good state would prove nothing.
    set.advance(600000);
    {
        // The name matches the first unit's file only, so one save fails while the other can go
        // through.
        const platform::WriteFaultScope full(platform::WriteFault::DiskFull, "unit-240101");
        EXPECT_FALSE(set.saveState(&error));
    }
    EXPECT_TRUE(error.contains("unit-240101.state")) << error.toStdString();
    EXPECT_TRUE(error.contains("No space left on device")) << error.toStdString();
    EXPECT_EQ(testsupport::readBytes(state), good);
    EXPECT_NE(testsupport::readBytes(bench::BenchSet::statePath("240102")).size(), 0u) << "the other unit was saved";

    // Both failing: both are named.
    const platform::WriteFaultScope full(platform::WriteFault::DiskFull, "unit-2401");
    // The shorter name matches both units' files, and this fault stays in force through the
    // periodic saves below.
    EXPECT_FALSE(set.saveState(&error));
    EXPECT_TRUE(error.contains("unit-240101.state") && error.contains("unit-240102.state")) << error.toStdString();

    // The periodic save tells of a failure once, not every ten seconds.
    QStringList told;
    set.saveFailed = [&told](const QString& why) { told << why; };
    // Three times ten real seconds bring three periodic saves, and each of them fails. One message
    // is expected, with the same text that saveState() gave, and it stays listed among the
    // problems.
    for (int i = 0; i < 3; ++i)
        set.elapse(10000);
    EXPECT_EQ(told, QStringList{error});
    EXPECT_TRUE(set.problems().contains(error));
}

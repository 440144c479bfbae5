// Whole test runs on a simulated unit: the state sequence driven by the commands the
// console enables, the run image decoded by hand against the model, the t90 schedule,
// loess soaking and a restart in the middle of a run.
#include "bench/consolidation.h"
#include "bench/unit.h"
#include "tests/support/testsupport.h"
#include "unitdriver.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QStringList>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

using namespace benchtest;
using bench::Unit;

namespace {

// The device codes the console can send in each unit state (menus and buttons).
std::set<int> enabledCodes(std::uint8_t state)
{
    // Codes listed together because a state enables either the whole group or none of it.
    std::set<int> valves{37, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58};
    std::set<int> always{3, 16, 59};
    // Builds a state's set from the codes enabled everywhere, the state's own codes and, if asked,
    // the valve group.
    auto with = [&](std::initializer_list<int> codes, bool withValves) {
        std::set<int> s = always;
        s.insert(codes);
        if (withValves)
            s.insert(valves.begin(), valves.end());
        return s;
    };
    switch (state) {
    case 0: return with({2, 33}, false);
    case 1: return with({2, 33}, false);
    case 2: return with({6, 26, 33, 38, 39}, true);
    case 3: return with({4, 6, 8, 11, 12, 13, 18, 20, 26, 32, 33, 38, 39}, true);
    case 4: return with({4, 5, 6, 26}, true);
    case 5: return with({6, 26}, true);
    case 7: return with({6, 7, 26, 33}, true);
    case 8: return with({11, 12, 26, 29, 30, 32, 33, 38, 39}, true);
    case 11: return with({13}, false);
    case 12: return with({9, 10, 34}, false);
    case 18:
    case 19: return with({26, 30, 32, 33}, true);
    // The states from 20 to 37 are those in which the unit works by itself; they allow the valve
    // codes. State 28, the processing after a test begins, and the states not listed above get
    // only the codes enabled everywhere.
    default: return state >= 20 && state <= 37 && state != 28 ? with({}, true) : always;
    }
}

// Drives a unit as the console and the bench program do: commands only where enabled,
// the clock in small steps, a status poll by state after each step.
class Bench {
public:
    // Keeps a reference, so the unit must outlive the bench. No state is recorded before the first
    // poll; a test that wants the starting state in visited() has to poll before its first
    // command.
    explicit Bench(Unit& unit) : unit_(unit) {}

    platform::Bytes operate(std::uint8_t code, std::uint16_t para1 = 0, const platform::Bytes& data = {})
    {
        // Checked before sending, since the command may change the state. A failed EXPECT does not
        // stop the test, so the command is sent all the same.
        EXPECT_TRUE(enabledCodes(unit_.state()).count(code))
            << "code " << int(code) << " is not enabled in state " << int(unit_.state());
        platform::Bytes reply = send(unit_, code, para1, 0, data);
        // Polling at once puts a state that lasts less than one clock step into the visited list.
        poll();
        return reply;
    }

    // Polls as the console does and checks the reported state.
    void poll()
    {
        const std::uint8_t s = unit_.state();
        // State 12 answers through the sensor status, which has the state in byte 0. States from
        // 20 on use the load status and the others the full status, both with the state in byte 4.
        const std::uint8_t code = s == 12 ? 34 : (s >= 20 ? 28 : 27);
        const platform::Bytes r = send(unit_, code);
        // at() throws on a reply that is too short, so the test fails instead of reading past the
        // end.
        EXPECT_EQ(code == 34 ? r.at(0) : r.at(4), s);
        // Only changes are stored, so the list does not depend on how often the unit was polled.
        if (visited_.empty() || visited_.back() != s)
            visited_.push_back(s);
    }

    // Steps the clock by `stepMs` until `until` holds or `limitMs` ran out.
    template <class Pred>
    bool runUntil(Pred until, std::int64_t limitMs, std::int64_t stepMs = 250)
    {
        // The condition is tested before the first step, so one that already holds costs no time.
        // The limit is inclusive: 2000 ms in steps of 250 gives nine steps, 2250 ms in all. Tests
        // that only want time to pass give a condition that is always false and ignore the result.
        for (std::int64_t t = 0; t <= limitMs; t += stepMs) {
            if (until())
                return true;
            unit_.advance(stepMs);
            // Sampling comes before polling, while the clock stands at the end of the step.
            onStep();
            poll();
        }
        return until();
    }

    bool runToState(std::uint8_t state, std::int64_t limitMs)
    {
        // Uses the default step of 250 ms; a state that comes and goes within one step is missed.
        return runUntil([&] { return unit_.state() == state; }, limitMs);
    }

    const std::vector<std::uint8_t>& visited() const { return visited_; }

    // Live readings at whole seconds of each held stage: (stage, second) -> channel values.
    std::map<std::pair<int, int>, std::vector<std::int32_t>> samples;
    // How many channels onStep() samples, counted from 1. A channel above this number has no entry
    // in the sample vectors.
    int channels = 4;

private:
    void onStep()
    {
        const bool holding = unit_.state() == bench::State_TestRunning;
        // Each entry into the running state counts as a new stage, including the return from
        // manual loading. Stage numbers therefore match the plan only in runs without such a
        // break.
        if (holding && !wasHolding_) {
            ++stage_;
            // The start is the clock at the step that first sees the load held, so it is only as
            // exact as the step length.
            holdStartMs_ = unit_.clockMs();
        }
        // The step that ends a stage still samples it: its last reading was taken then.
        const bool sample = holding || wasHolding_;
        // Updated after `sample` is worked out, which still needs the value from the step before.
        wasHolding_ = holding;
        // Only whole seconds since the start of the stage are kept. The step must divide 1000 ms,
        // or most seconds would have no sample.
        if (!sample || (unit_.clockMs() - holdStartMs_) % 1000 != 0)
            return;
        std::vector<std::int32_t> values;
        for (int c = 1; c <= channels; ++c)
            values.push_back(unit_.liveMicrons(c));
        samples[{stage_, static_cast<int>((unit_.clockMs() - holdStartMs_) / 1000)}] = values;
    }

    Unit& unit_;
    std::vector<std::uint8_t> visited_;
    bool wasHolding_ = false;
    // Starts below zero so that the first held stage gets index 0.
    int stage_ = -1;
    std::int64_t holdStartMs_ = 0;
};

bench::UnitIdentity identity(int channels = 4)
{
    // The serial is part of the refusal message expected further down, and a unit refuses a state
    // saved under another serial. Changing it here breaks the tests that restore a stored state.
    bench::UnitIdentity id;
    id.serial = QStringLiteral("318204");
    id.channels = channels;
    id.pressureClass = 2;
    return id;
}

// Three channels recorded (channel 2 not in use): a plain stage with stability checks,
// a t90 stage, and an unloading stage.
BlockPlan runPlan()
{
    BlockPlan plan;
    // This counts channel 2 although it is not in use: its block still takes up space in the run
    // image and stays empty.
    plan.channels = 3;
    plan.channelStates = {1, 0, 1};
    // Each stage is load in tenths of a kPa, seconds to the reading, and a value for the stability
    // checks. Zero seconds makes it a t90 stage read by the schedule, and a zero in the third
    // place means no checks. The 30 here goes with checks 60 s apart.
    plan.stages = {{500, 300, 30}, {4000, 0, 0}, {1000, 120, 0}};
    // Gaps between readings, not times: 6, 9, 45 and 75 give readings at 6, 15, 60 and 135 s.
    plan.schedule = {6, 9, 45, 75};
    plan.stride = 200;
    // In microns: the checks end when two successive values differ by less than 5.
    plan.stability = 5;
    return plan;
}

// Start-up to a test that has begun, through the enabled commands only.
void beginTest(Bench& bench, Unit& unit, const platform::Bytes& block)
{
    bench.operate(2);
    bench.operate(3);
    // Must come before code 4, because only state 3 enables the download.
    bench.operate(20, 0, block);    // the download goes through the parameter window
    bench.operate(4);
    // Zeroes the displacement straight from state 4 and so leaves out the zero-point pressure of
    // code 5.
    bench.operate(6);
    bench.operate(7);
    ASSERT_EQ(unit.state(), bench::State_Processing);
}

// One stage of one channel, with load in tenths of a kPa and values in microns. The count is the
// number of stability checks made.
struct Record {
    std::uint8_t flags = 0;
    std::uint8_t presence = 0;
    std::uint32_t load = 0;
    std::vector<std::int32_t> readings;
    std::int32_t stable = 0;
    int count = 0;
};

// Walks a channel block by the layout: flags, presence, load, readings, stable value,
// stable count, spare; ends at an end mark, an empty first byte or the block's tail.
std::vector<Record> decodeChannel(const platform::Bytes& block, int scheduleCount)
{
    std::vector<Record> records;
    std::size_t pos = 0;
    // An empty first byte marks a channel without data. It is tested only here, at the start of
    // the block.
    if (block.empty() || block[0] == 0)
        return records;
    // A low nibble of 8 or more is the end mark. No more than 24 records are taken, so damaged
    // data cannot keep the loop going.
    while (records.size() < 24 && pos + 6 < block.size() && (block[pos] & 0x0F) < 8) {
        Record r;
        r.flags = block[pos];
        r.presence = block[pos + 1];
        r.load = le16(block, pos + 2);
        // Bit 1 of the flags marks a plain stage with a single reading. Without it the stage is a
        // t90 stage with one reading for each schedule entry, and that number is not in the
        // record, so the caller has to give it.
        const int n = (r.flags & 0x02) ? 1 : scheduleCount;
        for (int k = 0; k < n; ++k)
            r.readings.push_back(decodeMicrons(le16(block, pos + 4 + 2 * static_cast<std::size_t>(k))));
        r.stable = decodeMicrons(le16(block, pos + 4 + 2 * static_cast<std::size_t>(n)));
        r.count = block.at(pos + 6 + 2 * static_cast<std::size_t>(n));
        records.push_back(r);
        // Eight fixed bytes and two for each reading: a plain record takes 10 bytes and a t90
        // record with four readings 16. A wrong schedule count would put all later records out of
        // step.
        pos += 8 + 2 * static_cast<std::size_t>(n);
    }
    return records;
}

} // namespace

TEST(UnitRun, WholeTestFollowsTheStateSequenceThroughEnabledCommands)
{
    Unit unit(identity());
    Bench bench(unit);
    BlockPlan plan = runPlan();
    plan.zeroPoint = true;
    plan.zeroPointPressure = 125;
    plan.firstUnload = 250;
    plan.secondUnload = 0;
    const platform::Bytes block = makeBlock(plan);

    // Puts state 1 at the head of the visited list.
    bench.poll();
    bench.operate(2);
    EXPECT_EQ(unit.state(), bench::State_WaitInitialization);
    bench.operate(3);
    bench.operate(20, 0, block);
    bench.operate(4);
    EXPECT_EQ(unit.state(), bench::State_WaitAddP0);
    bench.operate(5);
    EXPECT_EQ(unit.state(), bench::State_AddingP0);
    // The unit leaves the adding of pressure by itself; no command is sent while it works.
    ASSERT_TRUE(bench.runToState(bench::State_WaitDisplacementZero, 30000));
    EXPECT_EQ(unit.livePressure(), 125) << "the zero-point pressure is on";
    bench.operate(6);
    EXPECT_EQ(unit.state(), bench::State_WaitTestBegin);
    for (int c = 1; c <= 4; ++c)
        EXPECT_EQ(unit.liveMicrons(c), 0) << "displacement zeroed, channel " << c;
    bench.operate(7);
    ASSERT_TRUE(bench.runToState(bench::State_TestRunning, 30000));
    EXPECT_EQ(unit.livePressure(), 500);

    // Manual loading during the run, stopped, and the run goes on.
    bench.operate(40);
    EXPECT_EQ(unit.state(), bench::State_ManualLoading);
    // Lets the manual loading raise the pressure for a moment; the result is false by design.
    bench.runUntil([] { return false; }, 2000);
    EXPECT_GT(unit.livePressure(), 500);
    bench.operate(42);
    EXPECT_EQ(unit.state(), bench::State_LoadStopped);
    // After the stop the unit returns to the running stage by itself and brings the load back to
    // 500.
    ASSERT_TRUE(bench.runToState(bench::State_TestRunning, 10000));
    bench.runUntil([] { return false; }, 2000);
    EXPECT_EQ(unit.livePressure(), 500) << "the stage's load is back";

    ASSERT_TRUE(bench.runToState(bench::State_WaitSaveData, 4 * 3600 * 1000));
    EXPECT_EQ(unit.livePressure(), 0);
    const platform::Bytes status = send(unit, 27);
    // Channel 1 has its status in byte 10 and channel 2 in byte 13, each the third byte of its
    // slot.
    EXPECT_EQ(status[8 + 2], bench::Channel_TestEnded);
    EXPECT_EQ(status[8 + 3 + 2], bench::Channel_Blank) << "channel 2 not in use";

    const platform::Bytes image = bench.operate(33);
    // A header of 342 bytes and a block of 200 for each of the three channels, the unused one
    // included: 942 bytes.
    EXPECT_EQ(image.size(), 342u + 3 * 200);
    EXPECT_EQ(unit.state(), bench::State_DataSaved);
    bench.operate(3);
    EXPECT_EQ(unit.state(), bench::State_WaitPressureZero);

    // The run 23, 25, 8 is loading up to a held stage and comes twice, for 500 and 4000. The 30,
    // 33 between them is the manual loading and its stop, 26, 27, 8 is the unloading to 1000, and
    // 34, 35 is the unloading at the end.
    const std::vector<std::uint8_t> expected{1, 2, 3, 4, 20, 22, 5, 7, 28, 23, 25, 8, 30, 33, 8,
                                             23, 25, 8, 26, 27, 8, 34, 35, 18, 19, 3};
    EXPECT_EQ(bench.visited(), expected);
}

TEST(UnitRun, RunImageReadingsDecodeBackToTheModel)
{
    Unit unit(identity());
    Bench bench(unit);
    bench.channels = 3;
    const BlockPlan plan = runPlan();
    const platform::Bytes block = makeBlock(plan);
    beginTest(bench, unit, block);
    ASSERT_TRUE(bench.runToState(bench::State_WaitSaveData, 4 * 3600 * 1000));
    const platform::Bytes image = send(unit, 33);

    ASSERT_EQ(image.size(), 342u + 3 * 200);
    // The block's last 263 bytes, from 2172 to 2434, open the header. The channel count at 257 and
    // the bytes per channel at 261 are therefore the values that were sent.
    EXPECT_TRUE(std::equal(block.begin() + 2172, block.end(), image.begin())) << "header starts with the run section";
    EXPECT_EQ(image[257], 3);
    EXPECT_EQ(le16(image, 261), 200u);
    // Loads 50, 400, 100 kPa: three distinct loads, each with its apply time.
    const std::uint32_t t0 = le24(image, 267), t1 = le24(image, 270), t2 = le24(image, 273);
    EXPECT_GT(t0, 0u);
    EXPECT_GT(t1, t0);
    EXPECT_GT(t2, t1);
    // Entries after the last distinct load stay 0.
    EXPECT_EQ(le24(image, 276), 0u);

    EXPECT_EQ(image[342 + 200], 0) << "channel 2 is not in use: empty block";
    for (int c : {1, 3}) {
        // Channel blocks follow the header without gaps, channel 1 first: channel 3 has the bytes
        // from 742 to 941.
        const platform::Bytes channelBlock(image.begin() + 342 + (c - 1) * 200, image.begin() + 342 + c * 200);
        const std::vector<Record> records = decodeChannel(channelBlock, 4);
        ASSERT_EQ(records.size(), 3u) << "channel " << c;
        // at() throws when a second was not sampled, so a missing sample fails the test instead of
        // being compared with a made-up zero.
        auto live = [&](int stage, int second) { return bench.samples.at({stage, second}).at(static_cast<std::size_t>(c - 1)); };
        const bench::ChannelSoil soil = bench::soilOfChannel(c);

        // Stage 1: plain, stability checks every 60 s after the reading at 300 s.
        const Record& r0 = records[0];
        // Bit 1 set means one timed reading, and bit 0 clear means that stability checks follow
        // it.
        EXPECT_EQ(r0.flags, 0x12);
        EXPECT_EQ(r0.presence, 1);
        EXPECT_EQ(r0.load, 500u);
        EXPECT_EQ(r0.readings[0], live(0, 300));
        // The model takes kPa, so the load of 500 enters as 50. One micron is allowed for
        // rounding.
        EXPECT_NEAR(r0.readings[0], bench::micronsOf(bench::settlementAt(soil, 0, bench::finalSettlement(soil, 50, 50), 300)), 1)
            << "the first stage starts from the zeroed sample";
        ASSERT_GE(r0.count, 1);
        // Each check adds 60 s: with a count of 2 the stable value is the reading at 420 s.
        EXPECT_EQ(r0.stable, live(0, 300 + 60 * r0.count));
        // The last check is the first to change by less than 5 microns. The one before it must
        // still have changed by 5 or more, or the stage ran too long. With a count of 1 there is
        // no earlier check to compare.
        EXPECT_LT(std::abs(live(0, 300 + 60 * r0.count) - live(0, 300 + 60 * (r0.count - 1))), 5);
        if (r0.count > 1) {
            EXPECT_GE(std::abs(live(0, 300 + 60 * (r0.count - 1)) - live(0, 300 + 60 * (r0.count - 2))), 5);
        }

        // Stage 2: t90 readings at 6, 15, 60 and 135 s, no check.
        const Record& r1 = records[1];
        EXPECT_EQ(r1.flags, 0x11);
        EXPECT_EQ(r1.load, 4000u);
        EXPECT_EQ(r1.readings, (std::vector<std::int32_t>{live(1, 6), live(1, 15), live(1, 60), live(1, 135)}));
        // Without checks the last reading stands as the stable value and the count stays 0.
        EXPECT_EQ(r1.stable, r1.readings.back());
        EXPECT_EQ(r1.count, 0);
        EXPECT_GT(r1.readings[0], r0.stable) << "more settlement under the higher load";

        // Stage 3: unloading rebounds a little.
        const Record& r2 = records[2];
        // Bits 0 and 1 are both set: one timed reading and no checks.
        EXPECT_EQ(r2.flags, 0x13);
        EXPECT_EQ(r2.readings[0], live(2, 120));
        EXPECT_LT(r2.readings[0], r1.readings.back());
        // The rebound must stay small, so more than half of the first stage's settlement has to
        // remain.
        EXPECT_GT(r2.readings[0], r0.stable / 2);

        // Code 32 gives the same records, then presence 0.
        const platform::Bytes shown = send(unit, 32, static_cast<std::uint16_t>(c));
        EXPECT_EQ(shown, channelBlock);
        EXPECT_EQ(shown[8 + 10 + 48 + 1], 0) << "the record after the last has presence 0";
    }
}

TEST(UnitRun, T90StageReadsAtTheScheduleTimes)
{
    Unit unit(identity());
    Bench bench(unit);
    bench.channels = 1;
    BlockPlan plan;
    plan.channels = 1;
    plan.stages = {{4000, 0, 0}};
    plan.schedule = {6, 9, 45, 75};
    const platform::Bytes block = makeBlock(plan);
    beginTest(bench, unit, block);
    ASSERT_TRUE(bench.runToState(bench::State_TestRunning, 30000));
    // Code 29 gives three bytes for each channel with the seconds left until its next reading.
    EXPECT_EQ(le24(send(unit, 29), 0), 6u) << "first reading 6 s after the load is on";
    EXPECT_EQ(le24(send(unit, 29), 3), 0xFFFFFFu) << "channel 2 is not in use";
    bench.runUntil([] { return false; }, 7000);
    // The wait above takes 29 steps, 7.25 s. The second reading is due at 15 s, so 7.75 s are
    // left, shown as 8: the count is rounded up.
    EXPECT_EQ(le24(send(unit, 29), 0), 8u) << "the second reading comes 9 s after the first";

    ASSERT_TRUE(bench.runToState(bench::State_WaitSaveData, 3600 * 1000));
    const platform::Bytes image = send(unit, 33);
    const std::vector<Record> records = decodeChannel(platform::Bytes(image.begin() + 342, image.end()), 4);
    ASSERT_EQ(records.size(), 1u);
    const int times[] = {6, 15, 60, 135};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(records[0].readings[static_cast<std::size_t>(k)], bench.samples.at({0, times[k]})[0]) << "reading " << k;
        // One second earlier the value was different, so the reading was taken at that very second
        // and not merely near it.
        EXPECT_NE(records[0].readings[static_cast<std::size_t>(k)], bench.samples.at({0, times[k] - 1})[0]) << "reading " << k;
    }
}

TEST(UnitRun, LoessChannelWaitsForSoakingUnderManualJudgement)
{
    Unit unit(identity());
    Bench bench(unit);
    BlockPlan plan;
    plan.channels = 2;
    // State 2 makes channel 1 a loess channel, while channel 2 is an ordinary one in the same run.
    plan.channelStates = {2, 1};
    plan.stages = {{2000, 60, 0}, {2000, 60, 0}};
    plan.judgement = 0;
    beginTest(bench, unit, makeBlock(plan));
    // With judgement 0 the unit does not decide about soaking itself: the channel waits until a
    // command reports it soaked.
    ASSERT_TRUE(bench.runUntil([&] { return send(unit, 27)[8 + 2] == bench::Channel_WaitSoak; }, 3600 * 1000));
    // Taken before the soaking, as the base for the collapse checked at the end.
    const std::int32_t before = unit.liveMicrons(1);
    // More than ten minutes pass, far beyond the 60 s reading time, to show that waiting has no
    // time limit of that order.
    bench.runUntil([] { return false; }, 600 * 1000, 1000);
    EXPECT_EQ(send(unit, 27)[8 + 2], bench::Channel_WaitSoak) << "no reading while the sample waits";
    EXPECT_EQ(unit.state(), bench::State_TestRunning);

    bench.operate(11, 1 * 256 + 1);   // channel 1 soaked
    EXPECT_NE(send(unit, 27)[8 + 2], bench::Channel_WaitSoak);
    ASSERT_TRUE(bench.runToState(bench::State_WaitSaveData, 3600 * 1000));
    EXPECT_GT(unit.liveMicrons(1), before) << "the soaked sample collapses";
}

TEST(UnitRun, ProgressOverEndsTheStageAtOnce)
{
    Unit unit(identity());
    Bench bench(unit);
    BlockPlan plan;
    plan.channels = 1;
    plan.stages = {{500, 3600, 0}, {1000, 60, 0}};
    beginTest(bench, unit, makeBlock(plan));
    ASSERT_TRUE(bench.runToState(bench::State_TestRunning, 30000));
    bench.runUntil([] { return false; }, 10000);
    // Taken before the command. Sending and polling do not move the clock, so the unit must record
    // exactly this value.
    const std::int32_t now = unit.liveMicrons(1);
    bench.operate(16);
    EXPECT_EQ(unit.state(), bench::State_Loading) << "the next stage's load comes";
    const platform::Bytes shown = send(unit, 32, 1);
    // In a plain record the stable value is at byte 6, after flags, presence, load and one
    // reading.
    EXPECT_EQ(decodeMicrons(le16(shown, 6)), now) << "stable value of the ended stage";
}

TEST(UnitRun, RestartInTheMiddleOfARunGoesOnWhereItWas)
{
    Unit unit(identity());
    Bench bench(unit);
    const platform::Bytes block = makeBlock(runPlan());
    beginTest(bench, unit, block);
    // 400 s lies beyond the first reading at 300 s, so the saved state includes recorded data as
    // well as a stage in progress.
    ASSERT_TRUE(bench.runUntil([&] { return unit.clockMs() > 400 * 1000; }, 3600 * 1000));
    ASSERT_EQ(unit.state(), bench::State_TestRunning);

    const platform::Bytes saved = unit.save();
    Unit restarted(identity());
    QString error;
    ASSERT_TRUE(restarted.restore(saved, &error)) << error.toStdString();
    EXPECT_EQ(restarted.clockMs(), unit.clockMs());
    EXPECT_EQ(send(restarted, 27), send(unit, 27));
    EXPECT_EQ(send(restarted, 26), block);

    // Both units run on separately under a new bench each. Equal images at the end show that the
    // saved state holds everything the rest of the run depends on.
    for (Unit* u : {&unit, &restarted}) {
        Bench b(*u);
        ASSERT_TRUE(b.runToState(bench::State_WaitSaveData, 4 * 3600 * 1000));
    }
    EXPECT_EQ(send(restarted, 33), send(unit, 33));
}

TEST(UnitRun, DamagedStateIsRefusedAndTheUnitKeepsItsOwn)
{
    Unit unit(identity());
    Bench bench(unit);
    beginTest(bench, unit, makeBlock(runPlan()));
    bench.runUntil([] { return false; }, 20000);
    const platform::Bytes good = unit.save();

    platform::Bytes flipped = good;
    // A single flipped bit in the middle leaves the length right, so only a check of the content
    // can find it.
    flipped[flipped.size() / 2] ^= 0x40;
    platform::Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 3));
    bench::UnitIdentity other = identity();
    other.serial = QStringLiteral("999999");
    Unit stranger(other);
    const platform::Bytes foreign = stranger.save();
    // Changed content, missing end, another unit's serial, plain rubbish and no bytes at all:
    // different ways to fail, all with the same demand on the unit.
    const platform::Bytes cases[] = {flipped, cut, foreign, platform::Bytes(100, 0xAB), platform::Bytes{}};

    for (const platform::Bytes& bytes : cases) {
        Unit fresh(identity());
        // Restoring must be all or nothing. The saved bytes before and after are compared because
        // a half-applied state might not show in state() alone.
        const platform::Bytes before = fresh.save();
        QString error;
        EXPECT_FALSE(fresh.restore(bytes, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(fresh.save(), before) << error.toStdString();
        EXPECT_EQ(fresh.state(), bench::State_WaitStartup);
    }
}

// The kept state of `unit` with the field bytes at `at` of its payload (from its end when
// negative) replaced, wrapped again with a correct checksum: damage only the range checks
// can see.
platform::Bytes withField(const platform::Bytes& kept, int at, const QByteArray& value)
{
    QDataStream in(QByteArray(reinterpret_cast<const char*>(kept.data()), static_cast<qsizetype>(kept.size())));
    // The stream version is fixed for reading and writing so that the layout of the fields does
    // not change with the Qt in use.
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    QString serial;
    QByteArray payload;
    in >> magic >> version >> serial >> payload;
    // The new value replaces as many bytes as it has itself, so the fields behind it keep their
    // offsets. With -8 it covers the last 64-bit field.
    payload.replace(at < 0 ? payload.size() + at : at, value.size(), value);
    QByteArray whole;
    QDataStream out(&whole, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    // The checksum covers the payload only and is made after the change, so it matches the altered
    // bytes.
    out << magic << version << serial << payload << qChecksum(QByteArrayView(payload), Qt::ChecksumIso3309);
    return platform::Bytes(whole.begin(), whole.end());
}

// QDataStream writes big-endian by default, and the type decides the width. Callers name the type
// because a plain 0 would be written as four bytes where the field has two.
template <class T>
QByteArray bigEndian(T value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return bytes;
}

TEST(UnitRun, StateWithAValueOutOfRangeIsDamaged)
{
    Unit unit(identity());
    Bench bench(unit);
    beginTest(bench, unit, makeBlock(runPlan()));
    bench.runUntil([] { return false; }, 20000);
    const platform::Bytes good = unit.save();
    QString error;
    // The unchanged state must restore, so that a refusal below comes from the altered field and
    // not from the state itself.
    ASSERT_TRUE(Unit(identity()).restore(good, &error)) << error.toStdString();

    // Payload offsets: clock 0, state 8, block 9 (length word + 2435 bytes), data length
    // 2448, zeros 2450 (64 doubles), sensor statuses 2962, highest load 3028, set load
    // 3036, pressure from 3038, pressure since 3046, rate 3054, then four bytes and the
    // loess threshold, phase end 3068; the test's start is the last field.
    const struct {
        const char* field;
        // Some offsets in steps: 9 + 4 + 2435 = 2448, two more bytes give 2450, and 64 doubles of
        // 8 bytes lead to 2962. A field added to the saved state moves those behind it, and this
        // table has to follow.
        int at;
        QByteArray value;
    } cases[] = {
        {"clock before zero", 0, bigEndian<qint64>(-1)},
        {"clock at the end of time", 0, bigEndian<qint64>(std::numeric_limits<qint64>::max() - 1)},
        {"unknown state", 8, bigEndian<quint8>(6)},
        {"empty data area", 2448, bigEndian<quint16>(0)},
        {"huge sensor zero", 2450, bigEndian<double>(1e300)},
        {"sensor zero not a number", 2450 + 8 * 5, bigEndian<double>(std::nan(""))},
        {"sensor status 7", 2962 + 1, bigEndian<quint8>(7)},
        {"negative highest load", 3028, bigEndian<double>(-1.0)},
        {"pressure since far past", 3046, bigEndian<qint64>(std::numeric_limits<qint64>::min())},
        {"pressure since after the clock", 3046, bigEndian<qint64>(std::numeric_limits<qint64>::max() / 2)},
        {"phase end before zero", 3068, bigEndian<qint64>(-5)},
        {"test start after the clock", -8, bigEndian<qint64>(std::numeric_limits<qint64>::max() / 2)},
        {"test start before zero", -8, bigEndian<qint64>(-1)},
    };
    for (const auto& c : cases) {
        Unit fresh(identity());
        const platform::Bytes before = fresh.save();
        QString why;
        EXPECT_FALSE(fresh.restore(withField(good, c.at, c.value), &why)) << c.field;
        // The message has to name damage, so a refusal for some other reason does not pass.
        EXPECT_TRUE(why.startsWith(QStringLiteral("状态文件已损坏（"))) << c.field << ": " << why.toStdString();
        EXPECT_EQ(fresh.save(), before) << c.field;
    }
}

TEST(UnitRun, ClockStopsAtItsBoundAndTheStateStillRestores)
{
    Unit unit(identity());
    unit.advance(std::numeric_limits<std::int64_t>::max());
    // The second call would overflow a signed 64-bit clock if the first had not stopped at a
    // bound.
    unit.advance(std::numeric_limits<std::int64_t>::max());
    // 2^40 ms is about 35 years, so the bound is far beyond a real run. It must also lie within
    // what restore() accepts.
    EXPECT_GT(unit.clockMs(), std::int64_t(1) << 40);
    Unit restarted(identity());
    QString error;
    EXPECT_TRUE(restarted.restore(unit.save(), &error)) << error.toStdString();
    EXPECT_EQ(restarted.clockMs(), unit.clockMs());
}

TEST(UnitModel, SettlementIsTerzaghiLike)
{
    for (int c : {1, 17, 64}) {
        const bench::ChannelSoil soil = bench::soilOfChannel(c);
        // By definition t90 is the time at which 90 percent of the settlement is reached.
        EXPECT_NEAR(bench::degreeOfConsolidation(soil.t90Seconds, soil.t90Seconds), 0.9, 0.01);
        // Square root of time at first.
        const double early = bench::degreeOfConsolidation(soil.t90Seconds / 100, soil.t90Seconds);
        // A twenty-fifth of t90 is four times a hundredth of it, and the root of four is two.
        EXPECT_NEAR(bench::degreeOfConsolidation(soil.t90Seconds / 25, soil.t90Seconds), 2 * early, 1e-9);
        EXPECT_GT(bench::degreeOfConsolidation(5 * soil.t90Seconds, soil.t90Seconds), 0.999);
        // More settlement under more load; a small rebound on unloading.
        EXPECT_LT(bench::finalSettlement(soil, 100, 100), bench::finalSettlement(soil, 200, 200));
        // The second argument is the highest load so far. A sample at 100 after 400 stays lower
        // than one that had only 100, and the difference from 400 is the rebound.
        const double rebound = bench::finalSettlement(soil, 400, 400) - bench::finalSettlement(soil, 100, 400);
        EXPECT_GT(rebound, 0.0);
        EXPECT_LT(rebound, 0.25 * (bench::finalSettlement(soil, 400, 400) - bench::finalSettlement(soil, 100, 100)));
    }
    EXPECT_NE(bench::soilOfChannel(1).t90Seconds, bench::soilOfChannel(2).t90Seconds);
    EXPECT_EQ(bench::encodeMicrons(1234), 0x04D2);
    // The sign is the top bit and the rest is the plain size, not two's complement: 0x8000 +
    // 0x04D2 = 0x84D2.
    EXPECT_EQ(bench::encodeMicrons(-1234), 0x84D2);
    // A value too large for 15 bits stops at 32767 and does not run into the sign bit.
    EXPECT_EQ(bench::encodeMicrons(40000), 0x7FFF);
}

TEST(UnitRun, ServiceCommandsMoveTheStateAndComeBack)
{
    // From "waiting for pressure zeroing" with a parameter block of two stages: the
    // commands sent, the state right after, and the state once the unit has worked.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> codes;
        std::uint8_t after;
        std::int64_t workMs;
        std::uint8_t settled;
    };
    const Case cases[] = {
        {"self-check", {20, 19}, bench::State_PressureCheck, 3600 * 1000, bench::State_WaitPressureZero},
        {"zero calibration", {18}, bench::State_ShowFrequency, 60000, bench::State_ShowFrequency},
        {"calibration left by status initialisation", {18, 3}, bench::State_WaitPressureZero, 0, bench::State_WaitPressureZero},
        {"force unloading", {37}, bench::State_ForceUnloading, 60000, bench::State_ForceUnloaded},
        {"force initialisation after force unloading", {37, 59}, bench::State_WaitPressureZero, 60000, bench::State_WaitPressureZero},
        {"manual unloading stopped", {41, 42}, bench::State_LoadStopped, 60000, bench::State_WaitPressureZero},
        {"pressure zeroing", {4}, bench::State_WaitAddP0, 0, bench::State_WaitAddP0},
        {"reset", {17}, bench::State_Reset, 0, bench::State_Reset},
        {"start-up after reset", {17, 2}, bench::State_WaitInitialization, 0, bench::State_WaitInitialization},
    };
    BlockPlan plan;
    plan.stages = {{500, 60, 0}, {1000, 60, 0}};
    const platform::Bytes block = makeBlock(plan);
    for (const Case& c : cases) {
        Unit unit(identity());
        send(unit, 2);
        send(unit, 3);
        // Only code 20 carries data; the others get an empty payload.
        for (std::uint8_t code : c.codes)
            send(unit, code, 0, 0, code == 20 ? block : platform::Bytes{});
        EXPECT_EQ(unit.state(), c.after) << c.name;
        // With a time of 0 the clock stands still, and the row checks only that the state stays
        // where the command put it.
        unit.advance(c.workMs);
        EXPECT_EQ(unit.state(), c.settled) << c.name;
        EXPECT_EQ(send(unit, 27)[4], c.settled) << c.name;
    }
}

TEST(UnitRun, TestBeginIsRefusedWithoutAUsableBlockAndNotAnswered)
{
    struct Case {
        const char* name;
        std::optional<BlockPlan> plan;  // none: no block was ever written
        QString reason;
    };
    BlockPlan noStages;
    BlockPlan tooManyChannels;
    tooManyChannels.channels = 8;   // the unit has 4
    tooManyChannels.stages = {{500, 60, 0}};
    BlockPlan tooLarge;
    tooLarge.stages = {{500, 60, 0}};
    // 4 x 60000 is 240000 bytes against an area of 62000.
    tooLarge.stride = 60000;        // 4 x 60000 exceeds the data area
    const Case cases[] = {
        {"no block", std::nullopt, QStringLiteral("采集器中没有参数（先发送参数）")},
        {"no stages", noStages, QStringLiteral("参数中没有加荷级")},
        {"more channels than the unit", tooManyChannels, QStringLiteral("参数中使用8个通道，采集器只有4个通道")},
        {"memory too small", tooLarge, QStringLiteral("4个通道、每通道60000字节的数据超出采集器的数据区（62000字节）")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit unit(identity());
        QStringList said;
        unit.setReporter([&said](const QString& text) { said << text; });
        if (c.plan)
            send(unit, 20, 0, 0, makeBlock(*c.plan));
        // Code 6 is sent straight from state 3. The unit reaches the waiting state even without a
        // block; only the start itself needs one.
        for (std::uint8_t code : {2, 3, 6})
            send(unit, code);
        ASSERT_EQ(unit.state(), bench::State_WaitTestBegin);
        // command() returns false when the unit gives no answer.
        EXPECT_FALSE(unit.command(commandOf(7))) << "the start is not answered";
        EXPECT_EQ(unit.state(), bench::State_WaitTestBegin);
        EXPECT_EQ(send(unit, 33).size(), 342u) << "no channel blocks";
        // The whole list is compared, so exactly one message is expected and the commands before
        // the start must have said nothing.
        EXPECT_EQ(said, QStringList{QStringLiteral("模拟采集器318204不能开始试验，没有应答开始试验命令：") + c.reason});
    }

    // A start outside state 7 and a start the unit runs are answered, and nothing is said.
    Unit unit(identity());
    QStringList said;
    unit.setReporter([&said](const QString& text) { said << text; });
    // Before start-up the code is answered but has no effect on the state.
    EXPECT_TRUE(unit.command(commandOf(7)));
    EXPECT_EQ(unit.state(), bench::State_WaitStartup);
    send(unit, 20, 0, 0, makeBlock(runPlan()));
    for (std::uint8_t code : {2, 3, 6})
        send(unit, code);
    EXPECT_TRUE(unit.command(commandOf(7)));
    EXPECT_EQ(unit.state(), bench::State_Processing);
    EXPECT_TRUE(said.isEmpty());
}

namespace {

// Runs the unit's clock in steps of a second until it waits for its data to be saved.
void runToEnd(Unit& unit, std::int64_t limitMs = 4 * 3600 * 1000)
{
    // The limit ends the loop if the unit never gets there, and the ASSERT then reports it. That
    // ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    for (std::int64_t ms = 0; ms < limitMs && unit.state() != bench::State_WaitSaveData; ms += 1000)
        unit.advance(1000);
    ASSERT_EQ(unit.state(), bench::State_WaitSaveData);
}

} // namespace

TEST(UnitRun, LoadApplyTimesCountFromTheStartOfTheTestAcrossARestart)
{
    const platform::Bytes block = makeBlock(runPlan());
    Unit fresh(identity());
    startTest(fresh, block);
    // A unit that has run for 4700 hours, beyond what 24 bits of seconds hold, and is
    // restarted in the middle of its test.
    Unit aged(identity());
    // 4700 hours are 16,920,000 s, above the 16,777,215 that fit in 24 bits. The LL is needed
    // because the product in milliseconds exceeds a 32-bit int.
    aged.advance(4700LL * 3600 * 1000);
    startTest(aged, block);
    for (Unit* u : {&fresh, &aged})
        u->advance(1500 * 1000);
    ASSERT_EQ(aged.state(), bench::State_TestRunning);
    Unit restarted(identity());
    QString error;
    ASSERT_TRUE(restarted.restore(aged.save(), &error)) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(runToEnd(fresh));
    ASSERT_NO_FATAL_FAILURE(runToEnd(restarted));

    const platform::Bytes image = send(restarted, 33);
    const platform::Bytes loads = send(restarted, 30);
    // One unit ran from new and the other was aged and restarted, so equal images show that apply
    // times count from the test's start and not from the unit's clock.
    EXPECT_EQ(image, send(fresh, 33)) << "the same test gives the same run, whenever it began";
    EXPECT_EQ(loads, send(fresh, 30));
    // Loads 50, 400, 100 kPa: stage 1 loaded after the unit's 3 s of processing, the
    // others at their time into the test.
    const std::uint32_t t0 = le24(image, 267), t1 = le24(image, 270), t2 = le24(image, 273);
    EXPECT_EQ(t0, 3u);
    EXPECT_GT(t1, t0);
    EXPECT_GT(t2, t1);
    EXPECT_LT(t2, 4u * 3600);
    // Code 30 gives the same times from byte 195 on, three bytes each, with 0 after the last load.
    EXPECT_EQ((std::vector<std::uint32_t>{le24(loads, 195), le24(loads, 198), le24(loads, 201), le24(loads, 204)}),
              (std::vector<std::uint32_t>{t0, t1, t2, 0}));
}

// A state kept by the bench before the test's start was part of it (version 1), taken
// in the middle of a test that began when the unit had run an hour.
TEST(UnitRun, AStateOfTheFormerVersionGoesOnWithItsTest)
{
    QFile kept(testsupport::fixture(QStringLiteral("bench/unit-318204-v1-running.state")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << kept.fileName().toStdString();
    const QByteArray bytes = kept.readAll();
    Unit unit(identity());
    QString error;
    ASSERT_TRUE(unit.restore(platform::Bytes(bytes.begin(), bytes.end()), &error)) << error.toStdString();
    ASSERT_EQ(unit.state(), bench::State_TestRunning);
    // 3603 is the hour the unit had run and the 3 s of processing. The old state has no start of
    // the test, so its times count on the unit's own clock.
    EXPECT_EQ(le24(send(unit, 30), 195), 3603u);
    EXPECT_EQ(le24(send(unit, 30), 198), 5047u);

    // Its later stage counts as its earlier ones did; kept again, it goes on the same.
    Unit again(identity());
    // Saving and restoring once more must keep this way of counting, or the third load's time
    // would jump back below the second's.
    ASSERT_TRUE(again.restore(unit.save(), &error)) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(runToEnd(unit));
    ASSERT_NO_FATAL_FAILURE(runToEnd(again));
    const platform::Bytes image = send(unit, 33);
    EXPECT_EQ(image, send(again, 33));
    EXPECT_EQ(le24(image, 267), 3603u);
    EXPECT_EQ(le24(image, 270), 5047u);
    EXPECT_GT(le24(image, 273), 5047u);

    // The next test counts from its own start.
    for (std::uint8_t code : {3, 6, 7})
        send(unit, code);
    ASSERT_EQ(unit.state(), bench::State_Processing);
    unit.advance(10 * 1000);
    // Just the 3 s of processing, although the unit's clock is hours ahead: the old counting ended
    // with the old test.
    EXPECT_EQ(le24(send(unit, 30), 195), 3u);
}

TEST(UnitRun, T90StageWithoutScheduleHasNoReadingsAndEnds)
{
    Unit unit(identity());
    BlockPlan plan;
    plan.channels = 1;
    // Both stages have zero seconds, so they are t90 stages, and the plan gives no schedule. The
    // second also asks for stability checks.
    plan.stages = {{500, 0, 0}, {1000, 0, 30}};
    startTest(unit, makeBlock(plan));
    unit.advance(3600 * 1000);
    ASSERT_EQ(unit.state(), bench::State_WaitSaveData);
    const platform::Bytes image = send(unit, 33);
    // A schedule count of 0 gives records without readings, 8 bytes each, so the second starts at
    // byte 8.
    const std::vector<Record> records = decodeChannel(platform::Bytes(image.begin() + 342, image.end()), 0);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].flags, 0x11) << "t90, no check: an 8-byte record";
    EXPECT_EQ(records[1].flags, 0x10) << "t90 with checks";
    EXPECT_GE(records[1].count, 1);
}

TEST(UnitRun, LoessChannelsCheckStabilityAgainstTheLoessStandard)
{
    Unit unit(identity());
    BlockPlan plan;
    plan.channels = 2;
    plan.channelStates = {2, 1};
    plan.stages = {{2000, 60, 30}};
    // Two limits in microns, far apart on purpose: 1 for ordinary channels and 5000 for loess. If
    // a channel used the wrong one, its count would show it.
    plan.stability = 1;
    plan.loessStability = 5000;
    startTest(unit, makeBlock(plan));
    unit.advance(24 * 3600 * 1000);
    ASSERT_EQ(unit.state(), bench::State_WaitSaveData);
    const platform::Bytes image = send(unit, 33);
    // Header, then flags, presence and load in four bytes, one reading and the stable value: byte
    // 350. Channel 2 has its count 200 bytes later.
    const std::size_t count = 342 + 4 + 2 + 2;   // stable count of the first record
    EXPECT_EQ(image[count], 1) << "loess: the first check is within 5 mm";
    EXPECT_GT(image[200 + count], 1) << "consolidation: checks until the change is below 0.001 mm";
}

/*
 * Simulates one data-collection unit on a clock of its own. Commands move a state machine in the
 * model, and the clock moves only in advance(), which jumps from one due event to the next so that
 * phase ends, readings and stability checks happen at their exact times. A test runs from a
 * private copy of the parameter block, passes through loading, fine tuning and holding for each
 * stage, and writes its records into a byte memory that the read codes send back. The public
 * methods lock one mutex before they touch the model, and the model does no locking itself. save()
 * and restore() carry the model across restarts through a single field walk, and a restored model
 * is checked before it replaces the current one.
 */
#include "bench/unit.h"

#include "bench/consolidation.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

namespace bench {

namespace {

// The largest 64-bit value, so that "not due" loses every std::min of due times and never compares
// as reached. It must not have a duration added to it, as the sum would overflow.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
// All 24 bits set. Real times are clamped to one less, so that a client can tell a long wait from
// no wait at all.
constexpr std::uint32_t kNoTime = 0xFFFFFF;
// The pressure sensor follows the 64 channels. Fault states are indexed by channel number
// directly, which is why that array has 66 entries and takes index 65.
constexpr int kPressureSensor = 65;
// At this rate a move from 0 to 1000 (100 kPa) takes 2 seconds. checkModel() also uses it as the
// highest rate a kept state may hold.
constexpr double kLoadRate = 500.0;        // 0.1 kPa per second while the unit loads
constexpr double kManualRate = 100.0;      // 0.1 kPa per second under manual control
constexpr std::int64_t kFineTuneMs = 3000;
constexpr std::int64_t kHoldMs = 10000;    // end-of-test unloading holds, self-check stages
constexpr std::int64_t kProcessingMs = 3000;
constexpr std::int64_t kStoppedMs = 5000;
// Bounds of a kept state: a clock far beyond any run (some 30,000 years) that still
// leaves every sum of times far from overflowing, and positions within a metre.
constexpr std::int64_t kMaxClockMs = 1'000'000'000'000'000;
constexpr double kMaxMm = 1000.0;
constexpr std::int32_t kMaxMicrons = 10'000'000;

// Block offsets the unit runs with.
constexpr int kChannelEntries = 1713;
constexpr int kZeroPointFeature = 2136;
constexpr int kRingArea = 2137;
constexpr int kJudgement = 2139;
constexpr int kLoessThreshold = 2140;
constexpr int kStabilityStandard = 2142;
constexpr int kLoessStabilityStandard = 2144;
constexpr int kZeroPointPressure = 2146;
constexpr int kFirstUnload = 2127;
constexpr int kSecondUnload = 2131;
// Each stage takes 8 bytes from here: load (2), collection seconds (3) and check interval (3).
// Stage 0 starts at 2172, stage 1 at 2180. A stage whose load is 0 ends the list.
constexpr int kRunSection = 2172;
// Entries of 3 bytes, each the seconds from the previous reading to this one. The first zero entry
// ends the schedule.
constexpr int kSchedule = 2366;
constexpr int kChannelsInUse = 2429;
constexpr int kChannelDataLength = 2433;

// Little-endian: the bytes 0x34 0x12 give 0x1234. An offset whose bytes do not all lie inside the
// buffer reads as 0, which callers take as "not set" instead of reading out of bounds.
std::uint32_t u16(const platform::Bytes& b, std::size_t at)
{
    return at + 1 < b.size() ? static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8)) : 0u;
}

std::uint32_t u24(const platform::Bytes& b, std::size_t at)
{
    return at + 2 < b.size() ? static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) : 0u;
}

// Keeps the low 16 bits of the value. When both bytes do not fit, nothing is written, so a field
// is never left half stored.
void put16(platform::Bytes& b, std::size_t at, std::uint32_t v)
{
    if (at + 1 < b.size()) {
        b[at] = static_cast<std::uint8_t>(v & 0xFF);
        b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
}

void setByte(platform::Bytes& b, std::size_t at, std::uint8_t v)
{
    if (at < b.size())
        b[at] = v;
}

void put24(platform::Bytes& b, std::size_t at, std::uint32_t v)
{
    if (at + 2 < b.size()) {
        b[at] = static_cast<std::uint8_t>(v & 0xFF);
        b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
        b[at + 2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
    }
}

// Fine tuning counts as part of the movement: in both steps slotOf() shows a channel as waiting
// for its load.
bool isLoadingState(std::uint8_t s) { return s == State_Loading || s == State_LoadFineTune; }
bool isUnloadingState(std::uint8_t s) { return s == State_Unloading || s == State_UnloadFineTune; }

} // namespace

// One channel's part of the run and of its sample.
struct ChannelRun {
    // The sample: where the current stage's settlement started and where it heads.
    std::int64_t stageStartMs = 0;
    // settlementMm() moves from startMm to targetMm as time passes since stageStartMs. The three
    // belong together: whoever changes one must first read the present settlement and set it as
    // the new start, or the sample jumps.
    double startMm = 0.0;
    double targetMm = 0.0;
    // The stage as the unit records it.
    bool inUse = false;
    // While this is set on any channel in use, the stage cannot end for the whole unit.
    bool stageOpen = false;        // readings or checks still to come
    // Holds back the channel's readings and checks while its stage stays open, so the run waits
    // here until a soak command or a forced end of the stage.
    bool soakWaiting = false;      // loess sample waiting to be soaked
    // Stays set through later stages and is not cleared by beginTest(). Only a new sample starts
    // unsoaked, so the collapse is added once per sample.
    bool soaked = false;
    std::int32_t readingsPlanned = 0;
    std::int32_t readingsTaken = 0;
    std::int32_t checkCount = 0;
    std::int64_t nextCheckMs = kNever;
    std::int32_t lastMicrons = 0;  // last collected reading: what the unit displays in a run
    std::uint32_t recordPos = 0;   // offset of the open record within the channel block
    std::uint32_t nextPos = 0;     // where the next record goes
    // When false, the channel still takes its readings and checks and so still paces the run, but
    // nothing of the stage reaches memory.
    bool recording = false;        // the open record has room in memory
    std::int32_t stagesRecorded = 0;
};

// The whole state of the unit apart from its identity and reporter. Its methods expect the caller
// to hold the unit's mutex.
struct Unit::Model {
    // Points at the owning Unit's identity and is used without a null check, so it must be set
    // before any other method runs, as the constructor and restore() do.
    const UnitIdentity* identity = nullptr;
    std::int64_t clockMs = 0;
    std::uint8_t state = State_WaitStartup;
    platform::Bytes block = platform::Bytes(kBlockSize, 0);
    std::uint16_t dataLength = kDefaultDataLength;

    // Sensors and air system.
    std::array<double, 64> zeroMm{};
    // Indexed by channel number from 1, with 65 for the pressure sensor. 0 means no fault.
    std::array<std::uint8_t, 66> sensorFault{};
    double maxLoadKpa = 0.0;
    std::uint16_t setLoad = 0;        // 0.1 kPa
    double pressureFrom = 0.0;        // 0.1 kPa at pressureSinceMs
    std::int64_t pressureSinceMs = 0;
    double pressureRate = kLoadRate;
    std::uint8_t netValves = 0;
    std::uint8_t valveFlags = 0x01;   // exhaust valve closed
    std::uint8_t cursorChannel = 1;
    bool judgeAuto = false;
    std::uint16_t loessThreshold = 0;

    // Timed phases (loading, fine tuning, processing, holds).
    std::int64_t phaseEndMs = kNever;
    // Where the unit returns when a stopped manual load has timed out, or when processing ends
    // without a test waiting to start.
    std::uint8_t resumeState = State_WaitPressureZero;
    std::uint8_t afterCursorState = State_WaitPressureZero;
    std::int32_t checkStage = 0;      // self-check

    // The run.
    bool runActive = false;
    bool holding = false;             // the stage's load is on; readings run
    // Copied from the block when a test begins, so that parameters sent during the test do not
    // change its loads, schedule or record layout. The stage, schedule and stride helpers below
    // read this copy.
    platform::Bytes runBlock = platform::Bytes(kBlockSize, 0);
    platform::Bytes header = platform::Bytes(kRunHeaderSize, 0);
    // Holds one area of stride() bytes per channel. It is empty until a test begins and stays
    // after the test ends so that the data can still be read.
    platform::Bytes memory;
    // -1 between the start of a test and its first load. The end of the processing phase uses this
    // to tell that stage 0 has to be started.
    std::int32_t stage = 0;
    std::int32_t stageCount = 0;
    std::int32_t distinctLoads = 0;
    std::array<std::uint32_t, kMaxStages> applyTimes{};
    std::array<ChannelRun, 64> channels{};
    // When the running test began (code 7): its load-apply times count from here, so that
    // they stay within their 24 bits however long the unit has run before.
    std::int64_t testStartMs = 0;

    // Writes in progress.
    std::uint8_t pendingCode = 0;
    // 0 when no write is open, so a late chunk that does not start at offset 0 finds nothing to
    // continue.
    std::uint16_t pendingPara1 = 0;
    std::uint32_t pendingNeed = 0;
    std::uint32_t pendingReceived = 0;
    platform::Bytes pending;

    // Application download.
    platform::Bytes application;
    bool applicationStarted = false;

    // --- sensors -----------------------------------------------------------------
    double settlementMm(int channel, std::int64_t atMs) const
    {
        const ChannelRun& ch = channels[static_cast<std::size_t>(channel - 1)];
        // A moment before the stage start counts as the start itself, so the elapsed time is never
        // negative.
        const double seconds = static_cast<double>(std::max<std::int64_t>(0, atMs - ch.stageStartMs)) / 1000.0;
        return settlementAt(soilOfChannel(channel), ch.startMm, ch.targetMm, seconds);
    }
    static double sensorOffsetMm(int channel) { return 2.0 + 0.05 * channel; }
    // The reading is relative to the zero stored by command 6, which saves this same sum of offset
    // and settlement. Directly after zeroing the difference is therefore 0.
    std::int32_t microns(int channel, std::int64_t atMs) const
    {
        return micronsOf(sensorOffsetMm(channel) + settlementMm(channel, atMs) - zeroMm[static_cast<std::size_t>(channel - 1)]);
    }
    std::uint32_t frequency(int channel) const
    {
        // Falls as the guide rod goes in; steady within a few counts.
        const double mm = sensorOffsetMm(channel) + settlementMm(channel, clockMs);
        // The count falls by 40 per millimetre and gains 0, 1 or 2 with the clock second. Channel
        // 1 with no settlement sits at 2.05 mm, so it shows 2400 + 13 - 82 = 2331 plus that
        // ripple.
        return static_cast<std::uint32_t>(2400 + 13 * channel - std::lround(mm * 40.0) + (clockMs / 1000) % 3);
    }
    std::uint32_t pressureFrequency() const
    {
        return static_cast<std::uint32_t>(1500 + livePressure() / 10 + (clockMs / 1000) % 3);
    }
    std::uint16_t livePressure() const
    {
        // The pressure is not stored but worked out from the last change of load. From 0 towards
        // 1000 at 500 per second it is 500 after one second and 1000 after two; min and max then
        // hold it at the target in either direction.
        const double moved = pressureRate * static_cast<double>(clockMs - pressureSinceMs) / 1000.0;
        const double target = setLoad;
        const double p = pressureFrom < target ? std::min(target, pressureFrom + moved) : std::max(target, pressureFrom - moved);
        return static_cast<std::uint16_t>(std::clamp(std::lround(p), 0L, 65535L));
    }
    // Sets a new load: the pressure moves there at `rate`; returns the time it takes.
    std::int64_t applyLoad(std::uint16_t load, double rate = kLoadRate)
    {
        // Must come first: livePressure() depends on the fields overwritten below. Starting from
        // the live value lets a load be changed in the middle of a move without a jump.
        pressureFrom = livePressure();
        pressureSinceMs = clockMs;
        pressureRate = rate;
        setLoad = load;
        const double ms = std::abs(static_cast<double>(load) - pressureFrom) * 1000.0 / rate;
        // Even a load equal to the present one takes a second. From 0 to 1000 at 500 the result is
        // 2000 ms, from 1000 to 1000 it is 1000 ms.
        return std::max<std::int64_t>(1000, static_cast<std::int64_t>(std::ceil(ms)));
    }
    std::uint16_t maxLoad() const
    {
        // The clamp keeps the shift in range: classes 0, 1 and 2 give 800, 1600 and 3200 kPa,
        // returned in 0.1 kPa as 8000, 16000 and 32000.
        const int cls = std::clamp(identity->pressureClass, 0, 2);
        return static_cast<std::uint16_t>((800 << cls) * 10);
    }

    // --- the run's parameters ----------------------------------------------------
    std::uint32_t stageLoad(int s) const { return u16(runBlock, kRunSection + 8 * s); }
    std::uint32_t collectionSeconds(int s) const { return u24(runBlock, kRunSection + 8 * s + 2); }
    // Stored in units of two seconds, so 30 means a check every 60000 ms. A result of 0 means that
    // the stage has no stability checks and ends with its last reading.
    std::uint32_t checkIntervalMs(int s) const { return u24(runBlock, kRunSection + 8 * s + 5) * 2000u; }
    int scheduleCount() const
    {
        int n = 0;
        while (n < kScheduleEntries && u24(runBlock, kSchedule + 3 * n) != 0)
            ++n;
        return n;
    }
    // When reading k is due, counted from the start of the stage in milliseconds. k starts at 0.
    std::int64_t readingMs(int s, int k) const
    {
        // A stage with its own collection time has just one reading, so k does not matter here.
        if (collectionSeconds(s) != 0)
            return static_cast<std::int64_t>(collectionSeconds(s)) * 1000;
        // The schedule holds gaps, so reading k lies at the sum of entries 0 to k. Entries 6, 9
        // and 45 put the readings at 6, 15 and 60 seconds.
        std::int64_t sum = 0;
        for (int i = 0; i <= k && i < kScheduleEntries; ++i)
            sum += u24(runBlock, kSchedule + 3 * i);
        return sum * 1000;
    }
    int channelsInUse() const { return runBlock[kChannelsInUse]; }
    std::uint32_t stride() const { return u16(runBlock, kChannelDataLength); }
    // Four bytes per channel, of which the first is the state; 0 means not in use. There is no
    // bounds check, so the block must have its full size.
    std::uint8_t channelState(const platform::Bytes& b, int channel) const { return b[kChannelEntries + 4 * (channel - 1)]; }
    static int countStages(const platform::Bytes& b)
    {
        // Counts up to the first zero load, so later entries are ignored even when filled in.
        // Takes the block as an argument because both the received parameters and the running copy
        // are counted.
        int n = 0;
        while (n < kMaxStages && u16(b, kRunSection + 8 * n) != 0)
            ++n;
        return n;
    }
    // Seconds into the test, as the load-apply times hold them: 1 at least (0 is "not
    // loaded yet"), below the 24-bit "no time".
    std::uint32_t testSeconds() const
    {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>((clockMs - testStartMs) / 1000, 1, kNoTime - 1));
    }

    // --- state changes -------------------------------------------------------------
    void enterPhase(std::uint8_t s, std::int64_t durationMs)
    {
        // Use this for a state that ends by itself, and settle() for one that waits for a command.
        // A state assigned without either would keep the previous end time, and endPhase() would
        // then act on the wrong state.
        state = s;
        phaseEndMs = clockMs + durationMs;
    }
    void settle(std::uint8_t s)
    {
        state = s;
        phaseEndMs = kNever;
    }

    void newSample()
    {
        // Clears the settlement, the soaking and the test progress of all 64 channels, including
        // those the unit does not have, and starts them at the present clock.
        for (ChannelRun& ch : channels) {
            ch = ChannelRun{};
            ch.stageStartMs = clockMs;
        }
        maxLoadKpa = 0.0;
    }

    void initialise(std::uint8_t to)
    {
        // Drops the run and its data but keeps the received parameters, the sensor zeros and the
        // faults. The pressure starts falling to 0 while the unit is already in its new state.
        runActive = false;
        holding = false;
        memory.clear();
        header.assign(kRunHeaderSize, 0);
        applyTimes.fill(0);
        newSample();
        applyLoad(0);
        settle(to);
    }

    // Begins a test with the block; false with the reason when the block does not fit.
    bool beginTest(QString* why)
    {
        // The checks run in order and the first that fails gives the reason. An all-zero block is
        // tested before the channel count, which it would also fail, so that the message says
        // parameters are missing. Nothing in the model changes until all have passed.
        const int n = block[kChannelsInUse];
        const std::uint32_t l = u16(block, kChannelDataLength);
        if (std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; }))
            *why = QStringLiteral("采集器中没有参数（先发送参数）");
        else if (n < 1)
            *why = QStringLiteral("参数中使用的通道数为0");
        else if (n > identity->channels)
            *why = QStringLiteral("参数中使用%1个通道，采集器只有%2个通道").arg(n).arg(identity->channels);
        else if (l < 8)
            *why = QStringLiteral("参数中每通道的数据长度%1字节太短（至少8字节）").arg(l);
        else if (static_cast<std::uint64_t>(n) * l > dataLength)
            *why = QStringLiteral("%1个通道、每通道%2字节的数据超出采集器的数据区（%3字节）").arg(n).arg(l).arg(dataLength);
        else if (countStages(block) == 0)
            *why = QStringLiteral("参数中没有加荷级");
        // The reason doubles as the result, so the caller must pass in an empty string.
        if (!why->isEmpty())
            return false;
        testStartMs = clockMs;
        runBlock = block;
        stageCount = countStages(runBlock);
        header.assign(kRunHeaderSize, 0);
        // The header opens with the end of the parameter block, from the run section on, and must
        // be at least that long. startLoadingStage() later adds the load times behind offset 267.
        std::copy(runBlock.begin() + kRunSection, runBlock.end(), header.begin());
        // Eight channels with 256 bytes each take 2048 bytes. The check above has made sure that
        // this fits the unit's data area.
        memory.assign(static_cast<std::size_t>(n) * l, 0);
        applyTimes.fill(0);
        distinctLoads = 0;
        judgeAuto = runBlock[kJudgement] == 1;
        for (int c = 1; c <= 64; ++c) {
            ChannelRun& ch = channels[static_cast<std::size_t>(c - 1)];
            // A channel takes part only if it lies within the count and its own state is not 0.
            // Settlement and soaking are left as they are, since the sample stays in place.
            ch.inUse = c <= n && channelState(runBlock, c) != 0;
            ch.nextPos = 0;
            ch.stagesRecorded = 0;
            ch.stageOpen = false;
            // Gives the display a value until the first reading of the test is collected.
            ch.lastMicrons = microns(c, clockMs);
        }
        runActive = true;
        stage = -1;
        return true;
    }

    void startLoadingStage(int s)
    {
        stage = s;
        holding = false;
        const auto load = static_cast<std::uint16_t>(stageLoad(s));
        // The first stage has no predecessor and so counts as loading, whatever the pressure was
        // before.
        const bool down = s > 0 && load < stageLoad(s - 1);
        const std::int64_t ms = applyLoad(load);
        enterPhase(down ? State_Unloading : State_Loading, ms);
        applyTimes[static_cast<std::size_t>(s)] = testSeconds();
        // Every stage gets an apply time, but the header receives one only when the load changes.
        // Loads 500, 1000, 1000, 2000 give four apply times and three header entries, at offsets
        // 267, 270 and 273.
        if (s == 0 || load != stageLoad(s - 1)) {
            put24(header, 267 + 3 * distinctLoads, testSeconds());
            ++distinctLoads;
        }
    }

    bool isSoakStage(int s, const ChannelRun& ch, int channel) const
    {
        const std::uint8_t tdzt = channelState(runBlock, channel);
        // A repeated load is the sign for soaking: the second stage at the same load measures the
        // collapse. It applies to channel states from 2 up and only while the sample is still dry.
        return ch.inUse && tdzt >= 2 && s > 0 && stageLoad(s) == stageLoad(s - 1) && !ch.soaked;
    }

    // The load is on: every channel in use begins its stage.
    void startHolding()
    {
        holding = true;
        settle(State_TestRunning);
        const double load = stageLoad(stage) / 10.0;
        const bool unloading = stage > 0 && stageLoad(stage) < stageLoad(stage - 1);
        // Must be updated before the targets below are worked out, since finalSettlement() takes
        // the highest load so far along with the present one.
        maxLoadKpa = std::max(maxLoadKpa, load);
        for (int c = 1; c <= 64; ++c) {
            ChannelRun& ch = channels[static_cast<std::size_t>(c - 1)];
            // Every sample on the bench takes the load, recorded or not. Unloading gives
            // back a share of what the load took; loading never lifts the sample.
            const ChannelSoil soil = soilOfChannel(c);
            // Read before start, target and start time are replaced, because settlementMm() is
            // computed from exactly these.
            const double now = settlementMm(c, clockMs);
            ch.startMm = now;
            ch.targetMm = unloading
                ? now - (finalSettlement(soil, maxLoadKpa, maxLoadKpa) - finalSettlement(soil, load, maxLoadKpa))
                : std::max(now, finalSettlement(soil, load, maxLoadKpa) + (ch.soaked ? soil.collapseMm : 0.0));
            ch.stageStartMs = clockMs;
            if (!ch.inUse)
                continue;
            // Decided before the record is opened, since openRecord() must not go on to the checks
            // of a channel that still waits for water.
            ch.soakWaiting = isSoakStage(stage, ch, c) && !judgeAuto;
            // With automatic judgement the sample is soaked at once. Its stage is not open yet at
            // this point, so soak() only moves the settlement curve and openRecord() starts the
            // readings.
            if (isSoakStage(stage, ch, c) && judgeAuto)
                soak(c);
            openRecord(c);
        }
    }

    void soak(int c)
    {
        ChannelRun& ch = channels[static_cast<std::size_t>(c - 1)];
        ch.soaked = true;
        ch.soakWaiting = false;
        // The curve is restarted from where the sample stands now, towards a target deeper by the
        // collapse. As the stage start also moves to now, the readings of the stage are timed from
        // the soaking and not from the load.
        ch.startMm = settlementMm(c, clockMs);
        ch.targetMm += soilOfChannel(c).collapseMm;
        ch.stageStartMs = clockMs;
        // A stage without planned readings was held back in openRecord() while it waited, so its
        // checks have to be started here.
        if (ch.stageOpen && ch.readingsPlanned == 0)
            afterLastReading(c, clockMs);
    }

    void openRecord(int c)
    {
        ChannelRun& ch = channels[static_cast<std::size_t>(c - 1)];
        const bool plain = collectionSeconds(stage) != 0;
        // Has to be set before the record head is written, because the length of the record
        // depends on it.
        ch.readingsPlanned = plain ? 1 : scheduleCount();
        ch.readingsTaken = 0;
        ch.checkCount = 0;
        ch.nextCheckMs = kNever;
        ch.stageOpen = true;
        writeRecordHead(c);
        // A t90 stage with an empty schedule has no readings: straight to its checks.
        if (ch.readingsPlanned == 0 && !ch.soakWaiting)
            afterLastReading(c, clockMs);
    }

    void writeRecordHead(int c)
    {
        ChannelRun& ch = channels[static_cast<std::size_t>(c - 1)];
        const bool plain = collectionSeconds(stage) != 0;
        const std::uint32_t l = stride();
        // Four bytes of head, two per reading, and four for the closing part that closeStage()
        // fills: one reading makes 10 bytes, ten readings make 28.
        const std::uint32_t length = 8 + 2 * static_cast<std::uint32_t>(ch.readingsPlanned);
        // The record must fit whole. With 24 bytes per channel two records of 10 bytes fit and a
        // third would need 30, so it is left out. nextPos then stays put, and a later, shorter
        // record can still use the room.
        ch.recording = ch.stagesRecorded < kMaxStages && ch.nextPos + 6 < l && ch.nextPos + length <= l;
        if (!ch.recording)
            return;
        const std::uint8_t tdzt = channelState(runBlock, c);
        const bool below = tdzt == 5 || (tdzt == 3 && c % 2 == 0);
        // Bit 0x01 marks a stage without stability checks and 0x02 one with a single timed
        // reading. 0x04 goes only on the channel's first record, for channels in state 5 and for
        // even channels in state 3.
        std::uint8_t flags = 0x10;
        if (checkIntervalMs(stage) == 0)
            flags |= 0x01;
        if (plain)
            flags |= 0x02;
        if (below && ch.stagesRecorded == 0)
            flags |= 0x04;
        const std::size_t base = static_cast<std::size_t>(c - 1) * l;
        ch.recordPos = ch.nextPos;
        setByte(memory, base + ch.recordPos, flags);
        setByte(memory, base + ch.recordPos + 1, 1);
        put16(memory, base + ch.recordPos + 2, stageLoad(stage));
        ch.nextPos += length;
        ++ch.stagesRecorded;
        // 0x18 and 0 follow the newest record and are overwritten by the head of the next one, so
        // they always stand behind the last. channelBlock() answers with the same pair when it has
        // no data for a channel.
        if (ch.nextPos < l)
            setByte(memory, base + ch.nextPos, 0x18);
        if (ch.nextPos + 1 < l)
            setByte(memory, base + ch.nextPos + 1, 0);
    }

    void takeReading(int c, std::int64_t atMs)
    {
        ChannelRun& ch = channels[static_cast<std::size_t>(c - 1)];
        // Uses the time the reading was due and not the present clock, so the value does not
        // depend on how far the clock moved in one step.
        const std::int32_t value = microns(c, atMs);
        ch.lastMicrons = value;
        if (ch.recording)
            put16(memory, static_cast<std::size_t>(c - 1) * stride() + ch.recordPos + 4 + 2 * ch.readingsTaken, encodeMicrons(value));
        ++ch.readingsTaken;
    }

    void closeStage(int c, std::int32_t stableMicrons)
    {
        ChannelRun& ch = channels[static_cast<std::size_t>(c - 1)];
        ch.stageOpen = false;
        ch.nextCheckMs = kNever;
        if (!ch.recording)
            return;
        // The closing part comes right after the planned readings: the final value in two bytes,
        // then the number of checks. Readings not taken because the stage was cut short keep their
        // place and stay 0.
        const std::size_t at = static_cast<std::size_t>(c - 1) * stride() + ch.recordPos + 4 + 2 * ch.readingsPlanned;
        put16(memory, at, encodeMicrons(stableMicrons));
        setByte(memory, at + 2, static_cast<std::uint8_t>(std::min(ch.checkCount, 255)));
    }

    // The next moment this channel needs attention, or kNever when it needs none. Readings come
    // first; checks follow once all are taken.
    std::int64_t nextDueMs(const ChannelRun& ch) const
    {
        if (!ch.inUse || !ch.stageOpen || ch.soakWaiting)
            return kNever;
        if (ch.readingsTaken < ch.readingsPlanned)
            return ch.stageStartMs + readingMs(stage, ch.readingsTaken);
        return ch.nextCheckMs;
    }

    // Readings and stability checks of channel c that are due.
    void serviceChannel(int c)
    {
        ChannelRun& ch = channels[static_cast<std::size_t>(c - 1)];
        // Loops so that several readings and checks that have fallen due are all caught up in
        // order. The conditions are tested again each time because a reading or a check can close
        // the stage.
        while (ch.inUse && ch.stageOpen && !ch.soakWaiting) {
            const std::int64_t due = nextDueMs(ch);
            if (due > clockMs)
                return;
            if (ch.readingsTaken < ch.readingsPlanned) {
                takeReading(c, due);
                if (ch.readingsTaken == ch.readingsPlanned)
                    afterLastReading(c, due);
                continue;
            }
            // A stability check: stable once the change since the previous check is
            // below the standard.
            const std::int32_t value = microns(c, due);
            ++ch.checkCount;
            const int standardAt = channelState(runBlock, c) >= 2 ? kLoessStabilityStandard : kStabilityStandard;
            // At least 1, because the comparison below is strict: with a standard of 0 even an
            // unchanged reading would never count as stable.
            const std::int32_t standard = std::max<std::int32_t>(1, static_cast<std::int32_t>(u16(runBlock, standardAt)));
            // With a standard of 10, a move from 5000 to 5008 is stable and one to 5010 is not.
            // The limit of 255 checks ends a stage that never settles and keeps the count within
            // its one byte.
            const bool stable = std::abs(value - ch.lastMicrons) < standard || ch.checkCount >= 255;
            ch.lastMicrons = value;
            if (stable)
                closeStage(c, value);
            else
                ch.nextCheckMs = due + checkIntervalMs(stage);
        }
    }

    void afterLastReading(int c, std::int64_t atMs)
    {
        ChannelRun& ch = channels[static_cast<std::size_t>(c - 1)];
        // Without readings there is no earlier value, so one is taken now for the first check to
        // compare with.
        if (ch.readingsPlanned == 0)
            ch.lastMicrons = microns(c, atMs);
        // Without checks the last reading is also the final value. Otherwise the first check comes
        // one full interval after that reading, not after the stage start.
        if (checkIntervalMs(stage) == 0)
            closeStage(c, ch.lastMicrons);
        else
            ch.nextCheckMs = atMs + checkIntervalMs(stage);
    }

    bool stageDone() const
    {
        // Also true when no channel is in use; the stages then follow each other with only their
        // loading times.
        return std::none_of(channels.begin(), channels.end(), [](const ChannelRun& ch) { return ch.inUse && ch.stageOpen; });
    }

    void nextStageOrEnd()
    {
        // Cleared before the load changes, so that no channel is serviced while the pressure
        // moves.
        holding = false;
        if (stage + 1 < stageCount) {
            startLoadingStage(stage + 1);
            return;
        }
        // The phase lasts as long as the pressure needs and then the hold: unloading from 1000 to
        // 500 takes 1000 ms plus 10000 ms.
        enterPhase(State_FirstUnload, applyLoad(static_cast<std::uint16_t>(u16(runBlock, kFirstUnload))) + kHoldMs);
    }

    void endPhase()
    {
        // Cleared first, so that a case which sets no new end leaves the unit waiting and
        // processDue() does not come back to the same phase.
        phaseEndMs = kNever;
        switch (state) {
        case State_AddingP0: enterPhase(State_P0FineTune, kFineTuneMs); break;
        case State_P0FineTune: settle(State_WaitDisplacementZero); break;
        case State_Loading: enterPhase(State_LoadFineTune, kFineTuneMs); break;
        case State_Unloading: enterPhase(State_UnloadFineTune, kFineTuneMs); break;
        case State_LoadFineTune:
        case State_UnloadFineTune: startHolding(); break;
        case State_Processing:
            // A test start set the stage to -1 before processing, so this is the point where its
            // first load goes on.
            if (runActive && stage < 0)
                startLoadingStage(0);
            else
                settle(resumeState);
            break;
        case State_FirstUnload:
            enterPhase(State_SecondUnload, applyLoad(static_cast<std::uint16_t>(u16(runBlock, kSecondUnload))) + kHoldMs);
            break;
        case State_SecondUnload:
            runActive = false;
            applyLoad(0);
            settle(State_WaitSaveData);
            break;
        case State_PressureCheck: {
            // The check stays in one state for all its stages and only moves the end time. It
            // follows the loads of the received block, as no test is running.
            ++checkStage;
            if (checkStage < countStages(block))
                phaseEndMs = clockMs + applyLoad(static_cast<std::uint16_t>(u16(block, kRunSection + 8 * checkStage))) + kHoldMs;
            else {
                applyLoad(0);
                settle(State_WaitPressureZero);
            }
            break;
        }
        case State_ForceUnloading: settle(State_ForceUnloaded); break;
        case State_LoadStopped:
            // Puts back the load that was set before manual control took over, then the state that
            // went with it.
            applyLoad(resumeLoad);
            settle(resumeState);
            break;
        default: break;
        }
    }
    std::uint16_t resumeLoad = 0;

    std::int64_t nextEventMs() const
    {
        // advance() jumps to this time, so everything that can fall due must be included here.
        // Channels count only while the load is held.
        std::int64_t next = phaseEndMs;
        if (runActive && holding)
            for (const ChannelRun& ch : channels)
                next = std::min(next, nextDueMs(ch));
        return next;
    }

    void processDue()
    {
        // The bound keeps a model that always finds something due from looping forever. Normally
        // the loop returns as soon as nothing is due.
        for (int guard = 0; guard < 100000; ++guard) {
            // Phases go first, because the end of fine tuning is what opens the channels' stages.
            // After each one the loop starts again, as the new state may have work due at the same
            // moment.
            if (phaseEndMs <= clockMs) {
                endPhase();
                continue;
            }
            if (runActive && holding) {
                for (int c = 1; c <= 64; ++c)
                    serviceChannel(c);
                if (stageDone()) {
                    nextStageOrEnd();
                    continue;
                }
            }
            return;
        }
    }

    // Code 16: the stage ends now with what the channels read now.
    void endStageNow()
    {
        if (!runActive || !holding)
            return;
        for (int c = 1; c <= 64; ++c) {
            ChannelRun& ch = channels[static_cast<std::size_t>(c - 1)];
            // Channels that have already finished keep their own final values. The others are
            // closed with a live value, also when they were waiting to be soaked.
            if (!ch.inUse || !ch.stageOpen)
                continue;
            ch.soakWaiting = false;
            ch.lastMicrons = microns(c, clockMs);
            closeStage(c, ch.lastMicrons);
        }
        // Finds all channels closed and starts the next stage, or the unloading after the last
        // one.
        processDue();
    }

    // --- replies -----------------------------------------------------------------
    std::uint8_t pressureStatus() const { return sensorFault[kPressureSensor]; }

    platform::Bytes statusReply() const
    {
        // 8 bytes of head and 3 for each of 64 channels. While frequencies are shown, the pressure
        // field is 3 bytes wide and takes the place of value and status.
        platform::Bytes r(200, 0);
        put16(r, 0, setLoad);
        r[2] = netValves;
        r[3] = valveFlags;
        r[4] = state;
        if (state == State_ShowFrequency) {
            put24(r, 5, pressureFrequency());
            for (int c = 1; c <= 64; ++c)
                put24(r, 8 + 3 * (c - 1), c <= identity->channels ? frequency(c) : 0xFFFFFFu);
            return r;
        }
        put16(r, 5, livePressure());
        r[7] = pressureStatus();
        for (int c = 1; c <= 64; ++c) {
            const std::size_t at = 8 + 3 * static_cast<std::size_t>(c - 1);
            std::uint16_t value = 0;
            std::uint8_t slot = Channel_Normal;
            slotOf(c, value, slot);
            put16(r, at, value);
            r[at + 2] = slot;
        }
        return r;
    }

    void slotOf(int c, std::uint16_t& value, std::uint8_t& slot) const
    {
        // The order of the tests matters: a missing channel first, then a fault, then the live
        // value outside a run, then the run's own states. Several paths return without touching
        // value, so callers must set it beforehand.
        const ChannelRun& ch = channels[static_cast<std::size_t>(c - 1)];
        if (c > identity->channels) {
            slot = Channel_Blank;
            return;
        }
        if (sensorFault[static_cast<std::size_t>(c)] != 0) {
            slot = sensorFault[static_cast<std::size_t>(c)];
            return;
        }
        // The two states after a test still count as the run, so the last collected readings stay
        // on display until the unit is initialised.
        const bool inRun = runActive || state == State_WaitSaveData || state == State_DataSaved;
        if (!inRun) {
            value = encodeMicrons(microns(c, clockMs));
            return;
        }
        if (!ch.inUse) {
            slot = Channel_Blank;
            return;
        }
        value = encodeMicrons(ch.lastMicrons);
        if (!runActive || state == State_FirstUnload || state == State_SecondUnload)
            slot = Channel_TestEnded;
        else if (ch.soakWaiting)
            slot = Channel_WaitSoak;
        else if (isLoadingState(state) || isUnloadingState(state)) {
            slot = isLoadingState(state) ? Channel_WaitLoad : Channel_WaitUnload;
            // While the pressure moves, the slot carries the target load instead of a reading, cut
            // to its low 15 bits.
            value = setLoad & 0x7FFF;
        }
    }

    platform::Bytes loadStatusReply() const
    {
        platform::Bytes r(10, 0);
        put16(r, 0, setLoad);
        r[2] = netValves;
        r[3] = valveFlags;
        r[4] = state;
        put16(r, 5, livePressure());
        r[7] = pressureStatus();
        // The remaining time is rounded up, so 2001 ms show as 3 seconds and 0 appears only at the
        // very end.
        if (state == State_Processing && phaseEndMs != kNever)
            put16(r, 8, static_cast<std::uint32_t>((phaseEndMs - clockMs + 999) / 1000));
        return r;
    }

    platform::Bytes sensorStatusReply() const
    {
        platform::Bytes r(8, 0);
        r[0] = state;
        const int s = cursorChannel;
        r[7] = static_cast<std::uint8_t>(s);
        const std::uint8_t fault = s >= 1 && s <= kPressureSensor ? sensorFault[static_cast<std::size_t>(s)] : 0;
        if (fault != 0) {
            // The fault takes the first byte of the frequency field and the reading stays 0.
            r[4] = fault;
            return r;
        }
        if (s == kPressureSensor) {
            put16(r, 1, livePressure());
            put24(r, 4, pressureFrequency());
        } else if (s >= 1 && s <= identity->channels) {
            // This reply has no sign: the absolute value is sent, capped at 65535. statusReply()
            // uses encodeMicrons() instead.
            put16(r, 1, static_cast<std::uint32_t>(std::min(std::abs(microns(s, clockMs)), 65535)));
            put24(r, 4, frequency(s));
        }
        return r;
    }

    platform::Bytes identityReply() const
    {
        platform::Bytes r(26, 0);
        r[0] = 1;
        // One digit per byte, at most six. A shorter serial leaves the remaining bytes 0.
        for (int i = 0; i < 6 && i < identity->serial.size(); ++i)
            r[2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(identity->serial.at(i).digitValue());
        r[16] = state == State_WaitStartup ? 0 : 1;
        r[17] = 0;
        r[25] = state;
        return r;
    }

    platform::Bytes dataLengthReply() const
    {
        platform::Bytes r(11, 0);
        r[0] = 1;
        for (int i = 0; i < 6 && i < identity->serial.size(); ++i)
            r[2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(identity->serial.at(i).digitValue());
        put16(r, 8, dataLength);
        r[10] = static_cast<std::uint8_t>(identity->channels);
        return r;
    }

    platform::Bytes nextTimeReply() const
    {
        platform::Bytes r(192, 0xFF);
        for (int c = 1; c <= 64; ++c) {
            const ChannelRun& ch = channels[static_cast<std::size_t>(c - 1)];
            std::uint32_t seconds = kNoTime;
            const std::int64_t due = runActive && holding ? nextDueMs(ch) : kNever;
            // Rounded up to whole seconds, so 1500 ms show as 2. Readings already overdue show 0,
            // and the upper clamp keeps a long wait apart from kNoTime.
            if (due != kNever)
                seconds = static_cast<std::uint32_t>(std::clamp<std::int64_t>((due - clockMs + 999) / 1000, 0, kNoTime - 1));
            put24(r, 3 * static_cast<std::size_t>(c - 1), seconds);
        }
        return r;
    }

    platform::Bytes loadsReply() const
    {
        platform::Bytes r(267, 0);
        // As long as a test's data is kept, the loads come from the test's own block, so they
        // match the apply times beside them even if new parameters have arrived since.
        const platform::Bytes& b = runActive || !memory.empty() ? runBlock : block;
        r[0] = static_cast<std::uint8_t>(countStages(b));
        for (int s = 0; s < kMaxStages; ++s) {
            std::copy_n(b.begin() + kRunSection + 8 * s, 8, r.begin() + 1 + 8 * s);
            put24(r, 195 + 3 * static_cast<std::size_t>(s), applyTimes[static_cast<std::size_t>(s)]);
        }
        return r;
    }

    platform::Bytes runImage() const
    {
        platform::Bytes r = header;
        r.insert(r.end(), memory.begin(), memory.end());
        return r;
    }

    platform::Bytes channelBlock(int c) const
    {
        // The number of channels follows from the data itself: 2048 bytes at 256 each are 8
        // channels. The max avoids a division by zero while no test has set a stride.
        const int n = static_cast<int>(memory.size() / std::max<std::uint32_t>(1, stride()));
        if (c < 1 || c > n || memory.empty())
            return platform::Bytes{0x18, 0x00};
        const auto begin = memory.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(c - 1) * stride());
        return platform::Bytes(begin, begin + stride());
    }

    platform::Bytes diagnosticReply() const
    {
        // Code 23: per channel the sensor frequency, the frequency at the zero point,
        // the reading and the slot state, 9 bytes each.
        platform::Bytes r(576, 0);
        for (int c = 1; c <= 64; ++c) {
            const std::size_t at = 9 * static_cast<std::size_t>(c - 1);
            if (c > identity->channels)
                continue;
            put24(r, at, frequency(c));
            // The formula of frequency() applied to the stored zero position, without the ripple,
            // so it stays constant until the next zeroing.
            put24(r, at + 3, static_cast<std::uint32_t>(2400 + 13 * c - std::lround(zeroMm[static_cast<std::size_t>(c - 1)] * 40.0)));
            std::uint16_t value = 0;
            std::uint8_t slot = 0;
            slotOf(c, value, slot);
            put16(r, at + 6, value);
            r[at + 8] = slot;
        }
        return r;
    }

    platform::Bytes runSite(std::uint16_t length) const
    {
        platform::Bytes r = header;
        for (const platform::Bytes& part : {statusReply(), nextTimeReply(), loadsReply()})
            r.insert(r.end(), part.begin(), part.end());
        // 0 asks for the natural length. Any other length cuts the reply or fills it up with
        // zeros.
        if (length != 0)
            r.resize(length, 0);
        return r;
    }

    platform::Bytes dataArea(std::uint16_t length) const
    {
        platform::Bytes r(length, 0);
        std::copy_n(memory.begin(), std::min<std::size_t>(memory.size(), length), r.begin());
        return r;
    }

    // --- writes ------------------------------------------------------------------
    void takeWrite(std::uint8_t code, std::uint16_t para1, std::uint16_t offset, const platform::Bytes& data)
    {
        // Offset 0 always starts a write afresh, also in the middle of one with the same code, so
        // a sender can simply begin again.
        if (offset == 0 || code != pendingCode) {
            if (offset != 0)
                return;   // a chunk of a write whose start was never seen
            pendingCode = code;
            pendingPara1 = para1;
            // The parameter block has a fixed size. For the other codes the command's parameter
            // gives the total length.
            pendingNeed = code == 20 ? kBlockSize : para1;
            pending.assign(pendingNeed, 0);
            pendingReceived = 0;
        }
        // After 200 bytes a chunk at 200 or lower is taken and one at 300 is dropped. The write
        // stays open, so it can still be continued from 200.
        if (offset > pendingReceived)
            return;       // a gap: the write cannot complete
        for (std::size_t i = 0; i < data.size() && offset + i < pendingNeed; ++i)
            pending[offset + i] = data[i];
        // The maximum keeps a repeated chunk from lowering the count. Until the whole length is
        // in, the data stays in the buffer and the unit runs on with the old contents.
        pendingReceived = std::max<std::uint32_t>(pendingReceived, static_cast<std::uint32_t>(offset + data.size()));
        if (pendingReceived < pendingNeed)
            return;
        const std::uint8_t done = pendingCode;
        pendingCode = 0;
        switch (done) {
        case 20:
            // Replaces the parameters for the next test; a running one keeps its own block. The
            // threshold and the judgement setting, however, take effect at once.
            block = pending;
            loessThreshold = static_cast<std::uint16_t>(u16(block, kLoessThreshold));
            judgeAuto = block[kJudgement] == 1;
            break;
        case 22:
            // Overwrites the existing data from its start and never changes its size, which has to
            // match the channel count and stride of the run.
            if (!memory.empty())
                std::copy_n(pending.begin(), std::min(pending.size(), memory.size()), memory.begin());
            break;
        case 25:
            std::copy_n(pending.begin(), std::min<std::size_t>(pending.size(), kRunHeaderSize), header.begin());
            break;
        case 60:
            application = pending;
            applicationStarted = false;
            break;
        default: break;
        }
        pending.clear();
    }

    // --- commands ------------------------------------------------------------------
    // Carries out a command; false (with the reason in `refused`) for a test start the
    // unit cannot run, which it does not answer.
    bool run(const UnitCommand& cmd, QString* refused = nullptr)
    {
        const std::uint8_t code = cmd.code;
        const std::uint8_t s = state;
        // A command that does not suit the present state is ignored and still returns true. Only a
        // test start with unusable parameters returns false.
        switch (code) {
        case 2:
            if (s == State_Reset || s == State_WaitStartup)
                settle(State_WaitInitialization);
            break;
        case 3: initialise(State_WaitPressureZero); break;
        case 4:
            if (s == State_WaitPressureZero || s == State_WaitAddP0)
                settle(State_WaitAddP0);
            break;
        case 5:
            if (s == State_WaitAddP0) {
                // With the zero-point feature off, no contact pressure is applied and the unit
                // goes straight to waiting for the displacement zero.
                if (block[kZeroPointFeature] == 0)
                    settle(State_WaitDisplacementZero);
                else
                    enterPhase(State_AddingP0, applyLoad(zeroPointPressure()));
            }
            break;
        case 6:
            // Compares state numbers as a range, so it relies on the states between these two
            // having consecutive meaning in the order of their values.
            if ((s >= State_WaitInitialization && s <= State_WaitDisplacementZero) || s == State_WaitTestBegin) {
                for (int c = 1; c <= 64; ++c)
                    zeroMm[static_cast<std::size_t>(c - 1)] = sensorOffsetMm(c) + settlementMm(c, clockMs);
                settle(State_WaitTestBegin);
            }
            break;
        case 7:
            if (s == State_WaitTestBegin) {
                QString why;
                if (!beginTest(&why)) {
                    if (refused)
                        *refused = why;
                    return false;
                }
                // Loading does not begin here: it starts when this phase ends and finds the stage
                // at -1.
                enterPhase(State_Processing, kProcessingMs);
            }
            break;
        case 8:
            if (s == State_WaitPressureZero) {
                afterCursorState = s;
                settle(State_CursorFixed);
            }
            break;
        case 9:
            if (cmd.para1() >= 1 && cmd.para1() <= kPressureSensor)
                cursorChannel = static_cast<std::uint8_t>(cmd.para1());
            break;
        case 10:
            if (s == State_CursorFixed)
                settle(afterCursorState);
            break;
        // The parameters are a first channel and a count: 5 and 3 mean channels 5, 6 and 7.
        // Channels not waiting to be soaked are skipped, so repeating the command changes nothing.
        case 11: {
            const int first = cmd.param[0];
            const int count = cmd.param[1];
            for (int c = first; c < first + count && c <= 64; ++c)
                if (c >= 1 && channels[static_cast<std::size_t>(c - 1)].soakWaiting)
                    soak(c);
            break;
        }
        case 12: {
            const int first = cmd.param[0];
            const int count = cmd.param[1];
            for (int c = std::max(1, first); c < first + count && c <= 64; ++c)
                channels[static_cast<std::size_t>(c - 1)].lastMicrons = microns(c, clockMs);
            break;
        }
        case 13:
            if (s == State_WaitPressureZero)
                settle(State_ShowFrequency);
            else if (s == State_ShowFrequency)
                settle(State_WaitPressureZero);
            break;
        // Read when a stage starts holding. A channel that already waits to be soaked goes on
        // waiting for command 11.
        case 14: judgeAuto = true; break;
        case 15: judgeAuto = false; break;
        case 16: endStageNow(); break;
        case 17: initialise(State_Reset); break;
        case 18:
            if (s == State_WaitPressureZero)
                settle(State_ShowFrequency);
            break;
        case 19:
            if (s == State_WaitPressureZero && countStages(block) > 0) {
                checkStage = 0;
                enterPhase(State_PressureCheck, applyLoad(static_cast<std::uint16_t>(u16(block, kRunSection))) + kHoldMs);
            }
            break;
        case 21: loessThreshold = cmd.para1(); break;
        case 36:
            // Clears the data area.
            std::fill(memory.begin(), memory.end(), 0);
            break;
        case 37:
            // The run ends before the pressure drops, so no more readings are taken. The data
            // collected so far stays in memory.
            runActive = false;
            holding = false;
            enterPhase(State_ForceUnloading, applyLoad(0));
            break;
        case 40:
        case 41:
            // Remembered only on entering manual control. Switching between manual loading and
            // unloading keeps the original state and load to return to.
            if (s != State_ManualLoading && s != State_ManualUnloading && s != State_LoadStopped) {
                resumeState = s;
                resumeLoad = setLoad;
            }
            applyLoad(code == 40 ? maxLoad() : 0, kManualRate);
            settle(code == 40 ? State_ManualLoading : State_ManualUnloading);
            break;
        case 42:
            if (s == State_ManualLoading || s == State_ManualUnloading) {
                // Makes the present pressure the target, which stops the movement where it is.
                // After the pause endPhase() goes back to the remembered load and state.
                applyLoad(livePressure());
                enterPhase(State_LoadStopped, kStoppedMs);
            }
            break;
        case 43: netValves = 0; break;
        case 44: netValves = 0xFF; break;
        case 53: valveFlags |= 0x01; break;
        case 54: valveFlags &= static_cast<std::uint8_t>(~0x01); break;
        case 55: valveFlags &= static_cast<std::uint8_t>(~0x02); break;
        case 56: valveFlags |= 0x02; break;
        case 57: valveFlags |= 0x04; break;
        case 58: valveFlags &= static_cast<std::uint8_t>(~0x04); break;
        case 59:
            netValves = 0;
            valveFlags = 0x01;
            initialise(State_WaitPressureZero);
            break;
        case 61: application.clear(); break;
        case 62: applicationStarted = !application.empty(); break;
        default:
            // Codes 45 to 52 each set one bit, 45 the lowest: 47 sets 0x04. They add to the valves
            // already set; 43 and 44 clear or set all eight.
            if (code >= 45 && code <= 52)
                netValves |= static_cast<std::uint8_t>(1u << (code - 45));
            break;
        }
        return true;
    }

    std::uint16_t zeroPointPressure() const
    {
        // The block holds the zero-point pressure scaled for the ring area: x10 for
        // 30 cm2, x6 for 50 cm2; the unit loads it in 0.1 kPa.
        const std::uint32_t raw = u16(block, kZeroPointPressure);
        // 3 kPa is stored as 30 for the 30 cm2 ring and as 18 for the 50 cm2 ring; 18 * 10 / 6
        // gives 30 again. The division drops any fraction.
        return static_cast<std::uint16_t>(block[kRingArea] == 50 ? raw * 10 / 6 : raw);
    }
};

Unit::Unit(UnitIdentity identity, std::uint16_t dataLength)
    : identity_(std::move(identity)), model_(std::make_unique<Model>())
{
    // The per-channel arrays have 64 entries, so the count is limited before the model uses it
    // through its pointer.
    identity_.channels = std::clamp(identity_.channels, 1, 64);
    model_->identity = &identity_;
    model_->dataLength = dataLength;
    model_->newSample();
}

Unit::~Unit() = default;

bool Unit::command(const UnitCommand& command)
{
    const std::lock_guard lock(mutex_);
    QString why;
    const bool done = model_->run(command, &why);
    // A command can make something due at once, such as the end of a stage, so it is handled
    // before the caller sees the unit again.
    model_->processDue();
    // Called with the mutex held, so the reporter must not call back into this unit.
    if (!done && reporter_)
        reporter_(QStringLiteral("模拟采集器%1不能开始试验，没有应答开始试验命令：%2").arg(identity_.serial, why));
    return done;
}

void Unit::setReporter(std::function<void(const QString&)> reporter)
{
    const std::lock_guard lock(mutex_);
    reporter_ = std::move(reporter);
}

void Unit::writeChunk(const UnitCommand& command, std::uint16_t offset, const platform::Bytes& data)
{
    const std::lock_guard lock(mutex_);
    // Only these four codes carry data in chunks. Any other code is carried out as a plain command
    // and its data is ignored.
    switch (command.code) {
    case 20:
    case 22:
    case 25:
    case 60: model_->takeWrite(command.code, command.para1(), offset, data); break;
    default: model_->run(command); break;
    }
    model_->processDue();
}

platform::Bytes Unit::read(const UnitCommand& command, std::uint16_t)
{
    const std::lock_guard lock(mutex_);
    Model& m = *model_;
    switch (command.code) {
    case 1: return m.identityReply();
    case 23: return m.diagnosticReply();
    case 24: return platform::Bytes(m.header.begin(), m.header.begin() + 262);
    case 26: return m.block;
    case 27: return m.statusReply();
    case 28: return m.loadStatusReply();
    case 29: return m.nextTimeReply();
    case 30: return m.loadsReply();
    case 31: return m.dataLengthReply();
    case 32: return m.channelBlock(command.para1());
    case 33:
        // Fetching the whole run is what marks the data as saved. A second read returns the same
        // image, as nothing is cleared.
        if (m.state == State_WaitSaveData)
            m.settle(State_DataSaved);
        return m.runImage();
    case 34: return m.sensorStatusReply();
    case 35: {
        platform::Bytes r(3, 0);
        r[0] = m.judgeAuto ? 1 : 0;
        put16(r, 1, m.loessThreshold);
        return r;
    }
    case 38: return m.dataArea(command.para1());
    case 39: return m.runSite(command.para1());
    default:
        // A code without a reply of its own is carried out as a command and answered with no
        // bytes.
        m.run(command);
        m.processDue();
        return {};
    }
}

void Unit::advance(std::int64_t milliseconds)
{
    const std::lock_guard lock(mutex_);
    Model& m = *model_;
    // The clock stops at its bound, so that a kept state always restores.
    std::int64_t remaining = std::clamp<std::int64_t>(milliseconds, 0, kMaxClockMs - m.clockMs);
    // Clears anything already due before the first jump, so that the loop starts from a settled
    // state.
    m.processDue();
    while (remaining > 0) {
        const std::int64_t next = m.nextEventMs();
        // Stops at each event instead of going the whole way, because a new phase and its pressure
        // move count from the clock at that moment. With a phase ending in 3000 ms, advance(10000)
        // goes 3000 first and then continues from the new state.
        const std::int64_t step = next == kNever ? remaining : std::clamp<std::int64_t>(next - m.clockMs, 0, remaining);
        m.clockMs += step;
        remaining -= step;
        m.processDue();
        if (step == 0 && m.nextEventMs() <= m.clockMs)
            break;   // nothing moved: a guard, processDue() handles every due event
    }
}

std::int64_t Unit::clockMs() const
{
    const std::lock_guard lock(mutex_);
    return model_->clockMs;
}

std::uint8_t Unit::state() const
{
    const std::lock_guard lock(mutex_);
    return model_->state;
}

std::uint16_t Unit::dataLength() const
{
    const std::lock_guard lock(mutex_);
    return model_->dataLength;
}

platform::Bytes Unit::parameterBlock() const
{
    const std::lock_guard lock(mutex_);
    return model_->block;
}

std::int32_t Unit::liveMicrons(int channel) const
{
    const std::lock_guard lock(mutex_);
    return model_->microns(std::clamp(channel, 1, 64), model_->clockMs);
}

std::uint16_t Unit::livePressure() const
{
    const std::lock_guard lock(mutex_);
    return model_->livePressure();
}

void Unit::setSensorFault(int channel, std::uint8_t status)
{
    const std::lock_guard lock(mutex_);
    // 65 is the pressure sensor; other numbers are ignored. A status of 0 removes the fault.
    if (channel >= 1 && channel <= 65)
        model_->sensorFault[static_cast<std::size_t>(channel)] = status;
}

// --- keeping the unit across restarts -------------------------------------------------

namespace {

constexpr quint32 kStateMagic = 0x4B564255;   // "KVBU"
// Version 2 adds the test's start. A state of version 1 is still read, so that a test
// running while the bench is upgraded goes on: its load-apply times keep counting from
// the unit clock's origin, as they began.
constexpr quint16 kStateVersion = 2;
constexpr quint16 kOldestStateVersion = 1;

// One routine walks every field for writing and for reading, so the two cannot drift.
class Archive {
public:
    Archive(QDataStream& stream, bool writing) : s_(stream), writing_(writing) {}
    template <class T>
    void operator()(T& v)
    {
        if constexpr (std::is_same_v<T, bool>) {
            // Stored as one byte. When reading, any value but 0 becomes true, so the bool itself
            // always holds a valid value.
            quint8 b = v ? 1 : 0;
            raw(b);
            v = b != 0;
        } else if constexpr (std::is_same_v<T, platform::Bytes>) {
            QByteArray a;
            if (writing_)
                a = QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
            raw(a);
            if (!writing_)
                v.assign(a.begin(), a.end());
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            // std::int64_t and qint64 can be different types of the same width, and QDataStream
            // has operators only for its own, so the value goes through a qint64.
            qint64 w = v;
            raw(w);
            v = w;
        } else {
            raw(v);
        }
    }
    template <class T, std::size_t N>
    void operator()(std::array<T, N>& a)
    {
        // No element count is stored, so changing the length of an array changes the format.
        for (T& v : a)
            (*this)(v);
    }

private:
    template <class T>
    void raw(T& v)
    {
        if (writing_)
            s_ << v;
        else
            s_ >> v;
    }
    QDataStream& s_;
    bool writing_;
};

} // namespace

template <class Io>
static void walk(Unit::Model& m, Io& io, quint16 version)
{
    // The order of these calls is the file format. A new field goes at the end behind a version
    // test, with kStateVersion raised. Writes in progress are not kept: after a restore the sender
    // has to begin again at offset 0.
    io(m.clockMs);
    io(m.state);
    io(m.block);
    io(m.dataLength);
    io(m.zeroMm);
    io(m.sensorFault);
    io(m.maxLoadKpa);
    io(m.setLoad);
    io(m.pressureFrom);
    io(m.pressureSinceMs);
    io(m.pressureRate);
    io(m.netValves);
    io(m.valveFlags);
    io(m.cursorChannel);
    io(m.judgeAuto);
    io(m.loessThreshold);
    io(m.phaseEndMs);
    io(m.resumeState);
    io(m.resumeLoad);
    io(m.afterCursorState);
    io(m.checkStage);
    io(m.runActive);
    io(m.holding);
    io(m.runBlock);
    io(m.header);
    io(m.memory);
    io(m.stage);
    io(m.stageCount);
    io(m.distinctLoads);
    io(m.applyTimes);
    for (ChannelRun& ch : m.channels) {
        io(ch.stageStartMs);
        io(ch.startMm);
        io(ch.targetMm);
        io(ch.inUse);
        io(ch.stageOpen);
        io(ch.soakWaiting);
        io(ch.soaked);
        io(ch.readingsPlanned);
        io(ch.readingsTaken);
        io(ch.checkCount);
        io(ch.nextCheckMs);
        io(ch.lastMicrons);
        io(ch.recordPos);
        io(ch.nextPos);
        io(ch.recording);
        io(ch.stagesRecorded);
    }
    io(m.application);
    io(m.applicationStarted);
    if (version >= 2)
        io(m.testStartMs);
}

static bool isUnitState(std::uint8_t s)
{
    static constexpr std::uint8_t kStates[] = {
        State_Reset, State_WaitStartup, State_WaitInitialization, State_WaitPressureZero, State_WaitAddP0,
        State_WaitDisplacementZero, State_WaitTestBegin, State_TestRunning, State_ShowFrequency, State_CursorFixed,
        State_WaitSaveData, State_DataSaved, State_AddingP0, State_P0FineTune, State_Loading, State_LoadFineTune,
        State_Unloading, State_UnloadFineTune, State_Processing, State_PressureCheck, State_ManualLoading,
        State_ManualUnloading, State_LoadStopped, State_FirstUnload, State_SecondUnload, State_ForceUnloading,
        State_ForceUnloaded};
    return std::find(std::begin(kStates), std::end(kStates), s) != std::end(kStates);
}

// A time of the unit's clock (kNever only where `never` allows it).
static bool isTime(std::int64_t ms, bool never = false)
{
    // Up to twice the clock's bound, since a due time may lie ahead of a clock that is already at
    // its limit.
    return (never && ms == kNever) || (ms >= 0 && ms <= 2 * kMaxClockMs);
}

static bool isMm(double mm)
{
    return std::isfinite(mm) && std::abs(mm) <= kMaxMm;
}

// Everything a restored model must satisfy before the unit runs with it.
static QString checkModel(const Unit::Model& m)
{
    // The lengths come first because later checks read from the run's block at fixed offsets.
    if (m.block.size() != kBlockSize || m.runBlock.size() != kBlockSize || m.header.size() != kRunHeaderSize)
        return QStringLiteral("参数块或运行头的长度不对");
    if (m.clockMs < 0 || m.clockMs > kMaxClockMs || m.checkStage < 0 || m.checkStage > kMaxStages
        || m.distinctLoads < 0 || m.distinctLoads > kMaxStages || m.stageCount < 0 || m.stageCount > kMaxStages
        || m.stage < -1 || m.stage >= kMaxStages)
        return QStringLiteral("时钟或计数超出范围");
    if (!isTime(m.pressureSinceMs) || m.pressureSinceMs > m.clockMs || !isTime(m.phaseEndMs, true)
        || !isTime(m.testStartMs) || m.testStartMs > m.clockMs)
        return QStringLiteral("计时超出范围");
    if (!isUnitState(m.state) || !isUnitState(m.resumeState) || !isUnitState(m.afterCursorState))
        return QStringLiteral("采集器状态不明");
    if (m.dataLength == 0)
        return QStringLiteral("数据区为空");
    for (std::uint8_t fault : m.sensorFault)
        if (fault != 0 && fault != Sensor_Fault && fault != Sensor_OutOfRange)
            return QStringLiteral("传感器状态超出范围");
    if (!std::all_of(m.zeroMm.begin(), m.zeroMm.end(), isMm))
        return QStringLiteral("传感器零点超出范围");
    if (m.memory.size() > m.dataLength || m.application.size() > 65535)
        return QStringLiteral("运行数据大于数据区");
    if (m.cursorChannel < 1 || m.cursorChannel > 65)
        return QStringLiteral("当前通道超出范围");
    const std::uint32_t l = m.stride();
    // Empty data is fine, as no test may have run. Otherwise it must be exactly channels times
    // stride, the sizes by which records are addressed.
    if (!m.memory.empty() && (l == 0 || m.memory.size() != static_cast<std::size_t>(m.channelsInUse()) * l))
        return QStringLiteral("运行数据与参数块不符");
    if (m.runActive) {
        if (m.memory.empty() || m.stageCount != Unit::Model::countStages(m.runBlock) || m.stage < -1 || m.stage >= m.stageCount)
            return QStringLiteral("运行级数超出范围");
    }
    for (const ChannelRun& ch : m.channels) {
        // Mirrors the limits that writing a record relies on: an open record must still fit within
        // its channel's bytes, or later readings would land in the next channel's area.
        if (ch.readingsPlanned < 0 || ch.readingsPlanned > kScheduleEntries || ch.readingsTaken < 0
            || ch.readingsTaken > ch.readingsPlanned || ch.checkCount < 0 || ch.stagesRecorded < 0
            || ch.stagesRecorded > kMaxStages || ch.nextPos > l || ch.recordPos > l
            || (ch.recording && ch.recordPos + 8 + 2 * static_cast<std::uint32_t>(ch.readingsPlanned) > l)
            || ch.checkCount > 255 || std::abs(static_cast<std::int64_t>(ch.lastMicrons)) > kMaxMicrons
            || !isMm(ch.startMm) || !isMm(ch.targetMm))
            return QStringLiteral("通道进度超出范围");
        if (!isTime(ch.stageStartMs) || ch.stageStartMs > m.clockMs || !isTime(ch.nextCheckMs, true))
            return QStringLiteral("通道计时超出范围");
    }
    // Written as a negated range, so that a NaN, for which every comparison is false, is rejected
    // too. The rate must be above 0 because applyLoad() style moves could otherwise never arrive.
    if (!(m.maxLoadKpa >= 0.0 && m.maxLoadKpa <= 6553.5) || !(m.pressureFrom >= 0.0 && m.pressureFrom <= 65535.0)
        || !(m.pressureRate > 0.0 && m.pressureRate <= kLoadRate))
        return QStringLiteral("压力值超出范围");
    return {};
}

platform::Bytes Unit::save() const
{
    const std::lock_guard lock(mutex_);
    QByteArray payload;
    {
        // The fields go into a buffer of their own, so that the checksum covers just them and the
        // serial can be compared without decoding them.
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        Archive io(out, true);
        walk(*model_, io, kStateVersion);
    }
    QByteArray whole;
    QDataStream out(&whole, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kStateMagic << kStateVersion << identity_.serial << payload
        << qChecksum(QByteArrayView(payload), Qt::ChecksumIso3309);
    return platform::Bytes(whole.begin(), whole.end());
}

bool Unit::restore(const platform::Bytes& bytes, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The checks go from the outside in: mark, version, completeness, serial, checksum, then the
    // fields. Each failure returns before the unit is touched.
    const QByteArray whole(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QDataStream in(whole);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    QString serial;
    QByteArray payload;
    quint16 sum = 0;
    in >> magic;
    if (in.status() != QDataStream::Ok || magic != kStateMagic)
        return fail(QStringLiteral("不是采集器状态文件"));
    in >> version;
    if (version < kOldestStateVersion || version > kStateVersion)
        return fail(QStringLiteral("状态文件的版本%1不明").arg(version));
    in >> serial >> payload >> sum;
    if (in.status() != QDataStream::Ok)
        return fail(QStringLiteral("状态文件不完整"));
    if (serial != identity_.serial)
        return fail(QStringLiteral("是采集器%1的状态，不是采集器%2的").arg(serial, identity_.serial));
    if (qChecksum(QByteArrayView(payload), Qt::ChecksumIso3309) != sum)
        return fail(QStringLiteral("状态文件已损坏（校验和不符）"));
    // Reads into a separate model, so a state that fails halfway leaves the running one as it was.
    // A field missing from an older version keeps its default.
    auto restored = std::make_unique<Model>();
    restored->identity = &identity_;
    QDataStream fields(payload);
    fields.setVersion(QDataStream::Qt_6_4);
    Archive io(fields, false);
    walk(*restored, io, version);
    // Bytes left over count as damage too: they show that the fields do not line up with this
    // version's walk.
    if (fields.status() != QDataStream::Ok || !fields.atEnd())
        return fail(QStringLiteral("状态文件已损坏（字段不符）"));
    if (const QString why = checkModel(*restored); !why.isEmpty())
        return fail(QStringLiteral("状态文件已损坏（%1）").arg(why));
    // The lock is needed only for the exchange. The old model, with any test it was running, is
    // dropped here.
    const std::lock_guard lock(mutex_);
    model_ = std::move(restored);
    return true;
}

} // namespace bench

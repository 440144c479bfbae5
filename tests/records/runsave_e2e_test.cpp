// Saving a run end to end: an installation as kavrel-setup makes it, a parameter block
// packed from its database and written to a 64-channel unit of the simulated bench
// through the whole link stack, the test run on the unit's clock driven by hand, the run
// image read back with code 33, and SaveRunRecords storing it. What lands in the raw
// data file and the record database is checked against the unit's own run memory
// (code 32), its applied loads (code 30) and its consolidation model.
#include "bench/benchset.h"
#include "bench/consolidation.h"
#include "link/communicatemodule.h"
#include "link/usbgj.h"
#include "params/database.h"
#include "params/defaultparams.h"
#include "params/installsetup.h"
#include "params/pack.h"
#include "params/paramdb.h"
#include "platform/simulatedchiplibrary.h"
#include "platform/ticksource.h"
#include "records/installfiles.h"
#include "records/rawdatafile.h"
#include "records/rundecode.h"
#include "records/runwriter.h"
#include "records/sendcopy.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

using platform::Bytes;
using testsupport::TempHome;

namespace {

const QString kPassword = QStringLiteral("e2e-database-password");
const QString kLongName = QStringLiteral("黄土湿陷性试验研究项目第二期工程甲乙丙丁");  // 20 characters
constexpr int kChannels = 64;
constexpr std::size_t kLoessStages = 5;
constexpr int kT90Minutes = 100;  // the loess run's last t90 reading, after the 16 fixed times

// One stage as the unit recorded it in its run memory, decoded here on its own.
struct UnitStage {
    std::uint8_t flags = 0;
    std::uint16_t load = 0;
    std::vector<double> readingsMm;
    double stableMm = 0;
    int stableCount = 0;
};

double readingMm(const Bytes& b, std::size_t at)
{
    const int coded = b[at] | (b[at + 1] << 8);
    const double mm = (coded & 0x7FFF) / 1000.0;
    return (coded & 0x8000) ? -mm : mm;
}

// A loess run: every sort of channel and stage the save has to keep apart, with channels
// 12 and 35 not in use and channel 64 the last in use.
params::CS_Record loessRecord()
{
    params::CS_Record record = params::defaultRecord(params::kBenchUnits[0], params::kBenchDataLength);
    for (int c = 1; c <= kChannels; ++c) {
        const auto i = static_cast<std::size_t>(c - 1);
        record.GCMC[i] = c <= 20 ? QStringLiteral("黄河大桥") : c <= 40 ? kLongName : QStringLiteral("工程\"乙\"");
        record.GCBH[i] = c <= 40 ? QStringLiteral("GC-%1").arg(c <= 20 ? 1 : 2) : QStringLiteral("GC-1");
        record.TYBH[i] = QStringLiteral("T%1").arg(c);
        // Double-line pairs from odd channels, single-line, double-line soaking from
        // above and from below.
        const int kinds[8] = {3, 3, 2, 4, 5, 2, 3, 3};
        record.TDZT[i] = static_cast<std::uint8_t>(kinds[i % 8]);
        record.CZSP[i] = c % 5 == 0 ? 1 : 0;
    }
    record.TDZT[11] = 0;
    record.TDZT[34] = 0;
    record.HDMJ = 1;
    record.JHHJSPDFF = 1;  // loess soaking judged by the unit
    record.HZ.fill(0);
    record.CJSJ.fill(0);
    record.PWJG.fill(0);
    // t90 with check, plain without, repeated load plain with check (the channels soak
    // here), t90 without check, unloading t90 with check.
    const float loads[kLoessStages] = {50, 100, 100, 200, 100};
    const double collect[kLoessStages] = {0, 60, 60, 0, 0};
    const double interval[kLoessStages] = {10, 0, 10, 0, 10};
    for (std::size_t s = 0; s < kLoessStages; ++s) {
        record.HZ[s] = loads[s];
        record.CJSJ[s] = collect[s];
        record.PWJG[s] = interval[s];
    }
    record.T90 = {kT90Minutes, 0, 0, 0};
    return record;
}

class RunSaveEndToEnd : public ::testing::Test {
protected:
    TempHome home;
    platform::SimulatedChipLibrary chips;
    bench::BenchSet set{chips};
    unitlink::CommunicateModule module{chips};
    platform::ManualTickerFactory tickers;
    unitlink::USBGJ usbgj{0, module, tickers};
    platform::FakePrompter prompter;
    params::CS_Record record;
    params::T90_FixedTime fixedTimes = params::defaultFixedTimes();
    Bytes block;

    void SetUp() override
    {
        params::SetupRequest request;
        request.folder = home.path();
        request.databasePassword = kPassword;
        request.codeIterations = 1;
        params::SetupResult made;
        QString error;
        ASSERT_TRUE(params::makeInstallation(request, made, error)) << error.toStdString();
        records::RecordInstallResult recordsMade;
        ASSERT_TRUE(records::makeRecordInstallation(home.path(), kPassword, {1, 2}, false, recordsMade, error))
            << error.toStdString();

        bench::UnitDescription unit;
        unit.chip = 0;
        unit.identity.serial = QStringLiteral("240101");
        unit.identity.channels = kChannels;
        unit.identity.pressureClass = 2;
        unit.identity.beamType = 1;
        bench::BenchDescription description;
        description.units = {unit};
        ASSERT_TRUE(set.open(description, &error)) << error.toStdString();
        usbgj.USBOpen(0);
    }

    // One transaction through the link: the reply data, or a failed test.
    Bytes transact(int code, const Bytes& data = {}, std::uint8_t p1 = 0, std::uint8_t p2 = 0)
    {
        bool done = false;
        bool timedOut = false;
        Bytes reply;
        usbgj.DataReceived = [&](std::int16_t, const Bytes& d) {
            reply = d;
            done = true;
        };
        usbgj.TransferTimeout = [&](std::int16_t, std::uint8_t&) { timedOut = true; };
        usbgj.Send(0, code, data, p1, p2);
        for (int tick = 0; tick < 200000 && !done && !timedOut; ++tick) {
            chips.waitIdle();
            tickers.advance(1);
        }
        EXPECT_TRUE(done && !timedOut) << "code " << code;
        return reply;
    }

    // What a download leaves behind: the parameter database holding the record, its send
    // copy, the P0 file and the block sent with its deformation-test byte.
    void download(const params::CS_Record& sent)
    {
        record = sent;
        QString error;
        ASSERT_TRUE(params::Write_Parameter(0, record, error)) << error.toStdString();
        params::PackSnapshot snapshot;
        snapshot.record = record;
        snapshot.Tai_Index = 0;
        snapshot.Channel_Total = kChannels;
        snapshot.Data_Length = set.unit(0).dataLength();
        snapshot.T90_FixedTime = fixedTimes;
        snapshot.Pressure_Class = 2;
        const params::PackResult packed = params::Pack_Parameter(snapshot);
        ASSERT_TRUE(packed.ok()) << packed.text.toStdString();
        block = packed.block;
        ASSERT_EQ(packed.Channels_In_Use, std::optional<std::uint8_t>(kChannels));

        transact(20, block);
        ASSERT_EQ(set.unit(0).parameterBlock(), block);

        ASSERT_TRUE(QFile::copy(params::paramDbPath(0), home.file(QStringLiteral("ini/SendGJ1.ini"))));
        Bytes sent = block;
        sent.push_back(0);  // no instrument deformation test
        testsupport::writeBytes(home.file(QStringLiteral("ini/SendCS1.dat")), sent);
        testsupport::writeBytes(home.file(QStringLiteral("ini/SendP01.ini")), {1});
    }

    // Start-up to the end of the run, the clock driven in hours.
    void runTest()
    {
        transact(2);
        transact(3);
        transact(4);
        transact(5);
        set.advance(600'000);
        ASSERT_EQ(set.unit(0).state(), bench::State_WaitDisplacementZero);
        transact(6);
        ASSERT_EQ(set.unit(0).state(), bench::State_WaitTestBegin);
        transact(7);
        ASSERT_EQ(set.unit(0).state(), bench::State_Processing);
        for (int hour = 0; hour < 24 * 30 && set.unit(0).state() != bench::State_WaitSaveData; ++hour)
            set.advance(3'600'000);
        ASSERT_EQ(set.unit(0).state(), bench::State_WaitSaveData);
    }

    std::vector<UnitStage> unitStages(int channel, int t90Readings)
    {
        bench::UnitCommand command;
        command.code = 32;
        command.param[0] = static_cast<std::uint8_t>(channel);
        const Bytes b = set.unit(0).read(command, 0);
        std::vector<UnitStage> stages;
        std::size_t pos = 0;
        while (pos + 8 <= b.size() && (b[pos] & 0x08) == 0 && b[pos + 1] != 0) {
            UnitStage st;
            st.flags = b[pos];
            st.load = static_cast<std::uint16_t>(b[pos + 2] | (b[pos + 3] << 8));
            const int n = (st.flags & 0x02) ? 1 : t90Readings;
            for (int k = 0; k < n; ++k)
                st.readingsMm.push_back(readingMm(b, pos + 4 + 2 * static_cast<std::size_t>(k)));
            st.stableMm = readingMm(b, pos + 4 + 2 * static_cast<std::size_t>(n));
            st.stableCount = b[pos + 6 + 2 * static_cast<std::size_t>(n)];
            stages.push_back(st);
            pos += 8 + 2 * static_cast<std::size_t>(n);
        }
        return stages;
    }

    // Reads the run image, saves it as the console does, and checks the files and rows
    // against the unit; `unitRecords` receives each channel's stages as the unit kept them.
    void saveAndVerify(std::map<int, std::vector<UnitStage>>& unitRecords);

    // The unit's clock (seconds) when each stage's load was applied.
    std::vector<std::uint32_t> appliedAt()
    {
        bench::UnitCommand command;
        command.code = 30;
        const Bytes r = set.unit(0).read(command, 267);
        std::vector<std::uint32_t> times;
        for (int s = 0; s < r[0]; ++s) {
            const std::size_t at = 195 + 3 * static_cast<std::size_t>(s);
            times.push_back(r[at] | (r[at + 1] << 8) | (r[at + 2] << 16));
        }
        return times;
    }
};

struct Row {
    std::vector<QString> text;
    std::vector<double> number;
};

std::vector<Row> query(params::Database& db, const char* sql, int texts, int numbers)
{
    std::vector<Row> rows;
    params::Statement st(db, QString::fromUtf8(sql));
    EXPECT_TRUE(st.prepared()) << st.error().toStdString();
    for (auto s = st.prepared() ? st.step() : params::Statement::Step::Error; s == params::Statement::Step::Row;
         s = st.step()) {
        Row row;
        for (int c = 0; c < texts; ++c)
            row.text.push_back(st.text(c));
        for (int c = 0; c < numbers; ++c)
            row.number.push_back(st.real(texts + c));
        rows.push_back(row);
    }
    return rows;
}

// The header text of a name: what fits the field's bytes in code page 936.
QString headerName(const QString& name)
{
    return name == kLongName ? kLongName.left(15) : name;
}

void RunSaveEndToEnd::saveAndVerify(std::map<int, std::vector<UnitStage>>& unitRecords)
{
    std::size_t stages = 0;
    while (stages < record.HZ.size() && record.HZ[stages] != 0)
        ++stages;
    // The t90 reading times: the fixed times, then the t90 times of the parameters.
    std::vector<int> t90Times(fixedTimes.begin(), fixedTimes.end());
    for (std::int32_t minutes : record.T90)
        if (minutes != 0)
            t90Times.push_back(minutes * 60);
    const int t90Readings = static_cast<int>(t90Times.size());
    const std::vector<std::uint32_t> applied = appliedAt();
    ASSERT_EQ(applied.size(), stages);

    const Bytes image = transact(33, {0});
    const int stride = block[2433] | (block[2434] << 8);
    ASSERT_EQ(stride, 967);
    ASSERT_EQ(image.size(), 342u + kChannels * 967u);
    EXPECT_EQ(set.unit(0).state(), bench::State_DataSaved);

    // The save, as the console makes it: the block last sent from SendCS1.dat, the
    // progress on the unit's control.
    const Bytes paramImage = testsupport::readBytes(home.file(QStringLiteral("ini/SendCS1.dat")));
    records::SendCopyFile sendCopy;
    std::vector<int> progress;
    records::RunWriterContext context{prompter, sendCopy, [&](int v) {
                                          progress.push_back(v);
                                          usbgj.setProgressValue(static_cast<std::int16_t>(v));
                                      },
                                      QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53))};
    ASSERT_TRUE(records::SaveRunRecords(image, paramImage, 0, context));
    EXPECT_TRUE(prompter.records().empty()) << prompter.messageTexts().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("errlog.log"))));

    // Progress: 0, then once per channel, rounded halves to even (1.5625 x 2 = 3.125 -> 3).
    ASSERT_EQ(progress.size(), kChannels + 1u);
    EXPECT_EQ(progress[0], 0);
    EXPECT_EQ(progress[1], 2);
    EXPECT_EQ(progress[2], 3);
    EXPECT_EQ(progress[8], 12);  // 12.5
    EXPECT_EQ(progress[32], 50);
    EXPECT_EQ(progress[kChannels], 100);
    EXPECT_EQ(usbgj.ProgressValue(), 100);

    // The raw data file and the last-image file.
    const QString saveTime = QStringLiteral("2026-03-14 09:26:53");
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("data.dat"))), image);
    const Bytes raw = testsupport::readBytes(home.file(QStringLiteral("DataBak/2026-03-14 09@26@53.cjq")));
    const records::RawDataFileRead read = records::parseRawDataFile(raw);
    ASSERT_TRUE(read.file) << read.error.toStdString();
    EXPECT_EQ(read.file->image, image);
    ASSERT_EQ(read.file->headers.size(), static_cast<std::size_t>(kChannels));
    for (int c = 1; c <= kChannels; ++c) {
        const auto i = static_cast<std::size_t>(c - 1);
        const records::ChannelHeader h = records::decodeChannelHeader(read.file->headers[i]);
        SCOPED_TRACE(c);
        EXPECT_EQ(h.GCMC.trimmed(), headerName(record.GCMC[i]));
        EXPECT_EQ(h.GCBH.trimmed(), record.GCBH[i]);
        EXPECT_EQ(h.TYBH.trimmed(), (record.CZSP[i] ? QStringLiteral("$") : QString()) + record.TYBH[i]);
        EXPECT_EQ(h.TDZT, record.TDZT[i]);
        EXPECT_EQ(h.Tai, 1);
        EXPECT_EQ(h.P0, 1);
    }

    params::Database db;
    QString error;
    ASSERT_TRUE(params::OpenJetDatabase(db, home.file(QStringLiteral("Data/GJData.dat")), error)) << error.toStdString();

    // One run row per project name and number of the channels in use, in channel order.
    std::vector<std::pair<QString, QString>> projects;
    for (std::size_t i = 0; i < kChannels; ++i) {
        const std::pair<QString, QString> p{record.GCMC[i], record.GCBH[i]};
        if (record.TDZT[i] != 0 && std::find(projects.begin(), projects.end(), p) == projects.end())
            projects.push_back(p);
    }
    const auto runs = query(db, "SELECT GCMC, GCBH, BCSJ, GCID, Tai_NO, P0 FROM GC_Information ORDER BY GCID", 3, 3);
    ASSERT_EQ(runs.size(), projects.size());
    std::map<std::int64_t, std::pair<QString, QString>> runOf;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const Row& r = runs[k];
        EXPECT_EQ(std::make_pair(r.text[0], r.text[1]), projects[k]);
        EXPECT_EQ(r.text[2], saveTime);
        EXPECT_EQ(r.number[1], 1);
        EXPECT_EQ(r.number[2], 1);
        runOf[static_cast<std::int64_t>(r.number[0])] = {r.text[0], r.text[1]};
    }

    // One sample row per channel in use, under the run row of its project.
    const auto samples = query(db, "SELECT TYBH, TDH, GCID, SYMJ, TDTZ FROM TY_Information ORDER BY TDH", 1, 4);
    const auto inUse = static_cast<std::size_t>(std::count_if(record.TDZT.begin(), record.TDZT.end(), [](auto s) { return s != 0; }));
    ASSERT_EQ(samples.size(), inUse);
    for (const Row& r : samples) {
        const int c = static_cast<int>(r.number[0]);
        const auto i = static_cast<std::size_t>(c - 1);
        SCOPED_TRACE(c);
        EXPECT_NE(record.TDZT[i], 0);
        EXPECT_EQ(r.text[0], (record.CZSP[i] ? QStringLiteral("$") : QString()) + record.TYBH[i]);
        EXPECT_EQ(runOf[static_cast<std::int64_t>(r.number[1])], std::make_pair(record.GCMC[i], record.GCBH[i]));
        EXPECT_EQ(r.number[2], record.HDMJ);
        EXPECT_EQ(r.number[3], 0);
    }

    const auto steps = query(db,
                             "SELECT t.TDH, s.StepNO, s.TZ, s.HZ, s.JHSJ, s.PWJG, s.WDCS, s.WDZ "
                             "FROM StepData s JOIN TY_Information t ON s.TYID = t.TYID ORDER BY t.TDH, s.StepNO",
                             0, 8);
    const auto readings = query(db,
                                "SELECT t.TDH, s.StepNO, d.CJNO, d.DataValue, d.CJSJ FROM Data d "
                                "JOIN StepData s ON d.StepID = s.StepID JOIN TY_Information t ON s.TYID = t.TYID "
                                "ORDER BY t.TDH, s.StepNO, d.CJNO",
                                0, 5);
    std::map<std::tuple<int, int>, std::vector<const Row*>> readingsOf;
    for (const Row& r : readings)
        readingsOf[{static_cast<int>(r.number[0]), static_cast<int>(r.number[1])}].push_back(&r);

    ASSERT_EQ(steps.size(), inUse * stages);
    std::size_t stepRow = 0;
    std::size_t readingRows = 0;
    for (int c = 1; c <= kChannels; ++c) {
        const auto i = static_cast<std::size_t>(c - 1);
        if (record.TDZT[i] == 0)
            continue;
        SCOPED_TRACE(c);
        const std::vector<UnitStage> unit = unitStages(c, t90Readings);
        ASSERT_EQ(unit.size(), stages);
        unitRecords[c] = unit;
        // The unit soaks channel state 5 and the even channel of a double-line pair from below.
        const int tdzt = record.TDZT[i];
        const bool below = tdzt == 5 || (tdzt == 3 && c % 2 == 0);
        const int testType = tdzt == 1 ? 1 : tdzt == 2 ? 2 : below ? 4 : 3;
        for (std::size_t s = 0; s < stages; ++s) {
            const Row& st = steps[stepRow++];
            const UnitStage& u = unit[s];
            SCOPED_TRACE(s);
            const bool t90 = record.CJSJ[s] == 0;
            const bool checked = record.PWJG[s] != 0;
            const std::uint32_t apply = s > 0 && record.HZ[s] == record.HZ[s - 1] ? 16777215u : applied[s];
            ASSERT_EQ(st.number[0], c);
            EXPECT_EQ(st.number[1], static_cast<double>(s + 1));
            EXPECT_EQ(st.number[2], (checked ? 100 : 200) + (t90 ? 10 : 20) + testType);
            EXPECT_EQ(st.number[3], record.HZ[s]);
            EXPECT_EQ(st.number[4], apply);
            EXPECT_EQ(st.number[5], record.PWJG[s] * 60);
            EXPECT_EQ(st.number[6], checked ? u.stableCount : 0);
            EXPECT_NEAR(st.number[7], checked ? u.stableMm : u.readingsMm.back(), 1e-6);
            if (checked) {
                EXPECT_GE(u.stableCount, 1);
            }

            const auto& stored = readingsOf[{c, static_cast<int>(s + 1)}];
            ASSERT_EQ(stored.size(), t90 ? t90Times.size() : 1u);
            ASSERT_EQ(stored.size(), u.readingsMm.size());
            readingRows += stored.size();
            for (std::size_t k = 0; k < stored.size(); ++k) {
                EXPECT_EQ(stored[k]->number[2], static_cast<double>(k + 1));
                EXPECT_NEAR(stored[k]->number[3], u.readingsMm[k], 1e-6);
                EXPECT_EQ(stored[k]->number[4], t90 ? t90Times[k] : record.CJSJ[s] * 60);
            }
        }
        // The first stage against the unit's model: from no settlement towards the final
        // settlement under the first load, read at the stage's reading times.
        const bench::ChannelSoil soil = bench::soilOfChannel(c);
        const double target = bench::finalSettlement(soil, record.HZ[0], record.HZ[0]);
        for (std::size_t k = 0; k < unit[0].readingsMm.size(); ++k) {
            const double seconds = record.CJSJ[0] == 0 ? t90Times[k] : record.CJSJ[0] * 60;
            EXPECT_NEAR(unit[0].readingsMm[k], bench::settlementAt(soil, 0, target, seconds), 0.0015);
        }
    }
    EXPECT_EQ(readings.size(), readingRows);

    // Decoding the image on its own gives the rows stored.
    records::RunParams runParams;
    QString sendError;
    const auto copy = sendCopy.read(0, &sendError);
    ASSERT_TRUE(copy) << sendError.toStdString();
    runParams.channels = copy->channels;
    runParams.HDMJ = copy->HDMJ;
    runParams.P0 = 1;
    runParams.unitNumber = 1;
    runParams.saveTime = saveTime;
    const records::DecodedRun decoded = records::decodeRun(image, runParams);
    ASSERT_TRUE(decoded.ok()) << decoded.failure.toStdString();
    ASSERT_EQ(decoded.channels.size(), static_cast<std::size_t>(kChannels));
    std::size_t next = 0;
    for (const records::ChannelRecords& ch : decoded.channels) {
        if (ch.sample.TDZT == 0) {
            EXPECT_TRUE(ch.steps.empty());
            continue;
        }
        for (const records::StepRecord& step : ch.steps) {
            for (const records::CJRecord& r : step.readings) {
                ASSERT_LT(next, readings.size());
                const Row& stored = readings[next++];
                EXPECT_EQ(stored.number[0], ch.sample.TDH);
                EXPECT_EQ(stored.number[1], step.StepNO);
                EXPECT_EQ(stored.number[2], r.CJNO);
                EXPECT_EQ(static_cast<float>(stored.number[3]), r.DataValue);
                EXPECT_EQ(stored.number[4], r.CJSJ);
            }
        }
    }
    EXPECT_EQ(next, readings.size());
}

TEST_F(RunSaveEndToEnd, LoessRunOfSixtyFourChannelsIsStoredWhole)
{
    ASSERT_NO_FATAL_FAILURE(download(loessRecord()));
    ASSERT_NO_FATAL_FAILURE(runTest());
    std::map<int, std::vector<UnitStage>> unit;
    ASSERT_NO_FATAL_FAILURE(saveAndVerify(unit));
    ASSERT_EQ(unit.size(), kChannels - 2u);
    for (const auto& [c, stages] : unit) {
        SCOPED_TRACE(c);
        // Soaking under the repeated load adds the sample's collapse; the settlement grows
        // under 200 kPa and gives a little back when unloaded to 100.
        EXPECT_GT(stages[2].readingsMm.back() - stages[1].readingsMm.back(), 0.25);
        EXPECT_GT(stages[3].readingsMm.back(), stages[2].readingsMm.back());
        EXPECT_LT(stages[4].readingsMm.back(), stages[3].readingsMm.back());
        EXPECT_GT(stages[4].readingsMm.back(), stages[1].readingsMm.back());
    }
}

// The consolidation run an installation starts with: doubling loads of a day each up to
// 3200 kPa, t90 readings at 100 and 200 kPa, hourly stability checks.
TEST_F(RunSaveEndToEnd, ConsolidationRunOfTheDefaultParametersIsStoredWhole)
{
    ASSERT_NO_FATAL_FAILURE(download(params::defaultRecord(params::kBenchUnits[0], params::kBenchDataLength)));
    ASSERT_NO_FATAL_FAILURE(runTest());
    std::map<int, std::vector<UnitStage>> unit;
    ASSERT_NO_FATAL_FAILURE(saveAndVerify(unit));
    ASSERT_EQ(unit.size(), static_cast<std::size_t>(kChannels));
    for (const auto& [c, stages] : unit) {
        SCOPED_TRACE(c);
        ASSERT_EQ(stages.size(), 9u);
        for (std::size_t s = 1; s < stages.size(); ++s)
            EXPECT_GT(stages[s].readingsMm.back(), stages[s - 1].readingsMm.back()) << s;
    }
}

} // namespace

// Saving the largest run a unit holds: 64 channels at the largest stride of the bench's
// default data area (967 bytes), 20 t90 stages of 20 readings each, 25,600 readings.
//
// BM_SaveRun: the whole save as the console runs it (raw data file, \data.dat, decoding,
// the record database in one transaction), into a \Data\GJData.dat that already exists.
// BM_LegacyRows: the same rows stored the old way, one autocommitted insert per row and
// the largest id read back after each run, sample and stage row. It stores the first
// channels only (an autocommitted row costs a sync of the file); the ratio compares
// rows per second and is printed at the end of the run.
//
// The program folder is a temporary folder under $KAVREL_PERF_DIR (default: the system's
// temporary folder). Set it to the disk Kavrel is installed on to measure that disk.
#include "params/database.h"
#include "perf/perfsupport.h"
#include "params/defaultparams.h"
#include "params/installsetup.h"
#include "params/paramdb.h"
#include "platform/prompter.h"
#include "records/installfiles.h"
#include "records/recorddb.h"
#include "records/runbackup.h"
#include "records/rundecode.h"
#include "records/runwriter.h"
#include "records/sendcopy.h"
#include "tests/records/runimagebuilder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kChannels = 64;
constexpr int kStride = 967;
constexpr int kStages = 20;
constexpr int kReadings = 20;
constexpr int kLegacyChannels = 1;
const QString kPassword = QStringLiteral("perf-database-password");

// The program folder with an installation and the send copy of unit 1.
class Installation {
public:
    Installation()
        : dir_(perfsupport::folderTemplate(QStringLiteral("kavrel-run-save")))
    {
        qputenv("KAVREL_HOME", dir_.path().toUtf8());
        params::SetupRequest request;
        request.folder = dir_.path();
        request.databasePassword = kPassword;
        request.codeIterations = 1;
        params::SetupResult made;
        records::RecordInstallResult recordsMade;
        QString error;
        params::CS_Record record = params::defaultRecord(params::kBenchUnits[0], params::kBenchDataLength);
        for (int c = 0; c < kChannels; ++c) {
            record.GCMC[static_cast<std::size_t>(c)] = QStringLiteral("黄河大桥二期");
            record.GCBH[static_cast<std::size_t>(c)] = QStringLiteral("GC-2026-014");
            record.TYBH[static_cast<std::size_t>(c)] = QStringLiteral("ZK%1-1").arg(c + 1);
            record.TDZT[static_cast<std::size_t>(c)] = 1;
        }
        if (!params::makeInstallation(request, made, error)
            || !records::makeRecordInstallation(dir_.path(), kPassword, {1, 2}, false, recordsMade, error)
            || !params::Write_Parameter(0, record, error)
            || !QFile::copy(params::paramDbPath(0), file(QStringLiteral("ini/SendGJ1.ini"))))
            failed = error.isEmpty() ? QStringLiteral("cannot make the installation") : error;
    }

    QString file(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }
    QString failed;

private:
    QTemporaryDir dir_;
};

bool ready(benchmark::State& state, const Installation& home)
{
    if (home.failed.isEmpty())
        return true;
    state.SkipWithError(home.failed.toStdString().c_str());
    return false;
}

platform::Bytes largestImage()
{
    testsupport::ImageBuilder b(kChannels, kStride);
    for (int k = 0; k < kReadings; ++k)
        b.put24(194 + 3 * static_cast<std::size_t>(k), 6 + 30 * static_cast<std::uint32_t>(k));
    for (int s = 0; s < kStages; ++s) {
        const std::size_t entry = 8 * static_cast<std::size_t>(s);
        b.put16(entry, 125 * static_cast<std::uint32_t>(s + 1));  // planned load, 0.1 kPa
        b.put24(entry + 5, 300);                                   // check every 600 s
        b.put24(267 + 3 * static_cast<std::size_t>(s), 86400 * static_cast<std::uint32_t>(s + 1));
    }
    for (int c = 1; c <= kChannels; ++c) {
        std::size_t at = static_cast<std::size_t>(records::channelBlockStart(c, kStride));
        for (int s = 0; s < kStages; ++s) {
            b.image[at] = 0x10;  // t90 readings with stability check
            b.image[at + 1] = 1;
            b.put16(at + 2, 125 * static_cast<std::uint32_t>(s + 1));
            for (int k = 0; k < kReadings; ++k)
                b.put16(at + 4 + 2 * static_cast<std::size_t>(k),
                        static_cast<std::uint32_t>(c * 10 + s * 100 + k * 3));
            b.put16(at + 4 + 2 * kReadings, static_cast<std::uint32_t>(c * 10 + s * 100 + kReadings * 3));
            b.image[at + 6 + 2 * kReadings] = 4;
            at += 8 + 2 * kReadings;
        }
        b.image[at] = 0x18;  // the end mark after the last stage
    }
    return b.image;
}

platform::Bytes allChannelsSent()
{
    platform::Bytes sent(2436, 0);
    for (int c = 0; c < kChannels; ++c)
        sent[1713 + 4 * static_cast<std::size_t>(c)] = 1;
    return sent;
}

std::int64_t rowsOf(const records::ChannelRecords& channel)
{
    std::int64_t rows = 1;  // the sample
    for (const records::StepRecord& step : channel.steps)
        rows += 1 + static_cast<std::int64_t>(step.readings.size());
    return rows;
}

std::map<std::string, double> rowsPerSecond;

void BM_SaveRun(benchmark::State& state)
{
    Installation home;
    if (!ready(state, home))
        return;
    const platform::Bytes image = largestImage();
    const platform::Bytes sent = allChannelsSent();
    platform::FakePrompter prompter;
    records::SendCopyFile sendCopy;
    int lastProgress = -1;
    records::RunWriterContext context{prompter, sendCopy, [&](int v) { lastProgress = v; },
                                      QDateTime(QDate(2026, 3, 14), QTime(9, 0, 0))};
    const QString database = home.file(QStringLiteral("Data/GJData.dat"));
    QDir().mkpath(home.file(QStringLiteral("Data")));
    std::int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // An existing record database, the raw data files of earlier saves gone.
        QFile::remove(database);
        QFile::copy(home.file(QStringLiteral("GJData.Bak")), database);
        QDir(home.file(QStringLiteral("DataBak"))).removeRecursively();
        context.now = context.now.addSecs(1);
        state.ResumeTiming();
        if (!records::SaveRunRecords(image, sent, 0, context) || lastProgress != 100) {
            state.SkipWithError(prompter.messageTexts().join(QStringLiteral(" | ")).toStdString().c_str());
            return;
        }
        rows = 1 + kChannels * (1 + kStages * (1 + kReadings));
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One statement per row, no transaction: every insert commits on its own.
bool legacyInsert(params::Database& db, const char* sql, const std::function<void(params::Statement&)>& bind,
                  const char* maxSql, std::int64_t* id)
{
    {
        params::Statement st(db, QString::fromLatin1(sql));
        if (!st.prepared())
            return false;
        bind(st);
        if (st.step() != params::Statement::Step::Done)
            return false;
    }
    if (!maxSql)
        return true;
    params::Statement st(db, QString::fromLatin1(maxSql));
    if (!st.prepared() || st.step() != params::Statement::Step::Row)
        return false;
    *id = st.integer(0);
    return true;
}

bool storeLegacy(params::Database& db, const records::DecodedRun& run, int channels)
{
    const records::GCRecord& project = run.channels.front().project;
    std::int64_t runId = 0;
    if (!legacyInsert(
            db, "INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES (?, ?, ?, ?, ?)",
            [&](params::Statement& st) {
                st.bind(1, project.GCMC);
                st.bind(2, project.GCBH);
                st.bind(3, project.BCSJ);
                st.bind(4, std::int64_t{project.Tai_NO});
                st.bind(5, std::int64_t{project.P0});
            },
            "SELECT MAX(GCID) FROM GC_Information", &runId))
        return false;
    for (int c = 0; c < channels; ++c) {
        const records::ChannelRecords& channel = run.channels[static_cast<std::size_t>(c)];
        std::int64_t sampleId = 0;
        if (!legacyInsert(
                db, "INSERT INTO TY_Information (TYBH, TDH, SYMJ, GCID) VALUES (?, ?, ?, ?)",
                [&](params::Statement& st) {
                    st.bind(1, channel.sample.TYBH);
                    st.bind(2, std::int64_t{channel.sample.TDH});
                    st.bind(3, std::int64_t{channel.sample.SYMJ});
                    st.bind(4, runId);
                },
                "SELECT MAX(TYID) FROM TY_Information", &sampleId))
            return false;
        for (const records::StepRecord& step : channel.steps) {
            std::int64_t stepId = 0;
            if (!legacyInsert(
                    db,
                    "INSERT INTO StepData (StepNO, TZ, HZ, JHSJ, PWJG, WDCS, WDZ, TYID) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    [&](params::Statement& st) { records::bindStepRow(st, step, sampleId); },
                    "SELECT MAX(StepID) FROM StepData", &stepId))
                return false;
            for (const records::CJRecord& reading : step.readings)
                if (!legacyInsert(
                        db, "INSERT INTO Data (CJNO, DataValue, CJSJ, StepID) VALUES (?, ?, ?, ?)",
                        [&](params::Statement& st) {
                            st.bind(1, std::int64_t{reading.CJNO});
                            st.bind(2, static_cast<double>(reading.DataValue));
                            st.bind(3, std::int64_t{reading.CJSJ});
                            st.bind(4, stepId);
                        },
                        nullptr, nullptr))
                    return false;
        }
    }
    return true;
}

void BM_LegacyRows(benchmark::State& state)
{
    Installation home;
    if (!ready(state, home))
        return;
    records::RunParams params;
    params.channels.assign(kChannels, records::ChannelParams{QStringLiteral("黄河大桥二期"),
                                                             QStringLiteral("GC-2026-014"), QStringLiteral("ZK-1"), 1, 0});
    params.saveTime = QStringLiteral("2026-03-14 09:00:00");
    const records::DecodedRun run = records::decodeRun(largestImage(), params);
    if (!run.ok()) {
        state.SkipWithError(run.failure.toStdString().c_str());
        return;
    }
    const QString database = home.file(QStringLiteral("Data/GJData.dat"));
    QDir().mkpath(home.file(QStringLiteral("Data")));
    std::int64_t rows = 1;
    for (int c = 0; c < kLegacyChannels; ++c)
        rows += rowsOf(run.channels[static_cast<std::size_t>(c)]);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(database);
        QFile::copy(home.file(QStringLiteral("GJData.Bak")), database);
        state.ResumeTiming();
        params::Database db;
        QString error;
        if (!params::OpenJetDatabase(db, database, error) || !storeLegacy(db, run, kLegacyChannels)) {
            state.SkipWithError(error.isEmpty() ? db.lastError().toStdString().c_str() : error.toStdString().c_str());
            return;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Parts of the save on their own: decoding the image, and one open of a keyed database
// (the save opens two: the send copy and the record database).
void BM_DecodeRun(benchmark::State& state)
{
    const platform::Bytes image = largestImage();
    records::RunParams params;
    params.channels.assign(kChannels, records::ChannelParams{QStringLiteral("黄河大桥二期"),
                                                             QStringLiteral("GC-2026-014"), QStringLiteral("ZK-1"), 1, 0});
    for (auto _ : state) {
        const records::DecodedRun run = records::decodeRun(image, params);
        benchmark::DoNotOptimize(run.channels.data());
    }
}

void BM_OpenKeyedDatabase(benchmark::State& state)
{
    Installation home;
    if (!ready(state, home))
        return;
    for (auto _ : state) {
        params::Database db;
        QString error;
        if (!params::OpenJetDatabase(db, home.file(QStringLiteral("GJData.Bak")), error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        params::Statement st(db, QStringLiteral("SELECT COUNT(*) FROM GC_Information"));
        benchmark::DoNotOptimize(st.step());
    }
}

// The first step alone: the raw data file, \data.dat, the send copy read, decoding.
void BM_MakeRunBackup(benchmark::State& state)
{
    Installation home;
    if (!ready(state, home))
        return;
    const platform::Bytes image = largestImage();
    records::SendCopyFile sendCopy;
    QDateTime now(QDate(2026, 3, 14), QTime(9, 0, 0));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(home.file(QStringLiteral("DataBak"))).removeRecursively();
        now = now.addSecs(1);
        state.ResumeTiming();
        const records::RunBackup backup = records::MakeRunBackup(image, 0, now, sendCopy);
        if (!backup.ok()) {
            state.SkipWithError(backup.failure.toStdString().c_str());
            return;
        }
    }
}

BENCHMARK(BM_MakeRunBackup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenKeyedDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRun)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LegacyRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Prints the rows-per-second ratio of the two once both have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto it = run.counters.find("rows_per_second");
            if (it != run.counters.end() && !run.error_occurred)
                rowsPerSecond[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double save = 0;
    double legacy = 0;
    for (const auto& [name, rate] : rowsPerSecond) {
        if (name.rfind("BM_SaveRun", 0) == 0)
            save = rate;
        if (name.rfind("BM_LegacyRows", 0) == 0)
            legacy = rate;
    }
    if (save > 0 && legacy > 0)
        std::printf("rows per second: save %.0f, legacy %.0f, ratio %.1f\n", save, legacy, save / legacy);
    return 0;
}

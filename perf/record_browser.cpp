// The record browser on record databases of 10, 100 and 1000 runs of 64 channels and 20
// stages each, under 20 project names, written once with the run writer's inserts. The
// first ten runs hold 20 readings a stage, the others one (the tree and the sample list
// read only the run and sample rows; the shown, deleted and exported run is the first).
//
// BM_FirstLoad/N: the window's first load in a program run, painted: the keyed open with
// its one key derivation, the tree filled and expanded, the window shown and rendered.
// Measured in a child run of this program each iteration; the child's second load (the
// key kept) is the counter later_ms. Floor: BM_FirstLoadFloor/N, the tree's SQL through
// sqlite3 on the same file opened with the password (one derivation), into plain arrays.
// Target: under 80 ms at 1000 runs.
// BM_BrowserLoad/N: a later load (the key kept), not painted.
// BM_TreeFill/N: the tree's query and its texts and keys. Floor: BM_TreeFloor/N, the same
// SQL through sqlite3 into plain arrays. Target: under 10 ms.
// BM_RunWithFirstSample/N: a run node shown with its first sample (list, grids, both
// curves painted offscreen). Floor: BM_RunFloor/N, the queries of the sample list, the
// first sample's stages and its first stage's readings through sqlite3 into arrays.
// BM_DeleteRun/N: deleting the first run (64 samples, 1,280 stages, 25,600 readings).
// Floor: BM_DeleteFloor/N, the same four deletes through sqlite3 in one transaction.
// BM_ExportRun/N: exporting the first run into its interface file. Floor:
// BM_ExportFloor/N, the export's queries through sqlite3 into arrays.
//
// The ratios to the floors are printed at the end of the run. The program folders are
// temporary folders under $KAVREL_PERF_DIR (default: the system's temporary folder).
#include "params/database.h"
#include "perf/perfsupport.h"
#include "platform/installation.h"
#include "platform/prompter.h"
#include "platform/safefile.h"
#include "records/installfiles.h"
#include "records/recordbrowse.h"
#include "records/recordbrowser.h"
#include "records/recorddb.h"
#include "records/runexport.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kNames = 20;
constexpr int kChannels = 64;
constexpr int kStages = 20;
constexpr int kReadings = 20;
constexpr int kFullRuns = 10;
const int kSizes[] = {10, 100, 1000};
const QString kPassword = QStringLiteral("perf-database-password");

QString saveTime(int run)
{
    return QDateTime(QDate(2026, 1, 1), QTime(8, 0, 0)).addSecs(3600LL * run).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A program folder whose \Data\GJData.dat holds `runs` runs.
class Installation {
public:
    explicit Installation(int runs)
        : runs_(runs), dir_(perfsupport::folderTemplate(QStringLiteral("kavrel-browser-%1").arg(runs)))
    {
        {
            QSettings ini(file(QStringLiteral("settings.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Database/Password"), kPassword);
        }
        records::RecordInstallResult made;
        QString error;
        if (!records::makeRecordInstallation(dir_.path(), kPassword, {1, 2}, false, made, error) ||
            !QDir().mkpath(file(QStringLiteral("Data"))) ||
            !QFile::copy(file(QStringLiteral("GJData.Bak")), database()) || !fill(error))
            failed = error.isEmpty() ? QStringLiteral("cannot make the record database") : error;
    }

    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }
    QString database() const { return file(QStringLiteral("Data/GJData.dat")); }
    QString failed;

    static records::RunKey firstRun()
    {
        return {QStringLiteral("工程0"), QStringLiteral("GC-0"), saveTime(0), QStringLiteral("1"), QStringLiteral("0")};
    }

private:
    bool fill(QString& error)
    {
        params::Database db;
        if (!params::OpenJetDatabase(db, database(), kPassword, error))
            return false;
        params::Transaction transaction(db);
        if (!transaction.begin(error))
            return false;
        records::RecordWriter writer(db);
        for (int r = 0; r < runs_; ++r) {
            const records::GCRecord run{QStringLiteral("工程%1").arg(r % kNames), QStringLiteral("GC-%1").arg(r / kNames), saveTime(r),
                                        1, 0};
            const auto runId = writer.findOrInsertRun(run, error);
            if (!runId)
                return false;
            const int readings = r < kFullRuns ? kReadings : 1;
            for (int c = 1; c <= kChannels; ++c) {
                records::ChannelRecords channel;
                channel.project = run;
                channel.sample.TDH = static_cast<std::uint8_t>(c);
                channel.sample.TYBH = QStringLiteral("ZK%1-1").arg(c);
                for (int s = 0; s < kStages; ++s) {
                    records::StepRecord step;
                    step.StepNO = static_cast<std::uint8_t>(s + 1);
                    step.TZ = 111;
                    step.HZ = 12.5f * static_cast<float>(s + 1);
                    step.JHSJ = 86400 * (s + 1);
                    step.PWJG = 600;
                    step.WDCS = 4;
                    for (int k = 0; k < readings; ++k)
                        step.readings.push_back({static_cast<std::uint8_t>(k + 1), 0.01f * static_cast<float>(c + s * 10 + k),
                                                 6 + 30 * k});
                    step.WDZ = step.readings.back().DataValue;
                    channel.steps.push_back(std::move(step));
                }
                if (!writer.insertChannel(channel, *runId, true, error))
                    return false;
            }
        }
        return transaction.commit(error);
    }

    int runs_;
    QTemporaryDir dir_;
};

// The installation of `runs` runs, made on first use; KAVREL_HOME points at it.
Installation& home(int runs)
{
    static std::map<int, std::unique_ptr<Installation>> homes;
    std::unique_ptr<Installation>& made = homes[runs];
    if (!made)
        made = std::make_unique<Installation>(runs);
    qputenv("KAVREL_HOME", made->path().toUtf8());
    return *made;
}

// The installation of the benchmark's size; none after skipping the benchmark.
Installation* ready(benchmark::State& state)
{
    Installation& installation = home(static_cast<int>(state.range(0)));
    if (installation.failed.isEmpty())
        return &installation;
    state.SkipWithError(installation.failed.toStdString().c_str());
    return nullptr;
}

// Opens `path` through the gateway; false after skipping the benchmark.
bool open(benchmark::State& state, params::Database& db, const QString& path)
{
    QString error;
    if (params::OpenJetDatabase(db, path, error))
        return true;
    state.SkipWithError(error.toStdString().c_str());
    return false;
}

// The installation of the benchmark's size, its database opened on `db`; none after
// skipping the benchmark.
Installation* readyAndOpen(benchmark::State& state, params::Database& db)
{
    Installation* installation = ready(state);
    return installation && open(state, db, installation->database()) ? installation : nullptr;
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int runs : kSizes)
        b->Arg(runs);
    b->Unit(benchmark::kMillisecond);
}

// The floors' SQL, as the browser, the deletion and the export run it for a run whose
// name, number and save time are not empty.
const char* const kTreeSql = "SELECT DISTINCT COALESCE(GCMC, ''), COALESCE(GCBH, ''), COALESCE(BCSJ, ''), Tai_NO, P0 "
                             "FROM GC_Information ORDER BY 1, 2, 3, 4, 5";
const char* const kRunRows = "SELECT GCID FROM GC_Information WHERE GCMC = ?1 AND GCBH = ?2 AND BCSJ = ?3";

// Plain engine calls on a handle: a statement's rows into plain arrays.
class Floor {
public:
    explicit Floor(sqlite3* db) : db_(db) {}

    // Steps `sql` with the run's identity bound as ?1 to ?3 (when `bindRun`) and `id` as
    // the last parameter (when given); each row's columns into `rows` as text or numbers.
    bool rows(const char* sql, std::vector<std::vector<std::string>>& rows, bool bindRun = false, sqlite3_int64 id = -1)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            return false;
        if (bindRun)
            for (int i = 0; i < 3; ++i)
                sqlite3_bind_text(st, i + 1, run_[i].constData(), static_cast<int>(run_[i].size()), SQLITE_STATIC);
        if (id >= 0)
            sqlite3_bind_int64(st, sqlite3_bind_parameter_count(st), id);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<std::string>& row = rows.emplace_back();
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                row.emplace_back(text ? text : "");
            }
        }
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    }

    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    sqlite3_int64 firstId(const std::vector<std::vector<std::string>>& rows) const
    {
        return rows.empty() || rows.front().empty() ? -1 : std::stoll(rows.front().front());
    }

private:
    sqlite3* db_;
    const QByteArray run_[3] = {Installation::firstRun().GCMC.toUtf8(), Installation::firstRun().GCBH.toUtf8(),
                                Installation::firstRun().BCSJ.toUtf8()};
};

void BM_FirstLoad(benchmark::State& state)
{
    Installation* installation = ready(state);
    if (!installation)
        return;
    double later = 0;
    for (auto _ : state) {
        QString failure;
        const auto times = perfsupport::measureInChild({QStringLiteral("--first-load")},
                                                       {QStringLiteral("KAVREL_HOME=") + installation->path()}, failure);
        if (!times || times->size() != 2)
            return state.SkipWithError(failure.toStdString().c_str());
        state.SetIterationTime((*times)[0] / 1e3);
        later += (*times)[1];
    }
    state.counters["later_ms"] = later / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstLoad)->Apply(sizes)->UseManualTime()->Iterations(5);

// The child's side: two loads of the window, each painted, in milliseconds. A label in
// the window's font is painted first, as the main window is before the browser opens.
int firstLoadChild()
{
    {
        QLabel label(QStringLiteral("数据库"));
        label.setFont(QFont(QStringLiteral("宋体"), 12));
        label.show();
        label.grab();
    }
    platform::FakePrompter prompter;
    double times[2];
    for (double& time : times) {
        QElapsedTimer timer;
        timer.start();
        records::DataBaseForm window(prompter);
        window.show();
        const QPixmap painted = window.grab();
        time = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (painted.isNull() || window.tree()->topLevelItemCount() == 0 || !prompter.records().empty())
            return 1;
    }
    std::printf("%.3f %.3f\n", times[0], times[1]);
    return 0;
}

void BM_FirstLoadFloor(benchmark::State& state)
{
    Installation* installation = ready(state);
    if (!installation)
        return;
    const QByteArray path = QFile::encodeName(installation->database());
    const QByteArray password = kPassword.toUtf8();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        std::vector<std::vector<std::string>> tree;
        const bool ok = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                        sqlite3_key(db, password.constData(), static_cast<int>(password.size())) == SQLITE_OK &&
                        Floor(db).rows(kTreeSql, tree);
        sqlite3_close_v2(db);
        if (!ok || tree.empty())
            return state.SkipWithError("the floor could not read the tree");
    }
}
BENCHMARK(BM_FirstLoadFloor)->Apply(sizes);

void BM_BrowserLoad(benchmark::State& state)
{
    if (!ready(state))
        return;
    platform::FakePrompter prompter;
    for (auto _ : state) {
        records::DataBaseForm window(prompter);
        benchmark::DoNotOptimize(window.tree()->topLevelItemCount());
    }
    if (!prompter.records().empty())
        state.SkipWithError(prompter.messageTexts().join(QStringLiteral(" | ")).toStdString().c_str());
}
BENCHMARK(BM_BrowserLoad)->Apply(sizes);

void BM_TreeFill(benchmark::State& state)
{
    params::Database db;
    if (!readyAndOpen(state, db))
        return;
    QString error;
    for (auto _ : state) {
        const auto tree = records::readRecordTree(db, error);
        if (!tree || tree->size() != static_cast<std::size_t>(std::min<std::int64_t>(state.range(0), kNames)))
            return state.SkipWithError("the tree is not complete");
    }
}
BENCHMARK(BM_TreeFill)->Apply(sizes);

void BM_TreeFloor(benchmark::State& state)
{
    params::Database db;
    if (!readyAndOpen(state, db))
        return;
    for (auto _ : state) {
        std::vector<std::vector<std::string>> tree;
        if (!Floor(db.handle()).rows(kTreeSql, tree) || tree.size() != static_cast<std::size_t>(state.range(0)))
            return state.SkipWithError("the floor could not read the tree");
    }
}
BENCHMARK(BM_TreeFloor)->Apply(sizes);

void BM_RunWithFirstSample(benchmark::State& state)
{
    if (!ready(state))
        return;
    platform::FakePrompter prompter;
    records::DataBaseForm window(prompter);
    QTreeWidgetItem* runNode = window.tree()->topLevelItem(0)->child(0)->child(0);
    QTreeWidgetItem* nameNode = window.tree()->topLevelItem(0);
    for (auto _ : state) {
        emit window.tree()->itemClicked(runNode, 0);
        state.PauseTiming();
        if (window.sampleCombo()->count() != kChannels || !window.t90Curve())
            return state.SkipWithError("the run was not shown");
        emit window.tree()->itemClicked(nameNode, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RunWithFirstSample)->Apply(sizes);

void BM_RunFloor(benchmark::State& state)
{
    params::Database db;
    if (!readyAndOpen(state, db))
        return;
    Floor floor(db.handle());
    for (auto _ : state) {
        std::vector<std::vector<std::string>> samples, stages, readings;
        const bool ok =
            floor.rows("SELECT TY.TYID, TY.TYBH, TY.TDH, TY.GCID FROM GC_Information GC JOIN TY_Information TY "
                       "ON TY.GCID = GC.GCID WHERE GC.GCMC = ?1 AND GC.GCBH = ?2 AND GC.BCSJ = ?3 ORDER BY TY.TYID",
                       samples, true) &&
            floor.rows("SELECT StepID, StepNO, TZ, HZ, JHSJ, PWJG, WDCS, WDZ FROM StepData WHERE TYID = ? "
                       "ORDER BY StepNO, StepID",
                       stages, false, floor.firstId(samples)) &&
            floor.rows("SELECT CJNO, DataValue, CJSJ FROM Data WHERE StepID = ? ORDER BY CJNO, CJID", readings, false,
                       floor.firstId(stages));
        if (!ok || samples.size() != kChannels || readings.size() != kReadings)
            return state.SkipWithError("the floor could not read the run");
    }
}
BENCHMARK(BM_RunFloor)->Apply(sizes);

// A byte copy of the installation's database to delete from, opened on `db`, untimed.
bool freshCopy(benchmark::State& state, const Installation& installation, params::Database& db)
{
    state.PauseTiming();
    const QString copy = installation.file(QStringLiteral("Data/Copy.dat"));
    QFile::remove(copy);
    const bool ok = QFile::copy(installation.database(), copy) && open(state, db, copy);
    state.ResumeTiming();
    return ok;
}

void BM_DeleteRun(benchmark::State& state)
{
    Installation* installation = ready(state);
    if (!installation)
        return;
    for (auto _ : state) {
        params::Database db;
        if (!freshCopy(state, *installation, db))
            return;
        QString error;
        if (!records::deleteRuns(db, Installation::firstRun(), error))
            return state.SkipWithError(error.toStdString().c_str());
    }
}
BENCHMARK(BM_DeleteRun)->Apply(sizes)->Iterations(5);

void BM_DeleteFloor(benchmark::State& state)
{
    Installation* installation = ready(state);
    if (!installation)
        return;
    const std::string runs = kRunRows;
    const std::string samples = "SELECT TYID FROM TY_Information WHERE GCID IN (" + runs + ")";
    const std::string stages = "SELECT StepID FROM StepData WHERE TYID IN (" + samples + ")";
    const std::string deletes[] = {"DELETE FROM Data WHERE StepID IN (" + stages + ")",
                                   "DELETE FROM StepData WHERE TYID IN (" + samples + ")",
                                   "DELETE FROM TY_Information WHERE GCID IN (" + runs + ")",
                                   "DELETE FROM GC_Information WHERE GCID IN (" + runs + ")"};
    for (auto _ : state) {
        params::Database db;
        if (!freshCopy(state, *installation, db))
            return;
        Floor floor(db.handle());
        bool ok = floor.exec("BEGIN IMMEDIATE");
        for (const std::string& sql : deletes) {
            std::vector<std::vector<std::string>> none;
            ok = ok && floor.rows(sql.c_str(), none, true);
        }
        if (!(ok && floor.exec("COMMIT")))
            return state.SkipWithError("the floor could not delete the run");
    }
}
BENCHMARK(BM_DeleteFloor)->Apply(sizes)->Iterations(5);

void BM_ExportRun(benchmark::State& state)
{
    params::Database db;
    Installation* installation = readyAndOpen(state, db);
    if (!installation)
        return;
    QDir().mkpath(installation->file(QStringLiteral("数据接口")));
    QString error;
    for (auto _ : state) {
        const auto file = records::makeInterfaceFile(db, Installation::firstRun(), error);
        if (!file || file->runs != 1)
            return state.SkipWithError("no run to export");
        if (!platform::replaceFile(installation->file(QStringLiteral("数据接口/") + file->fileName), file->bytes, &error))
            return state.SkipWithError(error.toStdString().c_str());
    }
}
BENCHMARK(BM_ExportRun)->Apply(sizes);

void BM_ExportFloor(benchmark::State& state)
{
    params::Database db;
    if (!readyAndOpen(state, db))
        return;
    Floor floor(db.handle());
    for (auto _ : state) {
        std::vector<std::vector<std::string>> runs, samples;
        std::size_t readingCount = 0;
        bool ok = floor.rows("SELECT GCID, GCMC, GCBH, BCSJ FROM GC_Information WHERE GCMC = ?1 AND GCBH = ?2 AND BCSJ = ?3 "
                             "ORDER BY GCID",
                             runs, true) &&
                  floor.rows("SELECT TYID, TYBH, TDTZ, SYMJ FROM TY_Information WHERE GCID = ? ORDER BY TYID", samples, false,
                             floor.firstId(runs));
        for (const auto& sample : samples) {
            std::vector<std::vector<std::string>> stages;
            ok = ok && floor.rows("SELECT StepID, HZ, WDZ, TZ FROM StepData WHERE TYID = ? ORDER BY StepID", stages, false,
                                  std::stoll(sample.front()));
            for (const auto& stage : stages) {
                std::vector<std::vector<std::string>> readings;
                ok = ok && floor.rows("SELECT CJSJ, DataValue FROM Data WHERE StepID = ? ORDER BY CJID", readings, false,
                                      std::stoll(stage.front()));
                readingCount += readings.size();
            }
        }
        if (!ok || readingCount != static_cast<std::size_t>(kChannels * kStages * kReadings))
            return state.SkipWithError("the floor could not read the run");
    }
}
BENCHMARK(BM_ExportFloor)->Apply(sizes);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--first-load") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return firstLoadChild();
    }
    return perfsupport::runOffscreenWithRatios(argc, argv, [](const perfsupport::MeanReporter& r) {
        for (int runs : kSizes) {
            const std::string n = std::string("/").append(std::to_string(runs));
            std::printf("%d runs:\n", runs);
            r.printRatio("BM_FirstLoad" + n, "  first load, painted", "BM_FirstLoadFloor" + n,
                         "keyed open by password and the tree's SQL into arrays",
                         runs == 1000 ? "target under 80 ms" : nullptr);
            if (const auto later = r.counter("BM_FirstLoad" + n, "later_ms"))
                std::printf("  a later load in the same program run, painted: %.3f ms\n", *later);
            r.printRatio("BM_TreeFill" + n, "  tree", "BM_TreeFloor" + n, "its SQL into arrays", "target under 10 ms");
            r.printRatio("BM_RunWithFirstSample" + n, "  run with its first sample", "BM_RunFloor" + n,
                         "its three queries into arrays");
            r.printRatio("BM_DeleteRun" + n, "  delete a run", "BM_DeleteFloor" + n, "the same deletes, one transaction");
            r.printRatio("BM_ExportRun" + n, "  export a run", "BM_ExportFloor" + n, "its queries into arrays");
        }
    });
}

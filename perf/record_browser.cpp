// The record browser on a full record database: 100 runs of 64 channels, 20 t90 stages
// of 20 readings each, under 20 project names, written once with the run writer's inserts.
//
// BM_BrowserLoad: the window's load (keyed open, tree filled and expanded).
// BM_KeyedOpen: the keyed open alone.
// BM_TreeFill: the tree's query alone.
// BM_RunWithFirstSample: a run node shown with its first sample (list, grid, both
// curves painted offscreen).
// BM_DeleteRun: deleting one run (64 samples, 1,280 stages, 25,600 readings).
// BM_ExportRun: exporting one run into its interface file.
//
// The program folder is a temporary folder under $KAVREL_PERF_DIR (default: the system's
// temporary folder).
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

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRuns = 100;
constexpr int kNames = 20;
constexpr int kChannels = 64;
constexpr int kStages = 20;
constexpr int kReadings = 20;
const QString kPassword = QStringLiteral("perf-database-password");

class Installation {
public:
    Installation()
        : dir_(perfsupport::folderTemplate(QStringLiteral("kavrel-browser")))
    {
        qputenv("KAVREL_HOME", dir_.path().toUtf8());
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

    QString file(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }
    QString database() const { return file(QStringLiteral("Data/GJData.dat")); }
    QString failed;

    static records::RunKey firstRun()
    {
        return {QStringLiteral("工程%1").arg(0), QStringLiteral("GC-0"), saveTime(0), QStringLiteral("1"), QStringLiteral("0")};
    }

private:
    static QString saveTime(int run)
    {
        return QDateTime(QDate(2026, 1, 1), QTime(8, 0, 0)).addSecs(3600LL * run).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    bool fill(QString& error)
    {
        params::Database db;
        if (!params::OpenJetDatabase(db, database(), kPassword, error))
            return false;
        params::Transaction transaction(db);
        if (!transaction.begin(error))
            return false;
        records::RecordWriter writer(db);
        for (int r = 0; r < kRuns; ++r) {
            const records::GCRecord run{QStringLiteral("工程%1").arg(r % kNames), QStringLiteral("GC-%1").arg(r / kNames), saveTime(r),
                                        1, 0};
            const auto runId = writer.findOrInsertRun(run, error);
            if (!runId)
                return false;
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
                    for (int k = 0; k < kReadings; ++k)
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

    QTemporaryDir dir_;
};

Installation& home()
{
    static Installation installation;
    return installation;
}

bool ready(benchmark::State& state)
{
    if (home().failed.isEmpty())
        return true;
    state.SkipWithError(home().failed.toStdString().c_str());
    return false;
}

// Opens `path` (the record database by default); false after skipping the benchmark.
bool open(benchmark::State& state, params::Database& db, const QString& path = home().database())
{
    QString error;
    if (params::OpenJetDatabase(db, path, error))
        return true;
    state.SkipWithError(error.toStdString().c_str());
    return false;
}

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
BENCHMARK(BM_BrowserLoad)->Unit(benchmark::kMillisecond);

void BM_KeyedOpen(benchmark::State& state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        params::Database db;
        if (!open(state, db))
            return;
    }
}
BENCHMARK(BM_KeyedOpen)->Unit(benchmark::kMillisecond);

void BM_TreeFill(benchmark::State& state)
{
    if (!ready(state))
        return;
    params::Database db;
    QString error;
    if (!open(state, db))
        return;
    for (auto _ : state) {
        const auto tree = records::readRecordTree(db, error);
        if (!tree || tree->size() != kNames)
            return state.SkipWithError("the tree is not complete");
    }
}
BENCHMARK(BM_TreeFill)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_RunWithFirstSample)->Unit(benchmark::kMillisecond);

void BM_DeleteRun(benchmark::State& state)
{
    if (!ready(state))
        return;
    const QString copy = home().file(QStringLiteral("Data/Copy.dat"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy);
        QFile::copy(home().database(), copy);
        params::Database db;
        QString error;
        if (!open(state, db, copy))
            return;
        state.ResumeTiming();
        if (!records::deleteRuns(db, Installation::firstRun(), error))
            return state.SkipWithError(error.toStdString().c_str());
    }
    QFile::remove(copy);
}
BENCHMARK(BM_DeleteRun)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportRun(benchmark::State& state)
{
    if (!ready(state))
        return;
    params::Database db;
    QString error;
    if (!open(state, db))
        return;
    QDir().mkpath(home().file(QStringLiteral("数据接口")));
    for (auto _ : state) {
        const auto file = records::makeInterfaceFile(db, Installation::firstRun(), error);
        if (!file || file->runs != 1)
            return state.SkipWithError("no run to export");
        if (!platform::replaceFile(home().file(QStringLiteral("数据接口/") + file->fileName), file->bytes, &error))
            return state.SkipWithError(error.toStdString().c_str());
    }
}
BENCHMARK(BM_ExportRun)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return perfsupport::runOffscreen(argc, argv);
}

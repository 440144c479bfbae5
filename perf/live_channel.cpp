// The live channel view at every reply of code 32: decoding the largest reply (20 t90
// stages of 20 readings, 960 bytes) should stay well under a poll's 1 ms (target 50 us);
// ShowData as a whole, both grids filled and both curves painted offscreen with the
// snapshot already read, under 20 ms. Its floor is the decode alone: the ratio of
// ShowData (decode + show) to it is printed at the end of the run.
#include "perf/perfsupport.h"
#include "params/database.h"
#include "params/paramdb.h"
#include "params/sendfiles.h"
#include "platform/prompter.h"
#include "records/liveview.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kStages = 20;
constexpr int kReadings = 20;

platform::Bytes largestReply()
{
    platform::Bytes b;
    for (int s = 0; s < kStages; ++s) {
        const auto load = static_cast<std::uint16_t>(125 * (s + 1));
        b.insert(b.end(), {0x00, 1, static_cast<std::uint8_t>(load), static_cast<std::uint8_t>(load >> 8)});
        for (int r = 0; r < kReadings + 1; ++r) {
            const auto v = static_cast<std::uint16_t>(100 * s + 5 * r);
            b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
        }
        b.insert(b.end(), {5, 0});
    }
    return b;
}

records::LiveSnapshot fullSnapshot()
{
    records::LiveSnapshot s;
    s.T90_Count = kReadings;
    std::copy(records::kBuiltInT90Times.begin(), records::kBuiltInT90Times.end(), s.T90.begin());
    s.T90[16] = 6000;
    s.T90[17] = 12000;
    s.T90[18] = 24000;
    s.T90[19] = 86400;
    s.TDTZ.fill(records::TDZT_Consolidation);
    s.PWJG.fill(60.0);
    return s;
}

void BM_DecodeLargestReply(benchmark::State& state)
{
    const platform::Bytes reply = largestReply();
    const records::LiveSnapshot snapshot = fullSnapshot();
    for (auto _ : state) {
        records::LiveStages d = records::decodeLiveStages(reply.data(), reply.size(), 1, snapshot);
        benchmark::DoNotOptimize(d);
        if (d.stages.size() != kStages) {
            state.SkipWithError("the reply did not decode whole");
            return;
        }
    }
}
BENCHMARK(BM_DecodeLargestReply)->Unit(benchmark::kMicrosecond);

class NoRequests : public records::LiveChannelRequests {
public:
    int channelsInUse(std::int16_t) const override { return 64; }
    bool requestChannel(std::int16_t, int) override { return true; }
};

// A program folder with a send copy of unit 1: 20 t90 stages, four t90 rows.
struct Home {
    QTemporaryDir dir;
    Home()
    {
        qputenv("KAVREL_HOME", dir.path().toUtf8());
        const QString password = QStringLiteral("bench-password");
        QSettings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("Database/Password"), password);
        QDir().mkpath(dir.filePath(QStringLiteral("ini")));
        params::CS_Record record;
        for (int s = 0; s < kStages; ++s) {
            record.HZ[s] = 12.5f * (s + 1);
            record.PWJG[s] = 60;
            record.TDZT[s] = 1;
        }
        record.T90 = {100, 200, 400, 1440};
        params::Database db;
        QString error;
        if (!params::createKeyedDatabase(db, params::sendGJPath(0), password, error) ||
            !params::createParamDbSchema(db, error) ||
            !params::insertParamDbRows(db, record, params::T90_FixedTime{}, error))
            qFatal("%s", qPrintable(error));
    }
};

void BM_ShowDataWithSnapshotRead(benchmark::State& state)
{
    static Home home;
    const platform::Bytes reply = largestReply();
    NoRequests requests;
    platform::FakePrompter prompter;
    records::Form_ShowData view(requests, prompter);
    view.ShowData(0, 1, reply);  // reads the snapshot
    if (!prompter.records().empty() || view.Stage_List().size() != kStages) {
        state.SkipWithError("the send copy or the reply did not read");
        return;
    }
    for (auto _ : state)
        view.ShowData(0, 1, reply);
}
BENCHMARK(BM_ShowDataWithSnapshotRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return perfsupport::runOffscreenWithRatios(argc, argv, [](const perfsupport::MeanReporter& r) {
        r.printRatio("BM_ShowDataWithSnapshotRead", "ShowData, decode + show (target under 20 ms)", "BM_DecodeLargestReply",
                     "the decode alone; target under 0.05 ms");
    });
}

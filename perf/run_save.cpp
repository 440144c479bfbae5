// Saving the largest run a unit holds: 64 channels at the largest stride of the bench's
// default data area (967 bytes), 20 t90 stages of 20 readings each, 25,600 readings.
//
// BM_SaveAndFloor: the whole save as the console runs it (the raw data file and \data.dat,
// each synced and moved into place, decoding, the record database in one transaction),
// into a \Data\GJData.dat that already exists, and its floor, in turns round by round
// (the save first in one round, the floor first in the next), so that both see the same
// load of the machine. After the first save of a program run the keys of both databases
// are kept. The floor is a minimal program doing the same stores: the same bytes into
// the same two files, each written to a temporary, synced, renamed into place and its
// folder synced, and the same rows into the same keyed file with the key derived once
// beforehand, a raw-key open, prepared statements and one transaction. The save should
// stay within 1.2 times its floor.
// BM_FirstSave: the first save of a program run, its two key derivations included,
// measured in a child run of this program each iteration (the child's second save is
// the counter later_ms).
// BM_LegacyRows: the same rows stored the old way, one autocommitted insert per row and
// the largest id read back after each run, sample and stage row. It stores the first
// channels only (an autocommitted row costs a sync of the file); the ratio compares
// rows per second. Since that cost is mostly syncs, the disk's sync latency is measured
// and printed beside it.
//
// The ratios are printed at the end of the run, from the mean of each benchmark's runs
// (whatever --benchmark_repetitions says).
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

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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
        : dir_(std::make_unique<QTemporaryDir>(perfsupport::folderTemplate(QStringLiteral("kavrel-run-save"))))
    {
        path_ = dir_->path();
        qputenv("KAVREL_HOME", path_.toUtf8());
        params::SetupRequest request;
        request.folder = path_;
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
            || !records::makeRecordInstallation(path_, kPassword, {1, 2}, false, recordsMade, error)
            || !params::Write_Parameter(0, record, error)
            || !QFile::copy(params::paramDbPath(0), file(QStringLiteral("ini/SendGJ1.ini"))))
            failed = error.isEmpty() ? QStringLiteral("cannot make the installation") : error;
    }

    // The installation another run of the program made (a child's): nothing is made.
    explicit Installation(const QString& existing) : path_(existing) { qputenv("KAVREL_HOME", path_.toUtf8()); }

    QString path() const { return path_; }
    QString file(const QString& relative) const { return QDir(path_).filePath(relative); }
    // \Data\GJData.dat as a fresh copy of the template: an existing, empty record database.
    QString freshRecordDatabase() const
    {
        const QString database = file(QStringLiteral("Data/GJData.dat"));
        QDir().mkpath(file(QStringLiteral("Data")));
        QFile::remove(database);
        QFile::copy(file(QStringLiteral("GJData.Bak")), database);
        return database;
    }
    QString failed;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

// \DataBak as the saves find it: there, without the raw data files of earlier rounds.
void emptyBackupFolder(const Installation& home)
{
    QDir backups(home.file(QStringLiteral("DataBak")));
    backups.removeRecursively();
    backups.mkpath(QStringLiteral("."));
}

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

// The records of the largest run; none (the benchmark skipped) when it does not decode.
std::optional<records::DecodedRun> decodedLargestRun(benchmark::State& state)
{
    records::RunParams params;
    params.channels.assign(kChannels, records::ChannelParams{QStringLiteral("黄河大桥二期"),
                                                             QStringLiteral("GC-2026-014"), QStringLiteral("ZK-1"), 1, 0});
    params.saveTime = QStringLiteral("2026-03-14 09:00:00");
    records::DecodedRun run = records::decodeRun(largestImage(), params);
    if (!run.ok()) {
        state.SkipWithError(run.failure.toStdString().c_str());
        return std::nullopt;
    }
    return run;
}

// What one save needs besides the installation.
struct Save {
    const platform::Bytes image = largestImage();
    const platform::Bytes sent = allChannelsSent();
    platform::FakePrompter prompter;
    records::SendCopyFile sendCopy;
    int lastProgress = -1;
    records::RunWriterContext context{prompter, sendCopy, [this](int v) { lastProgress = v; },
                                      QDateTime(QDate(2026, 3, 14), QTime(9, 0, 0))};

    // Untimed: an existing record database, the raw data files of earlier saves gone.
    void prepare(const Installation& home)
    {
        home.freshRecordDatabase();
        emptyBackupFolder(home);
        context.now = context.now.addSecs(1);
    }
    bool run() { return records::SaveRunRecords(image, sent, 0, context) && lastProgress == 100; }
    std::string failure() const { return prompter.messageTexts().join(QStringLiteral(" | ")).toStdString(); }
};

constexpr std::int64_t kRows = 1 + kChannels * (1 + kStages * (1 + kReadings));

void BM_FirstSave(benchmark::State& state)
{
    Installation home;
    if (!ready(state, home))
        return;
    double later = 0;
    for (auto _ : state) {
        QString failure;
        const auto times = perfsupport::measureInChild({QStringLiteral("--first-save"), home.path()}, {}, failure);
        if (!times || times->size() != 2)
            return state.SkipWithError(failure.toStdString().c_str());
        state.SetIterationTime((*times)[0] / 1e3);
        later += (*times)[1];
    }
    state.counters["later_ms"] = later / static_cast<double>(state.iterations());
}

// The child's side: the first two saves of a program run, in milliseconds.
int firstSaveChild(const QString& folder)
{
    const Installation home(folder);
    Save save;
    double times[2];
    for (double& time : times) {
        save.prepare(home);
        QElapsedTimer timer;
        timer.start();
        if (!save.run()) {
            std::fprintf(stderr, "%s\n", save.failure().c_str());
            return 1;
        }
        time = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("%.3f %.3f\n", times[0], times[1]);
    return 0;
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
    const std::optional<records::DecodedRun> decoded = decodedLargestRun(state);
    if (!decoded)
        return;
    const records::DecodedRun& run = *decoded;
    std::int64_t rows = 1;
    for (int c = 0; c < kLegacyChannels; ++c)
        rows += rowsOf(run.channels[static_cast<std::size_t>(c)]);
    for (auto _ : state) {
        state.PauseTiming();
        const QString database = home.freshRecordDatabase();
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

// The raw key of the database at `path` for the password, derived from the file's salt
// (its first 16 bytes) as the engine derives it: PBKDF2-HMAC-SHA1, 64,000 iterations.
std::optional<QByteArray> derivedKey(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray salt = file.read(16);
    const QByteArray password = kPassword.toUtf8();
    QByteArray key(32, '\0');
    if (salt.size() != 16 ||
        PKCS5_PBKDF2_HMAC_SHA1(password.constData(), static_cast<int>(password.size()),
                               reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                               64000, static_cast<int>(key.size()), reinterpret_cast<unsigned char*>(key.data())) != 1)
        return std::nullopt;
    return "x'" + key.toHex() + "'";
}

// The floor's program: plain engine calls, nothing of the gateway. The file is keyed
// with the raw key and the cipher settings the installations use.
class MinimalWriter {
public:
    MinimalWriter(const QString& path, const QByteArray& rawKey)
    {
        ok_ = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
              && sqlite3_key(db_, rawKey.constData(), static_cast<int>(rawKey.size())) == SQLITE_OK
              && sqlite3_exec(db_, "PRAGMA cipher_page_size = 1024; PRAGMA cipher_use_hmac = ON", nullptr, nullptr, nullptr)
                     == SQLITE_OK
              && sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK
              && prepare(run_, "INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES (?, ?, ?, ?, ?)")
              && prepare(sample_, "INSERT INTO TY_Information (TYBH, TDH, SYMJ, GCID) VALUES (?, ?, ?, ?)")
              && prepare(step_, "INSERT INTO StepData (StepNO, TZ, HZ, JHSJ, PWJG, WDCS, WDZ, TYID) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    }
    ~MinimalWriter()
    {
        for (sqlite3_stmt* st : {run_, sample_, step_})
            sqlite3_finalize(st);
        for (auto& [count, st] : readings_)
            sqlite3_finalize(st);
        sqlite3_close_v2(db_);
    }
    MinimalWriter(const MinimalWriter&) = delete;
    MinimalWriter& operator=(const MinimalWriter&) = delete;

    bool store(const records::DecodedRun& run)
    {
        if (!ok_)
            return false;
        const records::GCRecord& project = run.channels.front().project;
        const QByteArray gcmc = project.GCMC.toUtf8();
        const QByteArray gcbh = project.GCBH.toUtf8();
        const QByteArray bcsj = project.BCSJ.toUtf8();
        sqlite3_bind_text(run_, 1, gcmc.constData(), static_cast<int>(gcmc.size()), SQLITE_STATIC);
        sqlite3_bind_text(run_, 2, gcbh.constData(), static_cast<int>(gcbh.size()), SQLITE_STATIC);
        sqlite3_bind_text(run_, 3, bcsj.constData(), static_cast<int>(bcsj.size()), SQLITE_STATIC);
        sqlite3_bind_int64(run_, 4, project.Tai_NO);
        sqlite3_bind_int64(run_, 5, project.P0);
        if (!done(run_))
            return false;
        const sqlite3_int64 runId = sqlite3_last_insert_rowid(db_);
        for (const records::ChannelRecords& channel : run.channels) {
            const QByteArray tybh = channel.sample.TYBH.toUtf8();
            sqlite3_bind_text(sample_, 1, tybh.constData(), static_cast<int>(tybh.size()), SQLITE_STATIC);
            sqlite3_bind_int64(sample_, 2, channel.sample.TDH);
            sqlite3_bind_int64(sample_, 3, channel.sample.SYMJ);
            sqlite3_bind_int64(sample_, 4, runId);
            if (!done(sample_))
                return false;
            const sqlite3_int64 sampleId = sqlite3_last_insert_rowid(db_);
            for (const records::StepRecord& step : channel.steps) {
                sqlite3_bind_int64(step_, 1, step.StepNO);
                sqlite3_bind_int64(step_, 2, step.TZ);
                sqlite3_bind_double(step_, 3, step.HZ);
                sqlite3_bind_int64(step_, 4, step.JHSJ);
                sqlite3_bind_int64(step_, 5, step.PWJG);
                sqlite3_bind_int64(step_, 6, step.WDCS);
                sqlite3_bind_double(step_, 7, step.WDZ);
                sqlite3_bind_int64(step_, 8, sampleId);
                if (!done(step_))
                    return false;
                const sqlite3_int64 stepId = sqlite3_last_insert_rowid(db_);
                if (step.readings.empty())
                    continue;
                // A stage's readings in one statement, as the record writer stores them.
                sqlite3_stmt* readings = readingsStatement(step.readings.size());
                if (!readings)
                    return false;
                int at = 0;
                for (const records::CJRecord& reading : step.readings) {
                    sqlite3_bind_int64(readings, ++at, reading.CJNO);
                    sqlite3_bind_double(readings, ++at, reading.DataValue);
                    sqlite3_bind_int64(readings, ++at, reading.CJSJ);
                    sqlite3_bind_int64(readings, ++at, stepId);
                }
                if (!done(readings))
                    return false;
            }
        }
        return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    bool prepare(sqlite3_stmt*& st, const char* sql) { return sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK; }
    sqlite3_stmt* readingsStatement(std::size_t count)
    {
        sqlite3_stmt*& st = readings_[count];
        if (!st) {
            std::string sql = "INSERT INTO Data (CJNO, DataValue, CJSJ, StepID) VALUES (?, ?, ?, ?)";
            for (std::size_t r = 1; r < count; ++r)
                sql += ", (?, ?, ?, ?)";
            prepare(st, sql.c_str());
        }
        return st;
    }
    static bool done(sqlite3_stmt* st)
    {
        const bool ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        return ok;
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* run_ = nullptr;
    sqlite3_stmt* sample_ = nullptr;
    sqlite3_stmt* step_ = nullptr;
    std::map<std::size_t, sqlite3_stmt*> readings_;
    bool ok_ = false;
};

// The floor's two files: bytes written to a temporary beside the file, synced, renamed
// over it and the folder synced.
bool writeDurably(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size()
                         && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.constData(), target.constData()) != 0)
        return false;
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && ::fsync(folder) == 0;
    if (folder >= 0)
        ::close(folder);
    return synced;
}

// What the floor stores, taken from the save's own first step (done once, untimed): the
// raw data file and \data.dat as the save leaves them, and the decoded rows.
struct FloorWork {
    QString rawFile;
    QByteArray rawBytes;
    QString lastImage;
    QByteArray lastImageBytes;
    records::DecodedRun run;
    QByteArray key;

    bool store(const QString& database) const
    {
        if (!writeDurably(rawFile, rawBytes) || !writeDurably(lastImage, lastImageBytes))
            return false;
        MinimalWriter writer(database, key);
        return writer.store(run);
    }
};

std::optional<FloorWork> floorWork(const Installation& home, Save& save, QString& failure)
{
    save.prepare(home);
    const records::RunBackup backup = records::MakeRunBackup(save.image, 0, save.context.now, save.sendCopy);
    if (!backup.ok()) {
        failure = backup.failure;
        return std::nullopt;
    }
    FloorWork work;
    work.rawFile = backup.rawFilePath;
    work.lastImage = home.file(QStringLiteral("data.dat"));
    QFile raw(work.rawFile);
    QFile last(work.lastImage);
    if (!raw.open(QIODevice::ReadOnly) || !last.open(QIODevice::ReadOnly)) {
        failure = QStringLiteral("the save's files cannot be read back");
        return std::nullopt;
    }
    work.rawBytes = raw.readAll();
    work.lastImageBytes = last.readAll();
    work.run = backup.run;
    // Every fresh copy of the template shares its salt, and so its key.
    const std::optional<QByteArray> key = derivedKey(home.file(QStringLiteral("GJData.Bak")));
    if (!key) {
        failure = QStringLiteral("the floor could not derive the key");
        return std::nullopt;
    }
    work.key = *key;
    return work;
}

// Rounds of one save and one floor, in turns; the iteration time is the pair's.
void BM_SaveAndFloor(benchmark::State& state)
{
    Installation home;
    if (!ready(state, home))
        return;
    Save save;
    QString failure;
    const std::optional<FloorWork> floor = floorWork(home, save, failure);
    if (!floor)
        return state.SkipWithError(failure.toStdString().c_str());
    double saveSeconds = 0;
    double floorSeconds = 0;
    std::vector<double> roundRatios;
    for (auto _ : state) {
        double times[2] = {0, 0};  // save, floor
        const bool saveFirst = roundRatios.size() % 2 == 0;
        for (const bool saving : {saveFirst, !saveFirst}) {
            save.prepare(home);
            QElapsedTimer timer;
            timer.start();
            if (saving ? !save.run() : !floor->store(home.file(QStringLiteral("Data/GJData.dat"))))
                return state.SkipWithError(saving ? save.failure().c_str() : "the minimal program could not store the run");
            times[saving ? 0 : 1] = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        }
        state.SetIterationTime(times[0] + times[1]);
        saveSeconds += times[0];
        floorSeconds += times[1];
        roundRatios.push_back(times[0] / times[1]);
    }
    const double rounds = static_cast<double>(state.iterations());
    std::nth_element(roundRatios.begin(), roundRatios.begin() + static_cast<std::ptrdiff_t>(roundRatios.size() / 2),
                     roundRatios.end());
    state.counters["save_ms"] = saveSeconds * 1e3 / rounds;
    state.counters["floor_ms"] = floorSeconds * 1e3 / rounds;
    state.counters["round_ratio_median"] = roundRatios[roundRatios.size() / 2];
    state.counters["rows"] = static_cast<double>(kRows);
    state.counters["rows_per_second"] = static_cast<double>(kRows) * rounds / saveSeconds;
}

// Parts of the save on their own: decoding the image, and opening a keyed database
// again (the save opens two: the send copy and the record database; after the first
// open of a file in a program run its key is not derived again).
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
    {
        params::Database first;  // the one derivation of the program run, not timed
        QString error;
        if (!params::OpenJetDatabase(first, home.file(QStringLiteral("GJData.Bak")), error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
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
        emptyBackupFolder(home);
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
BENCHMARK(BM_SaveAndFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(6.0);
BENCHMARK(BM_FirstSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_LegacyRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The median time of a 4 KiB write and its fdatasync in the benchmarks' folder.
std::optional<double> syncLatencySeconds()
{
    QTemporaryDir dir(perfsupport::folderTemplate(QStringLiteral("kavrel-sync")));
    if (!dir.isValid())
        return std::nullopt;
    const QByteArray name = QFile::encodeName(dir.filePath(QStringLiteral("probe")));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    std::vector<double> times;
    const std::vector<char> block(4096, 'k');
    for (int i = 0; i < 21; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (::pwrite(fd, block.data(), block.size(), 0) != static_cast<ssize_t>(block.size()) || ::fdatasync(fd) != 0) {
            ::close(fd);
            return std::nullopt;
        }
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(fd);
    std::nth_element(times.begin(), times.begin() + 10, times.end());
    return times[10];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--first-save") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return firstSaveChild(QString::fromLocal8Bit(argv[2]));
    }
    return perfsupport::runOffscreenWithRatios(argc, argv, [](const perfsupport::MeanReporter& r) {
        const std::optional<double> save = r.counter("BM_SaveAndFloor", "save_ms");
        const std::optional<double> floor = r.counter("BM_SaveAndFloor", "floor_ms");
        const std::optional<double> median = r.counter("BM_SaveAndFloor", "round_ratio_median");
        const std::optional<double> first = r.seconds("BM_FirstSave");
        if (save && floor && median)
            std::printf("save %.1f ms, floor (the same bytes into the raw data file and data.dat, each synced and renamed, "
                        "the same rows: key derived beforehand, raw-key open, prepared statements, one transaction) "
                        "%.1f ms, in turns: ratio %.2f, median of the rounds' ratios %.2f (target at most 1.2)\n",
                        *save, *floor, *save / *floor, *median);
        if (first)
            std::printf("first save of a program run (two key derivations) %.1f ms; its second save %.1f ms\n", *first * 1e3,
                        r.counter("BM_FirstSave", "later_ms").value_or(0));
        const std::optional<double> saveRate = r.counter("BM_SaveAndFloor", "rows_per_second");
        const std::optional<double> legacyRate = r.counter("BM_LegacyRows", "rows_per_second");
        if (saveRate && legacyRate && *legacyRate > 0) {
            const std::optional<double> sync = syncLatencySeconds();
            std::printf("rows per second: save %.0f, legacy %.0f, ratio %.1f; disk sync latency %s\n", *saveRate, *legacyRate,
                        *saveRate / *legacyRate,
                        sync ? QStringLiteral("%1 ms").arg(*sync * 1e3, 0, 'f', 2).toUtf8().constData() : "not measured");
        }
    });
}

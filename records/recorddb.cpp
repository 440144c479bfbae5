/*
 * Creates the tables of a record database and writes measurement data into them as a four-level
 * chain: run, sample, stage, reading. Each insert hands back its new row id, which becomes the
 * parent id of the level below, so parents have to be written first. RecordWriter keeps its
 * prepared statements between calls and rebinds them. Failures come back as an empty optional or
 * false, with the text in `error`. Nothing here begins or commits a transaction.
 */
#include "records/recorddb.h"

#include <algorithm>

// Has to stand before the include, because the SQLCipher header declares its key functions only
// when this macro is defined.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace records {

using params::Statement;

// Fails on a database that already has these tables, since no statement says IF NOT EXISTS. The
// parent ids are plain integers without foreign keys, so deleting a run doesn't remove its
// samples, stages or readings by itself. The identity index isn't unique and accepts duplicate
// runs.
bool createRecordSchema(params::Database& db, QString& error)
{
    // Ids rise and are never reused (AUTOINCREMENT); BCSJ is text "YYYY-MM-DD HH:MM:SS",
    // compared by equality to the second.
    return db.exec("CREATE TABLE GC_Information ("
                   " GCID INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " GCMC TEXT, GCBH TEXT, BCSJ TEXT, Tai_NO INTEGER, P0 INTEGER);"
                   "CREATE TABLE TY_Information ("
                   " TYID INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " TYBH TEXT, TDH INTEGER, GCID INTEGER,"
                   " SYMJ INTEGER NOT NULL DEFAULT 0, TDTZ INTEGER NOT NULL DEFAULT 0);"
                   "CREATE TABLE StepData ("
                   " StepID INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " StepNO INTEGER, TZ INTEGER, HZ REAL, JHSJ INTEGER, PWJG INTEGER,"
                   " WDCS INTEGER, WDZ REAL, TYID INTEGER);"
                   "CREATE TABLE Data ("
                   " CJID INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " CJNO INTEGER, DataValue REAL, CJSJ INTEGER, StepID INTEGER);"
                   "CREATE INDEX GC_Information_Identity ON GC_Information (GCMC, GCBH, BCSJ);"
                   "CREATE INDEX TY_Information_GCID ON TY_Information (GCID);"
                   "CREATE INDEX StepData_TYID ON StepData (TYID);"
                   "CREATE INDEX Data_StepID ON Data (StepID);",
                   error);
}

// The numbers follow the column order in insertStep's SQL, so a change to one needs the same
// change in the other. The step's readings aren't bound here; they need the stage id first.
void bindStepRow(Statement& st, const StepRecord& step, std::int64_t sampleId)
{
    st.bind(1, std::int64_t{step.StepNO});
    st.bind(2, std::int64_t{step.TZ});
    st.bind(3, static_cast<double>(step.HZ));
    st.bind(4, std::int64_t{step.JHSJ});
    st.bind(5, std::int64_t{step.PWJG});
    st.bind(6, std::int64_t{step.WDCS});
    st.bind(7, static_cast<double>(step.WDZ));
    st.bind(8, sampleId);
}

// The cached statements are prepared on this connection, so it must stay open for as long as the
// writer is in use.
RecordWriter::RecordWriter(params::Database& db) : db_(db) {}
RecordWriter::~RecordWriter() = default;

// Prepares on first use and afterwards only resets, ignoring `sql`. A slot must therefore always
// be used with the same text.
Statement& RecordWriter::statement(std::unique_ptr<Statement>& slot, const char* sql)
{
    if (!slot)
        slot = std::make_unique<Statement>(db_, QString::fromLatin1(sql));
    else
        slot->reset();
    return *slot;
}

// Runs an insert; the new row's id.
std::optional<std::int64_t> RecordWriter::run(Statement& st, QString& error)
{
    if (!st.prepared() || st.step() != Statement::Step::Done) {
        error = st.error();
        return std::nullopt;
    }
    // SQLite keeps this id per connection, so it must be read before another insert runs on the
    // same handle.
    return static_cast<std::int64_t>(sqlite3_last_insert_rowid(db_.handle()));
}

// An empty result means the query failed, which differs from false for no match. Equality in SQL
// never matches NULL, so a stored run with NULL in one of the five columns isn't found. Among
// duplicates the lowest GCID wins.
std::optional<bool> RecordWriter::runExists(const GCRecord& record, QString& error)
{
    Statement& st = statement(findRun_, "SELECT GCID FROM GC_Information WHERE GCMC = ? AND GCBH = ? AND BCSJ = ? "
                                        "AND Tai_NO = ? AND P0 = ? ORDER BY GCID LIMIT 1");
    st.bind(1, record.GCMC);
    st.bind(2, record.GCBH);
    st.bind(3, record.BCSJ);
    st.bind(4, std::int64_t{record.Tai_NO});
    st.bind(5, std::int64_t{record.P0});
    switch (st.prepared() ? st.step() : Statement::Step::Error) {
    case Statement::Step::Row:
        // Meaningful only after a true result; findOrInsertRun reads it straight away.
        foundRunId_ = st.integer(0);
        return true;
    case Statement::Step::Done:
        return false;
    case Statement::Step::Error:
        break;
    }
    error = st.error();
    return std::nullopt;
}

std::optional<std::int64_t> RecordWriter::findOrInsertRun(const GCRecord& record, QString& error)
{
    const auto exists = runExists(record, error);
    if (!exists)
        return std::nullopt;
    if (*exists)
        return foundRunId_;
    Statement& st = statement(insertRun_, "INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES (?, ?, ?, ?, ?)");
    st.bind(1, record.GCMC);
    st.bind(2, record.GCBH);
    st.bind(3, record.BCSJ);
    st.bind(4, std::int64_t{record.Tai_NO});
    st.bind(5, std::int64_t{record.P0});
    return run(st, error);
}

std::optional<std::int64_t> RecordWriter::insertSample(const TYRecord& sample, std::int64_t runId, bool withArea,
                                                       QString& error)
{
    // The two SQL texts need separate slots. Without the area, SYMJ is left out and takes the
    // schema's default of 0.
    Statement& st = withArea ? statement(insertSampleArea_, "INSERT INTO TY_Information (TYBH, TDH, GCID, SYMJ) VALUES (?, ?, ?, ?)")
                             : statement(insertSample_, "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES (?, ?, ?)");
    st.bind(1, sample.TYBH);
    st.bind(2, std::int64_t{sample.TDH});
    st.bind(3, runId);
    if (withArea)
        st.bind(4, std::int64_t{sample.SYMJ});
    return run(st, error);
}

std::optional<std::int64_t> RecordWriter::insertStep(const StepRecord& step, std::int64_t sampleId, QString& error)
{
    Statement& st = statement(insertStep_, "INSERT INTO StepData (StepNO, TZ, HZ, JHSJ, PWJG, WDCS, WDZ, TYID) "
                                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    bindStepRow(st, step, sampleId);
    return run(st, error);
}

bool RecordWriter::insertReading(const CJRecord& reading, std::int64_t stepId, QString& error)
{
    Statement& st = statement(insertReading_, "INSERT INTO Data (CJNO, DataValue, CJSJ, StepID) VALUES (?, ?, ?, ?)");
    st.bind(1, std::int64_t{reading.CJNO});
    st.bind(2, static_cast<double>(reading.DataValue));
    st.bind(3, std::int64_t{reading.CJSJ});
    st.bind(4, stepId);
    return run(st, error).has_value();
}

// An empty list succeeds without touching the database.
bool RecordWriter::insertReadings(const std::vector<CJRecord>& readings, std::int64_t stepId, QString& error)
{
    // A stage holds at most 20 readings; anything longer goes in parts.
    std::size_t from = 0;
    while (from < readings.size()) {
        const std::size_t count = std::min<std::size_t>(readings.size() - from, kMaxReadings);
        // Statements are cached by row count, as each count needs its own number of placeholders.
        // The loop condition keeps `count` at 1 or more. With a limit of 20, 45 readings go as 20,
        // 20 and 5, using two statements.
        std::unique_ptr<Statement>& slot = insertReadings_[count];
        if (!slot) {
            QString sql = QStringLiteral("INSERT INTO Data (CJNO, DataValue, CJSJ, StepID) VALUES ");
            for (std::size_t r = 0; r < count; ++r)
                sql += r == 0 ? QStringLiteral("(?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?)");
            slot = std::make_unique<Statement>(db_, sql);
        } else {
            slot->reset();
        }
        Statement& st = *slot;
        for (std::size_t r = 0; r < count; ++r) {
            const CJRecord& reading = readings[from + r];
            // SQLite numbers parameters from 1 and each row takes four, so the row at r = 2 fills
            // 9 to 12.
            const int at = static_cast<int>(4 * r);
            st.bind(at + 1, std::int64_t{reading.CJNO});
            st.bind(at + 2, static_cast<double>(reading.DataValue));
            st.bind(at + 3, std::int64_t{reading.CJSJ});
            st.bind(at + 4, stepId);
        }
        // One part is a single statement and is stored whole or not at all, but parts inserted
        // before a failure remain. The returned id is just the last row's and isn't needed.
        if (!run(st, error))
            return false;
        from += count;
    }
    return true;
}

// Stops at the first failure and leaves the rows already inserted, unless the caller rolls back a
// transaction around the call. A channel without steps stores its sample alone.
bool RecordWriter::insertChannel(const ChannelRecords& channel, std::int64_t runId, bool withArea, QString& error)
{
    const auto sampleId = insertSample(channel.sample, runId, withArea, error);
    if (!sampleId)
        return false;
    for (const StepRecord& step : channel.steps) {
        const auto stepId = insertStep(step, *sampleId, error);
        if (!stepId)
            return false;
        if (!insertReadings(step.readings, *stepId, error))
            return false;
    }
    return true;
}

} // namespace records

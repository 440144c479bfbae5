#pragma once
// The test-record database (\Data\GJData.dat) and the deformation-data databases
// (\Data\BXLData<n>.dat): runs, samples, stages and readings. Kavrel's run writer and
// Rondix both store into it; the record browser reads it.
#include "params/database.h"
#include "records/rundecode.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace records {

// Creates the four tables and their indexes in an empty database (the templates
// \GJData.Bak and \BXLData.Bak that kavrel-setup makes).
[[nodiscard]] bool createRecordSchema(params::Database& db, QString& error);

// Binds a stage row to an insert whose first eight parameters are StepNO, TZ, HZ, JHSJ,
// PWJG, WDCS, WDZ and TYID, in that order.
void bindStepRow(params::Statement& st, const StepRecord& step, std::int64_t sampleId);

// Inserts of one save, inside a transaction the caller holds. Ids come from the
// inserts themselves.
class RecordWriter {
public:
    explicit RecordWriter(params::Database& db);
    ~RecordWriter();

    // The run row of (GCMC, GCBH, BCSJ, Tai_NO, P0): an existing one, else a new one.
    std::optional<std::int64_t> findOrInsertRun(const GCRecord& run, QString& error);
    // True when a run row of that identity exists.
    std::optional<bool> runExists(const GCRecord& run, QString& error);
    std::optional<std::int64_t> insertSample(const TYRecord& sample, std::int64_t runId, bool withArea, QString& error);
    std::optional<std::int64_t> insertStep(const StepRecord& step, std::int64_t sampleId, QString& error);
    bool insertReading(const CJRecord& reading, std::int64_t stepId, QString& error);
    // The readings of one stage, in order (their ids rise with the reading number), with
    // one statement per stage rather than one per reading.
    bool insertReadings(const std::vector<CJRecord>& readings, std::int64_t stepId, QString& error);
    // A whole channel: its sample row, its stages and their readings, under run `runId`.
    bool insertChannel(const ChannelRecords& channel, std::int64_t runId, bool withArea, QString& error);

private:
    params::Statement& statement(std::unique_ptr<params::Statement>& slot, const char* sql);
    std::optional<std::int64_t> run(params::Statement& st, QString& error);

    params::Database& db_;
    std::int64_t foundRunId_ = 0;
    // Prepared once per writer, reset after each use: a save inserts thousands of rows.
    std::unique_ptr<params::Statement> findRun_, insertRun_, insertSample_, insertSampleArea_, insertStep_,
        insertReading_;
    // Multi-row inserts of the readings of a stage, by the number of rows (1..20).
    std::array<std::unique_ptr<params::Statement>, kMaxReadings + 1> insertReadings_;
};

} // namespace records

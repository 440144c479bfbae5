#pragma once
// What the record browser reads from a record database, as plain data: the run tree
// (project names, numbers, save times), the samples of a run, the stages of a sample
// and the readings of a stage, with the texts and curve points the window shows. Every
// query binds its values and is finished before it returns, so no lock outlives a call.
#include "params/database.h"
#include "records/plot.h"
#include "records/stagetexts.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace records {

// A column of the current row as a number of its type; none for no value, a text that is
// not wholly a number, or a value beyond the type.
std::optional<std::int32_t> columnInt32(const params::Statement& st, int column);
std::optional<float> columnFloat(const params::Statement& st, int column);

// Steps a statement through its rows, calling `row()` for each; false with `error` set
// when it fails. The statement is done (or failed) when this returns.
template <typename Row>
bool eachRow(params::Statement& st, QString& error, Row row)
{
    if (!st.prepared()) {
        error = st.error();
        return false;
    }
    for (;;) {
        switch (st.step()) {
        case params::Statement::Step::Row:
            row();
            continue;
        case params::Statement::Step::Done:
            return true;
        case params::Statement::Step::Error:
            error = st.error();
            return false;
        }
    }
}

// The identity of a run node: what the run view, the deletion and the export search by
// (GCMC, GCBH and BCSJ as stored), with the unit and P0 flag of the node's own row.
struct RunKey {
    QString GCMC;
    QString GCBH;
    QString BCSJ;    // as stored; a missing value is empty
    QString Tai_NO;  // as stored, for the node key and the unit label
    QString P0;
};

struct RunNode {
    RunKey run;
    QString key;   // "DataTree@BCSJ@" GCMC "@" GCBH "@" k "@" Tai_NO "@" P0
    QString text;  // the save time "yyyy-MM-dd HH:mm:ss", or the stored text
};

struct NumberNode {
    QString GCBH;
    QString key;  // "DataTree@GCBH@" i "@" j
    std::vector<RunNode> runs;
};

struct NameNode {
    QString GCMC;
    QString key;  // "DataTree@GCMC@" i
    std::vector<NumberNode> numbers;
};

using RecordTree = std::vector<NameNode>;

// The node text of a stored save time: the day-part words removed, read as a date and
// time and written "yyyy-MM-dd HH:mm:ss"; a text that is no date stays as stored.
QString saveTimeText(const QString& stored);

// The whole tree, names and numbers in text order, runs by save time, unit, P0.
std::optional<RecordTree> readRecordTree(params::Database& db, QString& error);

// The condition that picks the rows of `GC_Information` (its columns named with `prefix`)
// of a run's name, number and save time, a missing value matching empty text, and its
// values bound as ?1, ?2 and ?3. The index on those three columns answers it.
QString runIdentityMatch(const RunKey& run, const QString& prefix = QString());
void bindRunIdentity(params::Statement& st, const RunKey& run);

// "第" Tai_NO "台", with "，北京地区P0试验" when the P0 flag is 1.
QString unitLabel(const RunKey& run);

struct SampleRow {
    std::int64_t TYID = 0;
    std::optional<std::int64_t> GCID;
    std::optional<std::int32_t> TDH;
    QString TYBH;
};

// The samples of every run row of that name, number and save time, by TYID; rows
// without an id are passed over.
std::optional<std::vector<SampleRow>> readRunSamples(params::Database& db, const RunKey& run, QString& error);

// The sample list's item: TDH ":" TYBH as stored.
QString sampleListItem(const SampleRow& sample);

// The loess double-line partner of the sample at `position`: the sample of the paired
// channel (odd channel c with c + 1, even c with c - 1) under the same run row, the one
// with the lowest TYID when there are several.
std::optional<std::size_t> partnerPosition(const std::vector<SampleRow>& samples, std::size_t position);

// The stages of a sample by StepNO; rows without StepID are passed over.
std::optional<std::vector<StoredStage>> readSampleStages(params::Database& db, std::int64_t TYID, QString& error);
// The readings of a stage by CJNO.
std::optional<std::vector<StoredReading>> readStageReadings(params::Database& db, std::int64_t StepID, QString& error);

// The units digit of a stage list's first TZ (0 when there is none).
int testTypeDigit(const std::vector<StoredStage>& stages);
// True when the partner's stages go into the h-p picture with `own`.
bool drawsWithPartner(const std::vector<StoredStage>& own, const std::vector<StoredStage>& partner);

// The h-p curve: (0, 0), then (HZ, WDZ) per stage; a stage missing either stays (0, 0).
CurveData storedHpCurve(const std::vector<StoredStage>& stages);
// Entry 0 = 0, entry r = WDZ of stage r (0 when missing).
std::vector<float> stableValues(const std::vector<StoredStage>& stages);
// The t90 curve of a stage: (0, start), then (CJSJ / 60, DataValue) per reading; a
// reading missing either is left out.
CurveData storedT90Curve(const std::vector<StoredReading>& readings, float start);
// Deletes every run row of that name, number and save time (whatever its unit and P0)
// with exactly the samples, stages and readings under them, in one transaction begun
// at once (waiting up to the busy timeout). False with `error` set when anything
// failed; the transaction is then rolled back and nothing has changed.
bool deleteRuns(params::Database& db, const RunKey& run, QString& error);

// A stage gets a t90 picture from this many readings on.
constexpr int kT90MinReadings = 16;

} // namespace records

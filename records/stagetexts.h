#pragma once
// The texts of a sample's stage and reading grids, shared by every view that shows
// them (Rondix's window, Kavrel's record browser and live view). Plain functions.
#include "records/rundecode.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace records {

constexpr int kStageGridRows = 25;    // headings and up to 24 stages
constexpr int kStageGridColumns = 6;
constexpr int kReadingGridRows = 21;  // headings and up to 20 readings
constexpr int kReadingGridColumns = 3;

QStringList stageHeadings();
QStringList readingHeadings();

// "C", "H", "U" or "D" by the units digit of the step feature code, then "T" for a t90
// stage and "P" for a stage whose stability is checked.
QString stageLetters(std::int64_t TZ);
bool isT90Stage(std::int64_t TZ);

// Row s + 1 of the stage grid; PWJG (seconds) shows in minutes.
QStringList stageRow(const StepRecord& step, int s);
// Row r + 1 of the reading grid.
QStringList readingRow(const CJRecord& reading);

// A stage row as the record database holds it: any value may be missing (no value, or
// one that does not convert to its type).
struct StoredStage {
    std::int64_t StepID = 0;
    std::optional<std::int32_t> StepNO, TZ, JHSJ, PWJG, WDCS;
    std::optional<float> HZ, WDZ;
};

// A reading row as the record database holds it.
struct StoredReading {
    std::optional<std::int32_t> CJNO;
    std::optional<float> DataValue;
    std::optional<std::int32_t> CJSJ;
};

// The record browser's stage grid: seven columns, with "加荷时间" after "荷重".
constexpr int kStoredStageGridColumns = 7;
QStringList storedStageHeadings();
// "第" StepNO "级", letters, HZ, JHSJ (empty for 16777215), PWJG in minutes, WDCS, WDZ;
// a missing value leaves its cell empty.
QStringList storedStageRow(const StoredStage& stage);
// The reading row; a missing value leaves its cell empty.
QStringList storedReadingRow(const StoredReading& reading);

} // namespace records

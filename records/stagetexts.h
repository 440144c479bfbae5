#pragma once
// The texts of a sample's stage and reading grids, shared by every view that shows
// them (Rondix's window and Kavrel's record browser). Plain functions.
#include "records/rundecode.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace records {

constexpr int kStageGridRows = 25;    // headings and up to 24 stages
constexpr int kStageGridColumns = 6;
constexpr int kReadingGridRows = 21;  // headings and up to 20 readings
constexpr int kReadingGridColumns = 3;

QStringList stageHeadings();
QStringList readingHeadings();

// "C", "H", "U" or "D" by the units digit of the step feature code, then "T" for a t90
// stage and "P" for a stage whose stability is checked.
QString stageLetters(std::uint8_t TZ);
bool isT90Stage(std::uint8_t TZ);

// Row s + 1 of the stage grid; PWJG (seconds) shows in minutes.
QStringList stageRow(const StepRecord& step, int s);
// Row r + 1 of the reading grid.
QStringList readingRow(const CJRecord& reading);

} // namespace records

#pragma once
// What Rondix's views show of the decoded records: the texts of the sample list, the
// stage and reading grids and the caption, and the points of the two curves. Plain
// functions; the window puts them into its widgets.
#include "records/plot.h"
#include "records/rundecode.h"

#include <QString>
#include <QStringList>

namespace rawtool {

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
QStringList stageRow(const records::StepRecord& step, int s);
// Row r + 1 of the reading grid.
QStringList readingRow(const records::CJRecord& reading);

// "通道号：土样编号" item of a sample: channel number, ":", the full-width sample number.
QString sampleItem(const records::TYRecord& sample);
// "Rondix 第n台", with " 北京地区P0试验" for a P0 run.
QString windowCaption(const records::GCRecord& project);

// The h-p curve of a sample: (0, 0), then (load, stable value) per stage.
records::CurveData hpCurve(const records::ChannelRecords& channel);
// The readings of stage s against time in minutes, starting at the stable value of the
// stage before (0 for the first stage). A stage beyond the last gives the point (0, 0)
// or the last stable value.
records::CurveData t90Curve(const records::ChannelRecords& channel, int s);

} // namespace rawtool

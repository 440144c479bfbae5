#pragma once
// What Rondix's views show of the decoded records: the texts of the sample list and the
// caption, and the points of the two curves (the stage and reading grid texts are in
// records/stagetexts.h). Plain functions; the window puts them into its widgets.
#include "records/plot.h"
#include "records/rundecode.h"

#include <QString>
#include <QStringList>

namespace rawtool {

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

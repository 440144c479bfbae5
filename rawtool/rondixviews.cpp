/*
 * Derives the sample item, the window caption and the points of the h-p and t90 curves from
 * decoded records, without changing them or keeping state.
 */
#include "rawtool/rondixviews.h"

namespace rawtool {

using namespace records;

QString sampleItem(const TYRecord& sample)
{
    return QString::number(sample.TDH) + QLatin1Char(':') + sample.TYBH;
}

QString windowCaption(const GCRecord& project)
{
    QString caption = QStringLiteral("Rondix 第%1台").arg(project.Tai_NO);
    if (project.P0 != 0)
        caption += QStringLiteral(" 北京地区P0试验");
    return caption;
}

CurveData hpCurve(const ChannelRecords& channel)
{
    CurveData curve;
    // A channel without stages therefore still gives one point.
    curve.Points.push_back({0.0f, 0.0f});
    for (const StepRecord& step : channel.steps)
        curve.Points.push_back({step.HZ, step.WDZ});
    return curve;
}

CurveData t90Curve(const ChannelRecords& channel, int s)
{
    CurveData curve;
    const int count = static_cast<int>(channel.steps.size());
    float start = 0.0f;
    // The test is on s - 1, not s, so with 3 stages s = 3 still starts at the last stable value,
    // while s = 4 starts at 0.
    if (s > 0 && s - 1 < count)
        start = channel.steps[static_cast<std::size_t>(s - 1)].WDZ;
    curve.Points.push_back({0.0f, start});
    if (s >= 0 && s < count)
        for (const CJRecord& r : channel.steps[static_cast<std::size_t>(s)].readings)
            curve.Points.push_back({static_cast<float>(r.CJSJ / 60.0), r.DataValue});
    return curve;
}

} // namespace rawtool

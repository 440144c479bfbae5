/*
 * Turns stage and reading records into the cell texts of the grids, in the column order of the
 * heading lists. A live stage has a row builder of its own, while a live reading is wrapped as a
 * stored one and takes that path. Stored rows pass their values through one helper, which leaves a
 * cell empty where the value is missing.
 */
#include "records/stagetexts.h"

#include "params/valueentry.h"
#include "platform/vbnum.h"

namespace records {

QStringList stageHeadings()
{
    return {QStringLiteral("压力级"), QStringLiteral("试验特征"), QStringLiteral("荷重"),
            QStringLiteral("判稳间隔"), QStringLiteral("稳定次数"), QStringLiteral("稳定值")};
}

QStringList readingHeadings()
{
    return {QStringLiteral("采集次数"), QStringLiteral("采集值"), QStringLiteral("采集时间")};
}

QString stageLetters(std::int64_t TZ)
{
    static const char* const kTypes[] = {"", "C", "H", "U", "D"};
    // A negative code gives a negative remainder, so both ends are tested before the table is
    // indexed. Code 112 gives H, then T for its tens digit and P for its hundreds: "HTP".
    const std::int64_t type = TZ % 10;
    QString letters = type >= 0 && type <= 4 ? QString::fromLatin1(kTypes[type]) : QString();
    if (isT90Stage(TZ))
        letters += QLatin1Char('T');
    // True for codes 100 to 199; 212 gets no P.
    if (TZ / 100 == 1)
        letters += QLatin1Char('P');
    return letters;
}

bool isT90Stage(std::int64_t TZ)
{
    // The hundreds are dropped first, so 13 and 113 both count as t90 stages.
    return (TZ % 100) / 10 == 1;
}

QStringList stageRow(const StepRecord& step, int s)
{
    return {QStringLiteral("第%1级").arg(s + 1), stageLetters(step.TZ), platform::format1(step.HZ),
            platform::format1(step.PWJG / 60.0), QString::number(step.WDCS), platform::format3(step.WDZ)};
}

QStringList readingRow(const CJRecord& reading)
{
    return storedReadingRow(StoredReading{reading.CJNO, reading.DataValue, reading.CJSJ});
}

namespace {

template <typename T, typename F>
QString ifPresent(const std::optional<T>& value, F format)
{
    return value ? format(*value) : QString();
}

} // namespace

QStringList storedStageHeadings()
{
    QStringList headings = stageHeadings();
    // Index 3 is the place of JHSJ in storedStageRow; the two must move together.
    headings.insert(3, QStringLiteral("加荷时间"));
    return headings;
}

QStringList storedStageRow(const StoredStage& stage)
{
    // StepNO is shown as stored, whereas stageRow adds 1 to its zero-based index.
    return {ifPresent(stage.StepNO, [](std::int32_t n) { return QStringLiteral("第%1级").arg(n); }),
            ifPresent(stage.TZ, [](std::int32_t tz) { return stageLetters(tz); }),
            ifPresent(stage.HZ, [](float hz) { return platform::format1(hz); }),
            ifPresent(stage.JHSJ, [](std::int32_t s) { return params::Format_Time(s); }),
            ifPresent(stage.PWJG, [](std::int32_t s) { return platform::format1(s / 60.0); }),
            ifPresent(stage.WDCS, [](std::int32_t n) { return QString::number(n); }),
            ifPresent(stage.WDZ, [](float wdz) { return platform::format3(wdz); })};
}

QStringList storedReadingRow(const StoredReading& reading)
{
    return {ifPresent(reading.CJNO, [](std::int32_t n) { return QStringLiteral("第%1次").arg(n); }),
            ifPresent(reading.DataValue, [](float v) { return platform::format3(v); }),
            ifPresent(reading.CJSJ, [](std::int32_t s) { return params::Format_Time(s); })};
}

} // namespace records

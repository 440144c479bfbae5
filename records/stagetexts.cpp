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

QString stageLetters(std::uint8_t TZ)
{
    static const char* const kTypes[] = {"", "C", "H", "U", "D"};
    const int type = TZ % 10;
    QString letters = type <= 4 ? QString::fromLatin1(kTypes[type]) : QString();
    if ((TZ / 10) % 10 == 1)
        letters += QLatin1Char('T');
    if ((TZ / 100) % 10 == 1)
        letters += QLatin1Char('P');
    return letters;
}

bool isT90Stage(std::uint8_t TZ)
{
    return (TZ / 10) % 10 == 1;
}

QStringList stageRow(const StepRecord& step, int s)
{
    return {QStringLiteral("第%1级").arg(s + 1), stageLetters(step.TZ), platform::format1(step.HZ),
            platform::format1(step.PWJG / 60.0), QString::number(step.WDCS), platform::format3(step.WDZ)};
}

QStringList readingRow(const CJRecord& reading)
{
    return {QStringLiteral("第%1次").arg(reading.CJNO), platform::format3(reading.DataValue),
            params::Format_Time(reading.CJSJ)};
}

} // namespace records

/*
 * Writes the stored runs that match one identity as a text file for exchange with other software.
 * makeInterfaceFile goes down four levels, from runs to samples, stages and readings, and adds a
 * line or more for each to one list. The list is joined and converted to code page 936 at the end,
 * so a failed query returns nothing instead of half a file. The helpers turn stored codes into the
 * words of the format, and a null column becomes an empty field or line.
 */
#include "records/runexport.h"

#include "platform/codepage.h"
#include "platform/vbnum.h"

#include <QDateTime>

namespace records {

using params::Statement;

namespace {

const char* const kCrLf = "\r\n";

// A null or unknown code gives an empty line, which keeps the number of lines per sample the same.
QString testTypeLine(std::optional<std::int32_t> TDTZ)
{
    if (!TDTZ)
        return QString();
    switch (*TDTZ) {
    case 0:
    case 1:
        return QStringLiteral("试验类型:常规压缩");
    case 2:
        return QStringLiteral("试验类型:黄土单线");
    case 3:
        return QStringLiteral("试验类型:黄土双线");
    case 4:
        return QStringLiteral("试验类型:黄土双线水上");
    case 5:
        return QStringLiteral("试验类型:黄土双线水下");
    default:
        return QString();
    }
}

bool isLoess(std::optional<std::int32_t> TZ)
{
    // Only the units digit counts: 223 and 113 are both type 3 and so loess, 221 is not.
    return TZ && *TZ % 10 >= 2 && *TZ % 10 <= 4;
}

} // namespace

QString interfaceFileName(const QString& GCBH, const QString& saveTime)
{
    QString time;
    // A time that parses is written as 14 digits. Otherwise the digits are picked out of the text
    // as it stands, 14 at most, so "ab12:30" gives "1230".
    const QDateTime parsed = QDateTime::fromString(saveTimeText(saveTime), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (parsed.isValid()) {
        time = parsed.toString(QStringLiteral("yyyyMMddHHmmss"));
    } else {
        for (QChar c : saveTime)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && time.size() < 14)
                time += c;
    }
    QString name = QStringLiteral("固结") + GCBH + time + QStringLiteral(".txt");
    // GCBH is free text, and a slash in it would point into another folder: "A/1" becomes "A_1".
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return name;
}

// Reads the three digits of the code separately: 111 gives T90&判稳, 122 gives 浸水&判稳, and 223 gives
// 浸水 alone. With no feature found, as for 221 or null, the result is 常规.
QString stageFeatures(std::optional<std::int32_t> TZ)
{
    QStringList features;
    if (isLoess(TZ))
        features << QStringLiteral("浸水");
    if (TZ && (*TZ % 100) / 10 == 1)
        features << QStringLiteral("T90");
    if (TZ && *TZ / 100 == 1)
        features << QStringLiteral("判稳");
    if (features.isEmpty())
        features << QStringLiteral("常规");
    return features.join(QLatin1Char('&'));
}

std::optional<InterfaceFile> makeInterfaceFile(params::Database& db, const RunKey& run, QString& error)
{
    QStringList lines = {QStringLiteral("//试验类型:常规压缩|黄土单线|黄土双线水下|黄土双线水上|侧压力系数K0"),
                         QStringLiteral("//压力级数据格式:压力级数,设定压力(kPa),位移稳定值(mm),试样特征(常规&黄双判定&浸水&T90&判稳&P0|未知)"),
                         QStringLiteral("//采集数据格式:采数序号,实时压力(kPa),数据特征(常规采数|稳定数据|浸水稳定数据|错误),采数时间(秒),位移压缩量(mm)")};
    InterfaceFile file;

    // Each level is read whole and its statement finished before the level below.
    struct RunRow {
        std::int64_t GCID;
        QString GCMC, GCBH, BCSJ;
    };
    std::vector<RunRow> runs;
    {
        Statement st(db, QStringLiteral("SELECT GCID, GCMC, GCBH, BCSJ FROM GC_Information WHERE %1 ORDER BY GCID")
                             .arg(runIdentityMatch(run)));
        // Binds the values for the condition that runIdentityMatch put into the query; both must
        // be given the same run.
        bindRunIdentity(st, run);
        if (!eachRow(st, error, [&] {
                runs.push_back({st.integer(0), st.text(1), st.text(2), st.text(3)});
            }))
            return std::nullopt;
    }
    // Prepared once: a run has up to 64 x 24 stages.
    Statement readingQuery(db, QStringLiteral("SELECT CJSJ, DataValue FROM Data WHERE StepID = ? ORDER BY CJID"));
    for (const RunRow& r : runs) {
        lines << QStringLiteral("工程名称:") + r.GCMC << QStringLiteral("工程编号:") + r.GCBH;
        // With several matching runs the name of the last one is kept, while the lines of all go
        // into the one file. With none, only the three heading lines are written.
        file.fileName = interfaceFileName(r.GCBH, r.BCSJ);
        ++file.runs;

        struct SampleRow {
            std::int64_t TYID;
            QString TYBH;
            std::optional<std::int32_t> TDTZ, SYMJ;
        };
        std::vector<SampleRow> samples;
        {
            Statement st(db, QStringLiteral("SELECT TYID, TYBH, TDTZ, SYMJ FROM TY_Information WHERE GCID = ? ORDER BY TYID"));
            st.bind(1, r.GCID);
            if (!eachRow(st, error, [&] {
                    samples.push_back({st.integer(0), st.text(1), columnInt32(st, 2), columnInt32(st, 3)});
                }))
                return std::nullopt;
        }
        for (const SampleRow& sample : samples) {
            // The leading "$" is the mark decodeRun puts on horizontal samples. It becomes the
            // direction line and is cut from the number: "$12" is written as 12.
            const bool horizontal = sample.TYBH.startsWith(QLatin1Char('$'));
            lines << QStringLiteral("项目编号:") << QStringLiteral("土样编号:") + (horizontal ? sample.TYBH.mid(1) : sample.TYBH);
            // An index, not a reference, because the list grows before a stage may change this
            // line.
            const qsizetype typeLine = lines.size();
            lines << testTypeLine(sample.TDTZ);
            lines << QStringLiteral("开土方向:") + (horizontal ? QStringLiteral("水平") : QStringLiteral("垂直"));
            // A null SYMJ equals neither 0 nor 1 and so gives an empty line, as any other code
            // does.
            lines << (sample.SYMJ == 0 ? QStringLiteral("试样面积:30cm2")
                                       : sample.SYMJ == 1 ? QStringLiteral("试样面积:50cm2") : QString());

            struct StageRow {
                std::int64_t StepID;
                std::optional<float> HZ, WDZ;
                std::optional<std::int32_t> TZ;
            };
            std::vector<StageRow> stages;
            {
                Statement st(db, QStringLiteral("SELECT StepID, HZ, WDZ, TZ FROM StepData WHERE TYID = ? ORDER BY StepID"));
                st.bind(1, sample.TYID);
                if (!eachRow(st, error, [&] {
                        stages.push_back({st.integer(0), columnFloat(st, 1), columnFloat(st, 2), columnInt32(st, 3)});
                    }))
                    return std::nullopt;
            }
            // Starting at 0 means that a first loess stage with load 0 already counts as having an
            // unchanged load.
            std::optional<float> previousLoad = 0.0f;
            int k = 0;
            for (const StageRow& stage : stages) {
                const QString features = stageFeatures(stage.TZ);
                const QString load = stage.HZ ? platform::format1(*stage.HZ) : QString();
                // The number is a running count in StepID order, not the stored StepNO.
                lines << QStringLiteral("压力级数据:%1,").arg(++k) + load + QLatin1Char(',') +
                             (stage.WDZ ? platform::format3(*stage.WDZ) : QString()) + QLatin1Char(',') + features;
                // A sample filed as ordinary compression is renamed by its first loess stage. The
                // line then no longer matches, so later stages leave it alone. The test also keeps
                // the table index within 2 to 4.
                if (isLoess(stage.TZ) && lines[typeLine] == QStringLiteral("试验类型:常规压缩")) {
                    static const char* const kLoess[] = {"", "", "试验类型:黄土单线", "试验类型:黄土双线水上", "试验类型:黄土双线水下"};
                    lines[typeLine] = QString::fromUtf8(kLoess[*stage.TZ % 10]);
                }
                QString feature = QStringLiteral("常规采数");
                // A loess stage at the same load as the stage before is the soaking one: with
                // loads 50, 100, 200, 200 it is the fourth. This takes precedence over the
                // stability mark.
                if (isLoess(stage.TZ) && stage.HZ && previousLoad && *stage.HZ == *previousLoad)
                    feature = QStringLiteral("浸水稳定数据");
                else if (stage.TZ && *stage.TZ / 100 == 1)
                    feature = QStringLiteral("稳定数据");

                Statement& st = readingQuery;
                if (st.prepared()) {  // an unprepared one reports its error below
                    // The statement has already run for the stage before, and SQLite takes new
                    // values only after a reset.
                    st.reset();
                    st.bind(1, stage.StepID);
                }
                int j = 0;
                if (!eachRow(st, error, [&] {
                        const auto seconds = columnInt32(st, 0);
                        const auto value = columnFloat(st, 1);
                        // Each reading repeats its stage's load and feature; only the count, time
                        // and value differ.
                        lines << QStringLiteral("采集数据:%1,").arg(++j) + load + QLatin1Char(',') + feature + QLatin1Char(',') +
                                     (seconds ? QString::number(*seconds) : QString()) +
                                     QLatin1Char(',') + (value ? platform::format3(*value) : QString());
                    }))
                    return std::nullopt;
                // A null load is carried over too, so the next stage cannot match it.
                previousLoad = stage.HZ;
            }
        }
    }
    QString text;
    // Every line ends in CR LF, the last one included.
    for (const QString& line : lines)
        text += line + QLatin1String(kCrLf);
    file.bytes = platform::toCp936(text);
    return file;
}

} // namespace records

/*
 * Turns rows of the record database into plain structures for display, and removes stored runs.
 * Column helpers first reduce loosely typed values to an optional number, so an unreadable value
 * travels on as empty instead of as an error. The readers go from run tree to samples to stages to
 * readings, each taking an identity or id that the one before returned, and give nothing when the
 * statement fails. The curve functions at the end work only on those structures and need no
 * database.
 */
#include "records/recordbrowse.h"

#include "platform/vbnum.h"

#include <QDateTime>
#include <cmath>
#include <utility>
#include <limits>

namespace records {

using params::Statement;

namespace {

// A column as a number: a stored number, or a text that is wholly a number.
std::optional<double> columnNumber(const Statement& st, int column)
{
    // NULL is tested first, so a missing value never reaches the text conversion. A text such as "
    // 12 " is accepted after trimming, while "12a" or an empty text leaves ok false and yields
    // nothing.
    if (st.isNull(column))
        return std::nullopt;
    if (st.isNumber(column))
        return st.real(column);
    bool ok = false;
    const double value = st.text(column).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

std::optional<std::int32_t> columnInt32(const Statement& st, int column)
{
    const auto value = columnNumber(st, column);
    return value ? platform::toI32(*value) : std::nullopt;
}

namespace {

std::optional<std::int64_t> columnId(const Statement& st, int column)
{
    const auto value = columnNumber(st, column);
    // An id must be a whole number. The bound of 9.0e15 lies below 2^53, where a double still
    // holds each integer exactly, so the cast neither rounds nor overflows; NaN and infinities
    // drop out at isfinite.
    if (!value || !std::isfinite(*value) || *value != std::floor(*value) || std::fabs(*value) > 9.0e15)
        return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

} // namespace

std::optional<float> columnFloat(const Statement& st, int column)
{
    const auto value = columnNumber(st, column);
    if (!value || !std::isfinite(*value) || std::fabs(*value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(*value);
}

namespace {

// The digits of `text` from `at` on, as a number; -1 when one of them is no digit.
int digitsAt(const QString& text, int at, int count)
{
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Whether `text` already is a save time as the tree shows it: "yyyy-MM-dd HH:mm:ss" with
// a valid date and time. The general reading gives such a text back as it is (a time
// that a clock change skips does not read, and stays as stored too); runs are stored
// that way, and passing them by the date parser keeps a large tree quick to fill.
bool isShownForm(const QString& text)
{
    // The length test must come first: the indexing below, here and in digitsAt, relies on 19
    // characters.
    if (text.size() != 19)
        return false;
    for (const auto& [at, mark] : {std::pair{4, u'-'}, {7, u'-'}, {10, u' '}, {13, u':'}, {16, u':'}})
        if (text.at(at) != QChar(mark))
            return false;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    // QDate accepts negative years, so a -1 from digitsAt has to be refused explicitly for the
    // date; a -1 hour, minute or second already fails QTime::isValid.
    return year >= 0 && month >= 0 && day >= 0 && QDate::isValid(year, month, day) && QTime::isValid(hour, minute, second);
}

} // namespace

QString saveTimeText(const QString& stored)
{
    if (isShownForm(stored))
        return stored;
    // The day-part words of a Chinese time text; an afternoon or evening hour below 12
    // (or a noon hour below 11) is read on the 24-hour clock.
    QString text = stored;
    bool afternoon = false;
    bool noon = false;
    for (const char* word : {"早上", "上午", "中午", "下午", "晚上"}) {
        const QString w = QString::fromUtf8(word);
        if (!text.contains(w))
            continue;
        // The flags have to be set before the word is removed, since afterwards the text no longer
        // tells morning from afternoon. "2020-3-5 下午 2:05:09" becomes "2020-3-5 2:05:09" once
        // simplified() closes the double blank, matches the second form, and comes out as
        // "2020-03-05 14:05:09".
        afternoon = afternoon || w == QStringLiteral("下午") || w == QStringLiteral("晚上");
        noon = noon || w == QStringLiteral("中午");
        text.remove(w);
    }
    text = text.simplified();
    static const char* const kForms[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-M-d H:m:s", "yyyy/M/d H:m:s",
                                         "yyyy-MM-ddTHH:mm:ss", "yyyy-M-d", "yyyy/M/d"};
    for (const char* form : kForms) {
        QDateTime time = QDateTime::fromString(text, QString::fromLatin1(form));
        if (!time.isValid())
            continue;
        const int hour = time.time().hour();
        if ((afternoon && hour < 12) || (noon && hour < 11))
            time = time.addSecs(12 * 3600);
        return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return stored;
}

std::optional<RecordTree> readRecordTree(params::Database& db, QString& error)
{
    RecordTree tree;
    // COALESCE puts rows with a missing name or number under the same node as rows with an empty
    // one. DISTINCT still keeps runs apart that differ only in Tai_NO or P0. The grouping below
    // needs the sort, because it compares a row only with the last node added.
    Statement st(db, QStringLiteral("SELECT DISTINCT COALESCE(GCMC, ''), COALESCE(GCBH, ''), COALESCE(BCSJ, ''), Tai_NO, P0 "
                                    "FROM GC_Information ORDER BY 1, 2, 3, 4, 5"));
    const bool ok = eachRow(st, error, [&] {
        const QString name = st.text(0);
        const QString number = st.text(1);
        if (tree.empty() || tree.back().GCMC != name)
            tree.push_back({name, QStringLiteral("DataTree@GCMC@%1").arg(tree.size() + 1), {}});
        // The reference is taken after the push_back, which may have moved the vector's elements.
        NameNode& nameNode = tree.back();
        if (nameNode.numbers.empty() || nameNode.numbers.back().GCBH != number)
            nameNode.numbers.push_back(
                {number, QStringLiteral("DataTree@GCBH@%1@%2").arg(tree.size()).arg(nameNode.numbers.size() + 1), {}});
        NumberNode& numberNode = nameNode.numbers.back();
        RunNode run;
        run.run = {name, number, st.text(2), st.text(3), st.text(4)};
        run.key = QStringLiteral("DataTree@BCSJ@") + name + QLatin1Char('@') + number + QLatin1Char('@') +
                  QString::number(numberNode.runs.size() + 1) + QLatin1Char('@') + run.run.Tai_NO + QLatin1Char('@') +
                  run.run.P0;
        run.text = saveTimeText(run.run.BCSJ);
        numberNode.runs.push_back(std::move(run));
    });
    if (!ok)
        return std::nullopt;
    return tree;
}

namespace {

// `column` equal to parameter `parameter`, a missing value counting as empty text. The
// column stays bare (no COALESCE around it) so that the index on the run identity answers
// the search; an empty value adds the rows that hold none.
QString textMatch(const QString& column, int parameter, const QString& value)
{
    // For an empty GCBH as parameter 2 this gives (GC.GCBH = ?2 OR GC.GCBH IS NULL). The second
    // half is needed because readRecordTree has turned NULL into empty text, and = alone would not
    // find those rows.
    const QString equal = QStringLiteral("%1 = ?%2").arg(column).arg(parameter);
    return value.isEmpty() ? QStringLiteral("(%1 OR %2 IS NULL)").arg(equal, column) : equal;
}

} // namespace

QString runIdentityMatch(const RunKey& run, const QString& prefix)
{
    // The numbers 1 to 3 must agree with bindRunIdentity. As the parameters are numbered, the
    // condition can sit inside nested queries and still take the same three values.
    return textMatch(prefix + QStringLiteral("GCMC"), 1, run.GCMC) + QStringLiteral(" AND ") +
           textMatch(prefix + QStringLiteral("GCBH"), 2, run.GCBH) + QStringLiteral(" AND ") +
           textMatch(prefix + QStringLiteral("BCSJ"), 3, run.BCSJ);
}

void bindRunIdentity(Statement& st, const RunKey& run)
{
    st.bind(1, run.GCMC);
    st.bind(2, run.GCBH);
    st.bind(3, run.BCSJ);
}

QString unitLabel(const RunKey& run)
{
    const auto p0 = platform::toI32(platform::leadingNumber(run.P0));
    return QStringLiteral("第") + run.Tai_NO + (p0 && *p0 == 1 ? QStringLiteral("台，北京地区P0试验") : QStringLiteral("台"));
}

std::optional<std::vector<SampleRow>> readRunSamples(params::Database& db, const RunKey& run, QString& error)
{
    std::vector<SampleRow> samples;
    Statement st(db, QStringLiteral("SELECT TY.TYID, TY.TYBH, TY.TDH, TY.GCID FROM GC_Information GC "
                                    "JOIN TY_Information TY ON TY.GCID = GC.GCID WHERE %1 ORDER BY TY.TYID")
                         .arg(runIdentityMatch(run, QStringLiteral("GC."))));
    bindRunIdentity(st, run);
    const bool ok = eachRow(st, error, [&] {
        const auto id = columnId(st, 0);
        if (!id)
            return;
        // A sample whose TDH cannot be read stays in the list and merely finds no partner. GCID is
        // carried along because several run rows can share one identity.
        samples.push_back({*id, columnId(st, 3), columnInt32(st, 2), st.isNull(1) ? QString() : st.text(1)});
    });
    if (!ok)
        return std::nullopt;
    return samples;
}

QString sampleListItem(const SampleRow& sample)
{
    return (sample.TDH ? QString::number(*sample.TDH) : QString()) + QLatin1Char(':') + sample.TYBH;
}

std::optional<std::size_t> partnerPosition(const std::vector<SampleRow>& samples, std::size_t position)
{
    if (position >= samples.size())
        return std::nullopt;
    const SampleRow& own = samples[position];
    if (!own.TDH || !own.GCID)
        return std::nullopt;
    // Widening to 64 bits keeps channel + 1 from overflowing at the largest 32-bit value. Channels
    // 3 and 4 name each other: 3 looks for 4, and 4 for 3.
    const std::int64_t channel = *own.TDH;
    const std::int64_t wanted = channel % 2 != 0 ? channel + 1 : channel - 1;
    std::optional<std::size_t> found;
    for (std::size_t q = 0; q < samples.size(); ++q) {
        const SampleRow& s = samples[q];
        // own.GCID holds a value, so equality also rules out samples without one. The TYID
        // comparison makes the choice independent of list order.
        if (q != position && s.TDH && *s.TDH == wanted && s.GCID == own.GCID &&
            (!found || s.TYID < samples[*found].TYID))
            found = q;
    }
    return found;
}

std::optional<std::vector<StoredStage>> readSampleStages(params::Database& db, std::int64_t TYID, QString& error)
{
    std::vector<StoredStage> stages;
    // Order matters to the callers: testTypeDigit reads the first stage, and the curve and stable
    // value lists use the place in this list as the stage number.
    Statement st(db, QStringLiteral("SELECT StepID, StepNO, TZ, HZ, JHSJ, PWJG, WDCS, WDZ FROM StepData "
                                    "WHERE TYID = ? ORDER BY StepNO, StepID"));
    st.bind(1, TYID);
    const bool ok = eachRow(st, error, [&] {
        const auto id = columnId(st, 0);
        if (!id)
            return;
        StoredStage stage;
        stage.StepID = *id;
        stage.StepNO = columnInt32(st, 1);
        stage.TZ = columnInt32(st, 2);
        stage.HZ = columnFloat(st, 3);
        stage.JHSJ = columnInt32(st, 4);
        stage.PWJG = columnInt32(st, 5);
        stage.WDCS = columnInt32(st, 6);
        stage.WDZ = columnFloat(st, 7);
        stages.push_back(stage);
    });
    if (!ok)
        return std::nullopt;
    return stages;
}

std::optional<std::vector<StoredReading>> readStageReadings(params::Database& db, std::int64_t StepID, QString& error)
{
    std::vector<StoredReading> readings;
    Statement st(db, QStringLiteral("SELECT CJNO, DataValue, CJSJ FROM Data WHERE StepID = ? ORDER BY CJNO, CJID"));
    st.bind(1, StepID);
    const bool ok = eachRow(st, error, [&] {
        readings.push_back({columnInt32(st, 0), columnFloat(st, 1), columnInt32(st, 2)});
    });
    if (!ok)
        return std::nullopt;
    return readings;
}

bool deleteRuns(params::Database& db, const RunKey& run, QString& error)
{
    // Children first, each level by the ids of the rows matched above it; rows whose
    // parent id is missing or belongs to another run are never reached.
    const QString runs = QStringLiteral("SELECT GCID FROM GC_Information WHERE %1").arg(runIdentityMatch(run));
    const QString samples = QStringLiteral("SELECT TYID FROM TY_Information WHERE GCID IN (%1)").arg(runs);
    const QString stages = QStringLiteral("SELECT StepID FROM StepData WHERE TYID IN (%1)").arg(samples);
    // Each subquery looks up rows of the parent tables, so the parents must still exist when their
    // children are deleted; in the opposite order the lookups would come back empty.
    const QString deletes[] = {
        QStringLiteral("DELETE FROM Data WHERE StepID IN (%1)").arg(stages),
        QStringLiteral("DELETE FROM StepData WHERE TYID IN (%1)").arg(samples),
        QStringLiteral("DELETE FROM TY_Information WHERE GCID IN (%1)").arg(runs),
        QStringLiteral("DELETE FROM GC_Information WHERE GCID IN (%1)").arg(runs),
    };
    params::Transaction transaction(db);
    if (!transaction.begin(error))
        return false;
    for (const QString& sql : deletes) {
        Statement st(db, sql);
        bindRunIdentity(st, run);
        // Stepping to the end is what executes the delete, even though it yields no rows. Leaving
        // on failure skips the commit, so the earlier deletes are not kept.
        if (!eachRow(st, error, [] {}))
            return false;
    }
    return transaction.commit(error);
}

int testTypeDigit(const std::vector<StoredStage>& stages)
{
    if (stages.empty() || !stages.front().TZ)
        return 0;
    return *stages.front().TZ % 10;
}

bool drawsWithPartner(const std::vector<StoredStage>& own, const std::vector<StoredStage>& partner)
{
    const int d = testTypeDigit(own);
    const int e = testTypeDigit(partner);
    // Digits 3 and 4 are drawn together, 3 and 3 are not, nor is anything below 3. The test is
    // symmetric, so either sample may be the selected one.
    return d >= 3 && e >= 3 && e != d;
}

CurveData storedHpCurve(const std::vector<StoredStage>& stages)
{
    CurveData curve;
    // There is one more point than stages, so a stage's point sits at its number counted from 1
    // and index 0 is the origin; three stages give four points.
    curve.Points.assign(stages.size() + 1, CurvePoint{});
    for (std::size_t r = 0; r < stages.size(); ++r)
        if (stages[r].HZ && stages[r].WDZ)
            curve.Points[r + 1] = {*stages[r].HZ, *stages[r].WDZ};
    return curve;
}

std::vector<float> stableValues(const std::vector<StoredStage>& stages)
{
    std::vector<float> values(stages.size() + 1, 0.0f);
    // Shifting by one makes the entry at a 0-based stage index the value of the stage before it,
    // which FillReadingGrid uses as the start of the t90 curve.
    for (std::size_t r = 0; r < stages.size(); ++r)
        values[r + 1] = stages[r].WDZ.value_or(0.0f);
    return values;
}

CurveData storedT90Curve(const std::vector<StoredReading>& readings, float start)
{
    CurveData curve;
    curve.Points.push_back({0.0f, start});
    // Dividing by 60.0 keeps the fraction: a CJSJ of 90 gives 1.5, where integer division would
    // give 1.
    for (const StoredReading& r : readings)
        if (r.CJSJ && r.DataValue)
            curve.Points.push_back({static_cast<float>(*r.CJSJ / 60.0), *r.DataValue});
    return curve;
}

} // namespace records

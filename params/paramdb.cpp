#include "params/paramdb.h"

#include "platform/installation.h"
#include "platform/vbnum.h"

#include <QDir>
#include <QStringList>

#include <cfloat>
#include <cmath>
#include <vector>

namespace params {

namespace {

enum class Kind { Text, U8, I32, F32, F64 };

struct ColumnRef {
    const char* name;
    Kind kind;
    void* field;
    bool loaded = true;  // false: stored from the record but never read back
};

using Row = std::vector<ColumnRef>;
using RowColumns = void (*)(CS_Record& r, int i, Row& row);

struct TableDef {
    const char* name;
    int rows;
    RowColumns columns;
    bool cleanTexts = false;  // BH: one-line, trimmed texts in the table
};

// The tables in the order in which they are read and stored.
const TableDef kTables[] = {
    {"BH", kChannels,
     [](CS_Record& r, int i, Row& row) {
         row = {{"GCMC", Kind::Text, &r.GCMC[i]}, {"GCBH", Kind::Text, &r.GCBH[i]}, {"TYBH", Kind::Text, &r.TYBH[i]}};
     },
     true},
    {"CGQ", kSensors,
     [](CS_Record& r, int i, Row& row) {
         static const char* const kNames[kSensorReadings] = {"K1", "K2", "K3", "K4", "K5", "K6",
                                                             "K7", "K8", "K9", "K10", "K11"};
         row = {{"CGQ_BH", Kind::Text, &r.CGQ_BH[i]}};
         for (int j = 0; j < kSensorReadings; ++j)
             row.push_back({kNames[j], Kind::Text, &r.K[i][j]});
         row.push_back({"K12", Kind::Text, &r.K12[i]});
         row.push_back({"K13", Kind::F32, &r.K13[i]});
         row.push_back({"f0", Kind::Text, &r.f0[i]});
     }},
    {"CGQWYBZ", kCalibrationPoints,
     [](CS_Record& r, int i, Row& row) { row = {{"mm10", Kind::F32, &r.mm10[i]}, {"mm20", Kind::F32, &r.mm20[i]}}; }},
    {"CGQYLBZ", kCalibrationPoints, [](CS_Record& r, int i, Row& row) { row = {{"BZ", Kind::F32, &r.BZ[i]}}; }},
    {"KZXS_XBL", kCalibrationPoints,
     [](CS_Record& r, int i, Row& row) {
         row = {{"DY", Kind::F32, &r.DY[i]}, {"ZY", Kind::F32, &r.ZY[i]}, {"GY", Kind::F32, &r.GY[i]},
                {"CGY1", Kind::F32, &r.CGY1[i]}, {"CGY2", Kind::F32, &r.CGY2[i]}};
     }},
    {"KZXS_JZL", kCalibrationPoints,
     [](CS_Record& r, int i, Row& row) { row = {{"DZY", Kind::F32, &r.DZY[i]}, {"GY", Kind::F32, &r.JZL_GY[i]}}; }},
    {"Control", 1,
     [](CS_Record& r, int, Row& row) {
         row = {{"JLDYLJZ_DY", Kind::F32, &r.JLDYLJZ_DY}, {"LDYLWC_DY", Kind::F32, &r.LDYLWC_DY},
                {"LDYLWTKZ_DY", Kind::I32, &r.LDYLWTKZ_DY}, {"JLDYLJZ_ZY", Kind::F32, &r.JLDYLJZ_ZY},
                {"LDYLWC_ZY", Kind::F32, &r.LDYLWC_ZY}, {"LDYLWTKZ_ZY", Kind::I32, &r.LDYLWTKZ_ZY},
                {"JLDYLJZ_GY", Kind::F32, &r.JLDYLJZ_GY}, {"LDYLWC_GY", Kind::F32, &r.LDYLWC_GY},
                {"LDYLWTKZ_GY", Kind::I32, &r.LDYLWTKZ_GY}, {"MJYLGZYS", Kind::I32, &r.MJYLGZYS},
                {"MJYLGZJG", Kind::I32, &r.MJYLGZJG}, {"YLYDDGYS", Kind::I32, &r.YLYDDGYS},
                {"YLYGDDYS", Kind::I32, &r.YLYGDDYS}, {"SYJSDYCXHP", Kind::F32, &r.SYJSDYCXHP},
                {"DYCXHHYS", Kind::I32, &r.DYCXHHYS}, {"DECXHP", Kind::F32, &r.DECXHP}};
     }},
    {"HZ_Time", kStages,
     [](CS_Record& r, int i, Row& row) {
         row = {{"HZ", Kind::F32, &r.HZ[i]}, {"CJSJ", Kind::F64, &r.CJSJ[i]}, {"PWJG", Kind::F64, &r.PWJG[i]}};
     }},
    {"JXHKZ", kPressureStages,
     [](CS_Record& r, int i, Row& row) {
         row = {{"DYJH_JZ", Kind::F32, &r.DYJH_JZ[i]}, {"DYJH_KZWC", Kind::F32, &r.DYJH_KZWC[i]},
                {"DYJH_WTKZ", Kind::I32, &r.DYJH_WTKZ[i]}, {"DYXH_JZ", Kind::F32, &r.DYXH_JZ[i]},
                {"DYXH_KZWC", Kind::F32, &r.DYXH_KZWC[i]}, {"DYXH_WTKZ", Kind::I32, &r.DYXH_WTKZ[i]},
                {"GYJH_JZ", Kind::F32, &r.GYJH_JZ[i]}, {"GYJH_KZWC", Kind::F32, &r.GYJH_KZWC[i]},
                {"GYJH_WTKZ", Kind::I32, &r.GYJH_WTKZ[i]}, {"GYXH_JZ", Kind::F32, &r.GYXH_JZ[i]},
                {"GYXH_KZWC", Kind::F32, &r.GYXH_KZWC[i]}, {"GYXH_WTKZ", Kind::I32, &r.GYXH_WTKZ[i]}};
     }},
    {"T90", kT90Rows, [](CS_Record& r, int i, Row& row) { row = {{"T90", Kind::I32, &r.T90[i]}}; }},
    {"TDTZ", kChannels,
     [](CS_Record& r, int i, Row& row) {
         row = {{"TDZT", Kind::U8, &r.TDZT[i]}, {"WLFP", Kind::U8, &r.WLFP[i]},
                {"WYCGQLC", Kind::U8, &r.WYCGQLC[i]}, {"CZSP", Kind::U8, &r.CZSP[i]}};
     }},
    {"TYCS", 1,
     [](CS_Record& r, int, Row& row) {
         row = {{"HDMJ", Kind::U8, &r.HDMJ}, {"JHHJSPDFF", Kind::U8, &r.JHHJSPDFF},
                {"HTJSZDPBSYBXZ", Kind::F32, &r.HTJSZDPBSYBXZ}, {"GJWDBZ", Kind::F32, &r.GJWDBZ},
                {"HTWDBZ", Kind::F32, &r.HTWDBZ}, {"GYQHYL", Kind::F32, &r.GYQHYL},
                {"GJYXS", Kind::U8, &r.GJYXS, false}, {"GJYXH", Kind::U8, &r.GJYXH, false},
                {"LDYLTZ", Kind::U8, &r.LDYLTZ}, {"GYLDFJYL", Kind::F32, &r.GYLDFJYL},
                {"LDYL1", Kind::F32, &r.LDYL[0]}, {"LDYL2", Kind::F32, &r.LDYL[1]},
                {"LDYL3", Kind::F32, &r.LDYL[2]}, {"QYDCZ", Kind::U8, &r.QYDCZ},
                {"PQYDBZ", Kind::U8, &r.PQYDBZ}, {"GZCS", Kind::U8, &r.GZCS}};
     }},
};

const char* const kFixedTimeTable = "T90FixedTime";

const char* sqlType(Kind kind)
{
    switch (kind) {
    case Kind::Text: return "TEXT";
    case Kind::U8: return "TINYINT";
    case Kind::I32: return "INTEGER";
    case Kind::F32: return "FLOAT";
    case Kind::F64: return "DOUBLE";
    }
    return "";
}

Row columnsOf(const TableDef& table, CS_Record& record, int i)
{
    Row row;
    table.columns(record, i, row);
    return row;
}

QString cleanedText(const QString& text)
{
    QString s = text;
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && s.at(end - 1) == QLatin1Char(' '))
        --end;
    return s.mid(begin, end - begin);
}

void bindValue(Statement& st, int index, const ColumnRef& c, bool clean)
{
    switch (c.kind) {
    case Kind::Text: {
        const auto& text = *static_cast<const QString*>(c.field);
        st.bind(index, clean ? cleanedText(text) : text);
        break;
    }
    case Kind::U8: st.bind(index, std::int64_t{*static_cast<const std::uint8_t*>(c.field)}); break;
    case Kind::I32: st.bind(index, std::int64_t{*static_cast<const std::int32_t*>(c.field)}); break;
    case Kind::F32: st.bind(index, double{*static_cast<const float*>(c.field)}); break;
    case Kind::F64: st.bind(index, *static_cast<const double*>(c.field)); break;
    }
}

// A column's integer value within [min, max] after rounding halves to even.
std::optional<std::int64_t> integerValue(const Statement& st, int column, std::int64_t min, std::int64_t max)
{
    if (!st.isNumber(column))
        return std::nullopt;
    const double real = st.real(column);
    if (std::trunc(real) == real && std::fabs(real) < 9.0e15) {
        const std::int64_t v = st.integer(column);
        if (v < min || v > max)
            return std::nullopt;
        return v;
    }
    return platform::roundToInt(real, min, max);
}

// Reads column `column` of the current row into the field. Null texts read as "".
bool readValue(const Statement& st, int column, const ColumnRef& c)
{
    if (c.kind == Kind::Text) {
        *static_cast<QString*>(c.field) = st.isNull(column) ? QString() : st.text(column);
        return true;
    }
    if (st.isNull(column) || !st.isNumber(column))
        return false;
    switch (c.kind) {
    case Kind::U8: {
        const auto v = integerValue(st, column, 0, 255);
        if (!v)
            return false;
        *static_cast<std::uint8_t*>(c.field) = static_cast<std::uint8_t>(*v);
        return true;
    }
    case Kind::I32: {
        const auto v = integerValue(st, column, INT32_MIN, INT32_MAX);
        if (!v)
            return false;
        *static_cast<std::int32_t*>(c.field) = static_cast<std::int32_t>(*v);
        return true;
    }
    case Kind::F32: {
        const double v = st.real(column);
        if (!std::isfinite(v) || std::fabs(v) > FLT_MAX)
            return false;
        *static_cast<float*>(c.field) = static_cast<float>(v);
        return true;
    }
    case Kind::F64: {
        const double v = st.real(column);
        if (!std::isfinite(v))
            return false;
        *static_cast<double*>(c.field) = v;
        return true;
    }
    case Kind::Text: break;
    }
    return false;
}

QString tooFewRows(const Database& db, const char* table, int found, int needed)
{
    return QStringLiteral("%1：表%2只有%3行，应有%4行")
        .arg(QDir::toNativeSeparators(db.path()), QLatin1String(table))
        .arg(found)
        .arg(needed);
}

QString badValue(const Database& db, const char* table, int row, const char* column, bool isNull)
{
    return QStringLiteral("%1：表%2第%3行的%4列%5")
        .arg(QDir::toNativeSeparators(db.path()), QLatin1String(table))
        .arg(row)
        .arg(QLatin1String(column), isNull ? QStringLiteral("是空值") : QStringLiteral("不是该字段范围内的数值"));
}

bool readTable(Database& db, const TableDef& table, CS_Record& record, QString& error)
{
    const Row first = columnsOf(table, record, 0);
    QStringList names;
    for (const ColumnRef& c : first)
        if (c.loaded)
            names << QLatin1String(c.name);
    Statement st(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY ID LIMIT ?1")
                         .arg(names.join(QStringLiteral(", ")), QLatin1String(table.name)));
    if (!st.prepared()) {
        error = st.error();
        return false;
    }
    st.bind(1, std::int64_t{table.rows});
    for (int i = 0; i < table.rows; ++i) {
        const Statement::Step step = st.step();
        if (step == Statement::Step::Error) {
            error = st.error();
            return false;
        }
        if (step == Statement::Step::Done) {
            error = tooFewRows(db, table.name, i, table.rows);
            return false;
        }
        int column = 0;
        for (const ColumnRef& c : columnsOf(table, record, i)) {
            if (!c.loaded)
                continue;
            if (!readValue(st, column, c)) {
                error = badValue(db, table.name, i + 1, c.name, st.isNull(column));
                return false;
            }
            ++column;
        }
    }
    return true;
}

bool readFixedTimes(Database& db, T90_FixedTime& fixedTimes, QString& error)
{
    Statement st(db, QStringLiteral("SELECT value FROM T90FixedTime ORDER BY id LIMIT ?1"));
    if (!st.prepared()) {
        error = st.error();
        return false;
    }
    st.bind(1, std::int64_t{kFixedT90Times});
    for (int k = 0; k < kFixedT90Times; ++k) {
        const Statement::Step step = st.step();
        if (step == Statement::Step::Error) {
            error = st.error();
            return false;
        }
        if (step == Statement::Step::Done) {
            error = tooFewRows(db, kFixedTimeTable, k, kFixedT90Times);
            return false;
        }
        const auto v = st.isNull(0) ? std::nullopt : integerValue(st, 0, INT16_MIN, INT16_MAX);
        if (!v) {
            error = badValue(db, kFixedTimeTable, k + 1, "value", st.isNull(0));
            return false;
        }
        fixedTimes[k] = static_cast<std::int16_t>(*v);
    }
    return true;
}

bool writeTable(Database& db, const TableDef& table, const CS_Record& record, QString& error)
{
    // The columns only read the record here; the row description is shared with the reader.
    auto& source = const_cast<CS_Record&>(record);

    std::vector<std::int64_t> ids;
    {
        Statement st(db, QStringLiteral("SELECT ID FROM %1 ORDER BY ID LIMIT ?1").arg(QLatin1String(table.name)));
        if (!st.prepared()) {
            error = st.error();
            return false;
        }
        st.bind(1, std::int64_t{table.rows});
        Statement::Step step;
        while ((step = st.step()) == Statement::Step::Row)
            ids.push_back(st.integer(0));
        if (step == Statement::Step::Error) {
            error = st.error();
            return false;
        }
    }
    if (static_cast<int>(ids.size()) < table.rows) {
        error = tooFewRows(db, table.name, static_cast<int>(ids.size()), table.rows);
        return false;
    }

    const Row first = columnsOf(table, source, 0);
    QStringList sets;
    for (std::size_t c = 0; c < first.size(); ++c)
        sets << QStringLiteral("%1 = ?%2").arg(QLatin1String(first[c].name)).arg(c + 1);
    const int idIndex = static_cast<int>(first.size()) + 1;
    Statement st(db, QStringLiteral("UPDATE %1 SET %2 WHERE ID = ?%3")
                         .arg(QLatin1String(table.name), sets.join(QStringLiteral(", ")))
                         .arg(idIndex));
    if (!st.prepared()) {
        error = st.error();
        return false;
    }
    for (int i = 0; i < table.rows; ++i) {
        const Row row = columnsOf(table, source, i);
        for (std::size_t c = 0; c < row.size(); ++c)
            bindValue(st, static_cast<int>(c) + 1, row[c], table.cleanTexts);
        st.bind(idIndex, ids[i]);
        if (st.step() != Statement::Step::Done) {
            error = st.error();
            return false;
        }
        if (db.changes() != 1) {
            error = QStringLiteral("%1：表%2第%3行没有存上")
                        .arg(QDir::toNativeSeparators(db.path()), QLatin1String(table.name))
                        .arg(i + 1);
            return false;
        }
        st.reset();
    }
    return true;
}

bool openUnitDb(Database& db, std::uint8_t unitIndex, QString& error)
{
    if (unitIndex > 1) {
        error = QStringLiteral("没有第%1台采控器的参数数据库").arg(unitIndex + 1);
        return false;
    }
    return OpenJetDatabase(db, paramDbPath(unitIndex), error);
}

} // namespace

QString paramDbPath(int unitIndex)
{
    return platform::programPath(QStringLiteral("ini/GJ%1.ini").arg(unitIndex + 1));
}

bool createParamDbSchema(Database& db, QString& error)
{
    CS_Record probe;
    for (const TableDef& table : kTables) {
        QStringList columns{QStringLiteral("ID INTEGER PRIMARY KEY")};
        for (const ColumnRef& c : columnsOf(table, probe, 0))
            columns << QStringLiteral("%1 %2").arg(QLatin1String(c.name), QLatin1String(sqlType(c.kind)));
        const QByteArray sql =
            QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(table.name), columns.join(QStringLiteral(", "))).toUtf8();
        if (!db.exec(sql.constData(), error))
            return false;
    }
    return db.exec("CREATE TABLE T90FixedTime (id INTEGER PRIMARY KEY, value SMALLINT)", error);
}

bool insertParamDbRows(Database& db, const CS_Record& record, const T90_FixedTime& fixedTimes, QString& error)
{
    auto& source = const_cast<CS_Record&>(record);  // read only, see writeTable
    Transaction transaction(db);
    if (!transaction.begin(error))
        return false;
    for (const TableDef& table : kTables) {
        const Row first = columnsOf(table, source, 0);
        QStringList names{QStringLiteral("ID")};
        QStringList marks{QStringLiteral("?1")};
        for (std::size_t c = 0; c < first.size(); ++c) {
            names << QLatin1String(first[c].name);
            marks << QStringLiteral("?%1").arg(c + 2);
        }
        Statement st(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(QLatin1String(table.name), names.join(QStringLiteral(", ")),
                                  marks.join(QStringLiteral(", "))));
        if (!st.prepared()) {
            error = st.error();
            return false;
        }
        for (int i = 0; i < table.rows; ++i) {
            st.bind(1, std::int64_t{i + 1});
            const Row row = columnsOf(table, source, i);
            for (std::size_t c = 0; c < row.size(); ++c)
                bindValue(st, static_cast<int>(c) + 2, row[c], table.cleanTexts);
            if (st.step() != Statement::Step::Done) {
                error = st.error();
                return false;
            }
            st.reset();
        }
    }
    Statement st(db, QStringLiteral("INSERT INTO T90FixedTime (id, value) VALUES (?1, ?2)"));
    for (int k = 0; k < kFixedT90Times; ++k) {
        st.bind(1, std::int64_t{k + 1});
        st.bind(2, std::int64_t{fixedTimes[k]});
        if (st.step() != Statement::Step::Done) {
            error = st.error();
            return false;
        }
        st.reset();
    }
    return transaction.commit(error);
}

bool readParamDb(Database& db, const UnitIdentity& identity, CS_Record& record, T90_FixedTime& fixedTimes,
                 QString& error)
{
    CS_Record fresh = record;
    T90_FixedTime freshTimes{};
    if (!readFixedTimes(db, freshTimes, error))
        return false;
    for (const TableDef& table : kTables)
        if (!readTable(db, table, fresh, error))
            return false;
    fresh.GJYXS = identity.beamIndex;
    fresh.GJYXH = identity.pressureClass;
    record = std::move(fresh);
    fixedTimes = freshTimes;
    return true;
}

bool writeParamDb(Database& db, const CS_Record& record, QString& error)
{
    Transaction transaction(db);
    if (!transaction.begin(error))
        return false;
    for (const TableDef& table : kTables)
        if (!writeTable(db, table, record, error))
            return false;
    return transaction.commit(error);
}

bool Read_Parameter(std::uint8_t Tai_Index, const UnitIdentities& units, CS_Record& record,
                    T90_FixedTime& fixedTimes, QString& error)
{
    Database db;
    if (!openUnitDb(db, Tai_Index, error))
        return false;
    return readParamDb(db, units.unitIdentity(Tai_Index), record, fixedTimes, error);
}

bool Write_Parameter(std::uint8_t Tai_Index, const CS_Record& record, QString& error)
{
    Database db;
    if (!openUnitDb(db, Tai_Index, error))
        return false;
    return writeParamDb(db, record, error);
}

} // namespace params

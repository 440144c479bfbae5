/*
 * Moves a unit's parameter record between memory and its database file. One list of tables and
 * columns, tied to CS_Record members by type, drives creating, filling, reading and updating
 * alike, so a column is described once and its type decides the SQL type, the binding and the
 * range check. The fixed t90 times lie outside the record and have code of their own. Reading
 * fills a copy and hands it over only when everything has been read; storing runs inside one
 * transaction. Read_Parameter and Write_Parameter open the unit's file and pass it to readParamDb
 * and writeParamDb.
 */
#include "params/paramdb.h"

#include "platform/installation.h"
#include "platform/vbnum.h"

#include <QDir>
#include <QStringList>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace params {

namespace {

// A field of the record that one column of a table maps to, for row `row` of that
// table. Made only from typed members by the column makers below, so that a column
// cannot name a field of another type than the one it is read and stored as.
template <typename T>
struct Field {
    using Value = T;
    // Function pointers give plain members, array elements and nested elements one common shape.
    // The makers' lambdas capture nothing, which is what lets them convert to these pointers.
    T& (*at)(CS_Record& record, int row);
    const T& (*atConst)(const CS_Record& record, int row);
};

using AnyField = std::variant<Field<QString>, Field<std::uint8_t>, Field<std::int32_t>, Field<float>, Field<double>>;

// name goes straight into the SQL text and into error messages. Only the pointer is kept, so it
// has to be a literal or something else that outlives the table list.
struct ColumnDef {
    const char* name;
    AnyField field;
    bool loaded = true;  // false: stored from the record but never read back
};

// The member's plain type, without reference or const, so that it can be compared with the field
// types and asked for its value_type or size.
template <auto Member>
using MemberType = std::remove_cvref_t<decltype(std::declval<CS_Record&>().*Member)>;

// Row i of the table is element i of an array member.
template <auto Member>
ColumnDef perRow(const char* name)
{
    using T = typename MemberType<Member>::value_type;
    // The row is passed on as it is, so the table's row count must not exceed the member's length.
    return {name, Field<T>{[](CS_Record& r, int i) -> T& { return (r.*Member)[static_cast<std::size_t>(i)]; },
                           [](const CS_Record& r, int i) -> const T& {
                               return (r.*Member)[static_cast<std::size_t>(i)];
                           }}};
}

// A one-row table's column: a plain member.
template <auto Member>
ColumnDef single(const char* name, bool loaded = true)
{
    using T = MemberType<Member>;
    // The row number is ignored, so the table using this column must have a single row; with more,
    // each row would read into the same member.
    return {name, Field<T>{[](CS_Record& r, int) -> T& { return r.*Member; },
                           [](const CS_Record& r, int) -> const T& { return r.*Member; }},
            loaded};
}

// A one-row table's column: element `Index` of an array member.
template <auto Member, std::size_t Index>
ColumnDef element(const char* name)
{
    using T = typename MemberType<Member>::value_type;
    // An index beyond the array stops the build. TYCS uses indexes 0..2 for its columns
    // LDYL1..LDYL3.
    static_assert(Index < std::tuple_size_v<MemberType<Member>>);
    return {name, Field<T>{[](CS_Record& r, int) -> T& { return (r.*Member)[Index]; },
                           [](const CS_Record& r, int) -> const T& { return (r.*Member)[Index]; }}};
}

// Column K<Reading + 1> of sensor row i.
template <std::size_t Reading>
ColumnDef sensorReading(const char* name)
{
    // The column number is one above the index: K1 is reading 0 and K11 reading 10. The readings
    // are kept as text in the record and in the table.
    static_assert(Reading < kSensorReadings);
    return {name, Field<QString>{[](CS_Record& r, int i) -> QString& { return r.K[static_cast<std::size_t>(i)][Reading]; },
                                 [](const CS_Record& r, int i) -> const QString& {
                                     return r.K[static_cast<std::size_t>(i)][Reading];
                                 }}};
}

// rows is the number of rows the record needs. A table with fewer is an error; extra rows are
// neither read nor changed.
struct TableDef {
    const char* name;
    int rows;
    std::vector<ColumnDef> columns;
    bool cleanTexts = false;  // BH: one-line, trimmed texts in the table
};

// The tables in the order in which they are read and stored.
const std::vector<TableDef>& tables()
{
    // Built on the first call and shared from then on. A column name need not match its member: GY
    // in KZXS_JZL maps to JZL_GY, since the member GY belongs to KZXS_XBL. GJYXS and GJYXH are
    // marked as not loaded because readParamDb takes them from the unit's identity.
    static const std::vector<TableDef> kTables = {
        {"BH", kChannels,
         {perRow<&CS_Record::GCMC>("GCMC"), perRow<&CS_Record::GCBH>("GCBH"), perRow<&CS_Record::TYBH>("TYBH")},
         true},
        {"CGQ", kSensors,
         {perRow<&CS_Record::CGQ_BH>("CGQ_BH"), sensorReading<0>("K1"), sensorReading<1>("K2"), sensorReading<2>("K3"),
          sensorReading<3>("K4"), sensorReading<4>("K5"), sensorReading<5>("K6"), sensorReading<6>("K7"),
          sensorReading<7>("K8"), sensorReading<8>("K9"), sensorReading<9>("K10"), sensorReading<10>("K11"),
          perRow<&CS_Record::K12>("K12"), perRow<&CS_Record::K13>("K13"), perRow<&CS_Record::f0>("f0")}},
        {"CGQWYBZ", kCalibrationPoints, {perRow<&CS_Record::mm10>("mm10"), perRow<&CS_Record::mm20>("mm20")}},
        {"CGQYLBZ", kCalibrationPoints, {perRow<&CS_Record::BZ>("BZ")}},
        {"KZXS_XBL", kCalibrationPoints,
         {perRow<&CS_Record::DY>("DY"), perRow<&CS_Record::ZY>("ZY"), perRow<&CS_Record::GY>("GY"),
          perRow<&CS_Record::CGY1>("CGY1"), perRow<&CS_Record::CGY2>("CGY2")}},
        {"KZXS_JZL", kCalibrationPoints, {perRow<&CS_Record::DZY>("DZY"), perRow<&CS_Record::JZL_GY>("GY")}},
        {"Control", 1,
         {single<&CS_Record::JLDYLJZ_DY>("JLDYLJZ_DY"), single<&CS_Record::LDYLWC_DY>("LDYLWC_DY"),
          single<&CS_Record::LDYLWTKZ_DY>("LDYLWTKZ_DY"), single<&CS_Record::JLDYLJZ_ZY>("JLDYLJZ_ZY"),
          single<&CS_Record::LDYLWC_ZY>("LDYLWC_ZY"), single<&CS_Record::LDYLWTKZ_ZY>("LDYLWTKZ_ZY"),
          single<&CS_Record::JLDYLJZ_GY>("JLDYLJZ_GY"), single<&CS_Record::LDYLWC_GY>("LDYLWC_GY"),
          single<&CS_Record::LDYLWTKZ_GY>("LDYLWTKZ_GY"), single<&CS_Record::MJYLGZYS>("MJYLGZYS"),
          single<&CS_Record::MJYLGZJG>("MJYLGZJG"), single<&CS_Record::YLYDDGYS>("YLYDDGYS"),
          single<&CS_Record::YLYGDDYS>("YLYGDDYS"), single<&CS_Record::SYJSDYCXHP>("SYJSDYCXHP"),
          single<&CS_Record::DYCXHHYS>("DYCXHHYS"), single<&CS_Record::DECXHP>("DECXHP")}},
        {"HZ_Time", kStages,
         {perRow<&CS_Record::HZ>("HZ"), perRow<&CS_Record::CJSJ>("CJSJ"), perRow<&CS_Record::PWJG>("PWJG")}},
        {"JXHKZ", kPressureStages,
         {perRow<&CS_Record::DYJH_JZ>("DYJH_JZ"), perRow<&CS_Record::DYJH_KZWC>("DYJH_KZWC"),
          perRow<&CS_Record::DYJH_WTKZ>("DYJH_WTKZ"), perRow<&CS_Record::DYXH_JZ>("DYXH_JZ"),
          perRow<&CS_Record::DYXH_KZWC>("DYXH_KZWC"), perRow<&CS_Record::DYXH_WTKZ>("DYXH_WTKZ"),
          perRow<&CS_Record::GYJH_JZ>("GYJH_JZ"), perRow<&CS_Record::GYJH_KZWC>("GYJH_KZWC"),
          perRow<&CS_Record::GYJH_WTKZ>("GYJH_WTKZ"), perRow<&CS_Record::GYXH_JZ>("GYXH_JZ"),
          perRow<&CS_Record::GYXH_KZWC>("GYXH_KZWC"), perRow<&CS_Record::GYXH_WTKZ>("GYXH_WTKZ")}},
        {"T90", kT90Rows, {perRow<&CS_Record::T90>("T90")}},
        {"TDTZ", kChannels,
         {perRow<&CS_Record::TDZT>("TDZT"), perRow<&CS_Record::WLFP>("WLFP"), perRow<&CS_Record::WYCGQLC>("WYCGQLC"),
          perRow<&CS_Record::CZSP>("CZSP")}},
        {"TYCS", 1,
         {single<&CS_Record::HDMJ>("HDMJ"), single<&CS_Record::JHHJSPDFF>("JHHJSPDFF"),
          single<&CS_Record::HTJSZDPBSYBXZ>("HTJSZDPBSYBXZ"), single<&CS_Record::GJWDBZ>("GJWDBZ"),
          single<&CS_Record::HTWDBZ>("HTWDBZ"), single<&CS_Record::GYQHYL>("GYQHYL"),
          single<&CS_Record::GJYXS>("GJYXS", false), single<&CS_Record::GJYXH>("GJYXH", false),
          single<&CS_Record::LDYLTZ>("LDYLTZ"), single<&CS_Record::GYLDFJYL>("GYLDFJYL"),
          element<&CS_Record::LDYL, 0>("LDYL1"), element<&CS_Record::LDYL, 1>("LDYL2"),
          element<&CS_Record::LDYL, 2>("LDYL3"), single<&CS_Record::QYDCZ>("QYDCZ"), single<&CS_Record::PQYDBZ>("PQYDBZ"),
          single<&CS_Record::GZCS>("GZCS")}},
    };
    return kTables;
}

// Kept out of the table list because its values go to T90_FixedTime and not to the record.
const char* const kFixedTimeTable = "T90FixedTime";

// The last branch stands for double, the one type of AnyField not tested before it. A type added
// to AnyField needs its own branch here, or its column would be declared DOUBLE.
template <typename T>
constexpr const char* sqlTypeOf()
{
    if constexpr (std::is_same_v<T, QString>)
        return "TEXT";
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return "TINYINT";
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return "INTEGER";
    else if constexpr (std::is_same_v<T, float>)
        return "FLOAT";
    else
        return "DOUBLE";
}

const char* sqlType(const AnyField& field)
{
    // The visit turns the stored alternative back into its C++ type, so the declared column type
    // follows the member's type.
    return std::visit([](const auto& f) { return sqlTypeOf<typename std::remove_cvref_t<decltype(f)>::Value>(); }, field);
}

QString cleanedText(const QString& text)
{
    QString s = text;
    // Line breaks go first, because removing them can expose spaces at the ends: "A " followed by
    // a line break ends up as "A". Breaks inside the text are dropped without a space in their
    // place, while inner spaces and tabs stay.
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

void bindValue(Statement& st, int index, const ColumnDef& c, const CS_Record& record, int row, bool clean)
{
    // index is the number of the SQL parameter, counted from 1. Numbers are widened to double or
    // 64-bit integer, so nothing is lost in binding; clean affects texts alone.
    std::visit(
        [&](const auto& field) {
            using T = typename std::remove_cvref_t<decltype(field)>::Value;
            const T& value = field.atConst(record, row);
            if constexpr (std::is_same_v<T, QString>)
                st.bind(index, clean ? cleanedText(value) : value);
            else if constexpr (std::is_floating_point_v<T>)
                st.bind(index, double{value});
            else
                st.bind(index, std::int64_t{value});
        },
        c.field);
}

// A column's integer value within [min, max] after rounding halves to even.
std::optional<std::int64_t> integerValue(const Statement& st, int column, std::int64_t min, std::int64_t max)
{
    if (!st.isNumber(column))
        return std::nullopt;
    const double real = st.real(column);
    // A whole number is fetched again as an integer and checked against the limits. The bound of
    // 9.0e15 lies below 2^53, up to which a double holds every whole number exactly. Other values
    // are rounded: 2.5 gives 2 and 3.5 gives 4.
    if (std::trunc(real) == real && std::fabs(real) < 9.0e15) {
        const std::int64_t v = st.integer(column);
        if (v < min || v > max)
            return std::nullopt;
        return v;
    }
    return platform::roundToInt(real, min, max);
}

// A number column's value as T, when it fits T's field.
template <typename T>
std::optional<T> numberValue(const Statement& st, int column)
{
    if constexpr (std::is_integral_v<T>) {
        // The limits come from the field's type, so 256 or -1 for an 8-bit field is refused
        // instead of wrapping.
        const auto v = integerValue(st, column, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
        if (!v)
            return std::nullopt;
        return static_cast<T>(*v);
    } else {
        const double v = st.real(column);
        // A double beyond FLT_MAX, such as 1e39, does not fit a float and is refused before the
        // cast. NaN and infinity are refused for both floating types.
        if (!std::isfinite(v) || (std::is_same_v<T, float> && std::fabs(v) > FLT_MAX))
            return std::nullopt;
        return static_cast<T>(v);
    }
}

// Reads column `column` of the current row into the field. Null texts read as "".
bool readValue(const Statement& st, int column, const ColumnDef& c, CS_Record& record, int row)
{
    return std::visit(
        [&](const auto& field) {
            using T = typename std::remove_cvref_t<decltype(field)>::Value;
            // The target is assigned only once a valid value is at hand; after a failure it keeps
            // what it had.
            T& target = field.at(record, row);
            if constexpr (std::is_same_v<T, QString>) {
                target = st.isNull(column) ? QString() : st.text(column);
                return true;
            } else {
                // A null is accepted for texts but not for numbers, where 0 could pass for a real
                // setting. readTable turns the false into a message naming the row and column.
                if (st.isNull(column) || !st.isNumber(column))
                    return false;
                const std::optional<T> v = numberValue<T>(st, column);
                if (!v)
                    return false;
                target = *v;
                return true;
            }
        },
        c.field);
}

QString tooFewRows(const Database& db, const char* table, int found, int needed)
{
    // found is the number of rows that were there and needed the number the record requires.
    return QStringLiteral("%1：表%2只有%3行，应有%4行")
        .arg(QDir::toNativeSeparators(db.path()), QLatin1String(table))
        .arg(found)
        .arg(needed);
}

QString badValue(const Database& db, const char* table, int row, const char* column, bool isNull)
{
    // row is counted from 1. isNull decides whether the message speaks of an empty value or of one
    // outside the field's range.
    return QStringLiteral("%1：表%2第%3行的%4列%5")
        .arg(QDir::toNativeSeparators(db.path()), QLatin1String(table))
        .arg(row)
        .arg(QLatin1String(column), isNull ? QStringLiteral("是空值") : QStringLiteral("不是该字段范围内的数值"));
}

bool readTable(Database& db, const TableDef& table, CS_Record& record, QString& error)
{
    // Columns that are not loaded are left out of the SELECT, so positions in the result differ
    // from those in the column list.
    QStringList names;
    for (const ColumnDef& c : table.columns)
        if (c.loaded)
            names << QLatin1String(c.name);
    // Rows are matched by their order, not by their ID: the row with the lowest ID goes to element
    // 0 even if that ID is not 1.
    Statement st(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY ID LIMIT ?1")
                         .arg(names.join(QStringLiteral(", ")), QLatin1String(table.name)));
    if (!st.prepared()) {
        error = st.error();
        return false;
    }
    st.bind(1, std::int64_t{table.rows});
    // Exactly table.rows rows are fetched. Done before that means the table is too short, and i is
    // then the number of rows found. A failure leaves the record partly filled, which is why
    // readParamDb passes a copy.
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
        // Counts selected columns only and must advance in step with the SELECT. In TYCS, LDYLTZ
        // has index 8 in the list but position 6 in the result, after the two columns that are not
        // loaded.
        int column = 0;
        for (const ColumnDef& c : table.columns) {
            if (!c.loaded)
                continue;
            if (!readValue(st, column, c, record, i)) {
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
        // The limits are those of the 16-bit elements of T90_FixedTime. A null is sorted out
        // first, so that it gets its own wording below.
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
    // The IDs are collected first because they need not run from 1 without gaps. Element i of the
    // record goes to the row with the i-th lowest ID, the same order in which readTable reads.
    std::vector<std::int64_t> ids;
    {
        // The inner scope ends this statement before the UPDATE on the same table is prepared.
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
    // Checked before the first update, so a table that is too short is refused without changing
    // any of its rows.
    if (static_cast<int>(ids.size()) < table.rows) {
        error = tooFewRows(db, table.name, static_cast<int>(ids.size()), table.rows);
        return false;
    }

    const std::vector<ColumnDef>& columns = table.columns;
    QStringList sets;
    // Every column is stored, including those that are never read back.
    for (std::size_t c = 0; c < columns.size(); ++c)
        sets << QStringLiteral("%1 = ?%2").arg(QLatin1String(columns[c].name)).arg(c + 1);
    // The ID takes the number after the last column: BH has three columns, bound as ?1..?3, and
    // its ID is ?4.
    const int idIndex = static_cast<int>(columns.size()) + 1;
    Statement st(db, QStringLiteral("UPDATE %1 SET %2 WHERE ID = ?%3")
                         .arg(QLatin1String(table.name), sets.join(QStringLiteral(", ")))
                         .arg(idIndex));
    if (!st.prepared()) {
        error = st.error();
        return false;
    }
    for (int i = 0; i < table.rows; ++i) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            bindValue(st, static_cast<int>(c) + 1, columns[c], record, i, table.cleanTexts);
        st.bind(idIndex, ids[i]);
        if (st.step() != Statement::Step::Done) {
            error = st.error();
            return false;
        }
        // An UPDATE that matches no row still finishes without an error, so the count of changed
        // rows is what shows that the row was stored.
        if (db.changes() != 1) {
            error = QStringLiteral("%1：表%2第%3行没有存上")
                        .arg(QDir::toNativeSeparators(db.path()), QLatin1String(table.name))
                        .arg(i + 1);
            return false;
        }
        // Makes the prepared statement ready for the next row's values.
        st.reset();
    }
    return true;
}

bool openUnitDb(Database& db, std::uint8_t unitIndex, QString& error)
{
    // Checked before a path is built. The message counts units from 1, so index 2 is reported as
    // unit 3.
    if (unitIndex > 1) {
        error = QStringLiteral("没有第%1台采控器的参数数据库").arg(unitIndex + 1);
        return false;
    }
    return OpenJetDatabase(db, paramDbPath(unitIndex), error);
}

} // namespace

QString paramDbPath(int unitIndex)
{
    // Unit index 0 gives ini/GJ1.ini and index 1 gives ini/GJ2.ini. The files are databases in
    // spite of their extension.
    return platform::programPath(QStringLiteral("ini/GJ%1.ini").arg(unitIndex + 1));
}

bool createParamDbSchema(Database& db, QString& error)
{
    // Creates empty tables; the rows come from insertParamDbRows. No transaction is opened here,
    // so after a failure the caller may be left with the tables created so far.
    for (const TableDef& table : tables()) {
        QStringList columns{QStringLiteral("ID INTEGER PRIMARY KEY")};
        for (const ColumnDef& c : table.columns)
            columns << QStringLiteral("%1 %2").arg(QLatin1String(c.name), QLatin1String(sqlType(c.field)));
        // The bytes are held in a named variable so that the pointer passed to exec stays valid
        // during the call.
        const QByteArray sql =
            QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(table.name), columns.join(QStringLiteral(", "))).toUtf8();
        if (!db.exec(sql.constData(), error))
            return false;
    }
    return db.exec("CREATE TABLE T90FixedTime (id INTEGER PRIMARY KEY, value SMALLINT)", error);
}

bool insertParamDbRows(Database& db, const CS_Record& record, const T90_FixedTime& fixedTimes, QString& error)
{
    // Spans every table and the fixed times. Each failure returns before the commit, so a partly
    // filled set of tables is not committed.
    Transaction transaction(db);
    if (!transaction.begin(error))
        return false;
    for (const TableDef& table : tables()) {
        const std::vector<ColumnDef>& columns = table.columns;
        QStringList names{QStringLiteral("ID")};
        QStringList marks{QStringLiteral("?1")};
        for (std::size_t c = 0; c < columns.size(); ++c) {
            names << QLatin1String(columns[c].name);
            // ?1 is the ID, so the first column, c = 0, is bound as ?2. The binding loop below has
            // to use the same shift.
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
            // IDs run from 1 in element order, which is the order that reading and updating rely
            // on.
            st.bind(1, std::int64_t{i + 1});
            for (std::size_t c = 0; c < columns.size(); ++c)
                bindValue(st, static_cast<int>(c) + 2, columns[c], record, i, table.cleanTexts);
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
    // Starts from the caller's record, so members that no column maps to keep their values. The
    // caller's record and times are assigned after the last table has been read, so on failure
    // both are unchanged.
    CS_Record fresh = record;
    T90_FixedTime freshTimes{};
    if (!readFixedTimes(db, freshTimes, error))
        return false;
    for (const TableDef& table : tables())
        if (!readTable(db, table, fresh, error))
            return false;
    // Model and pressure class describe the connected unit, so they come from its identity and
    // replace whatever the copy held. The columns of the same name in TYCS play no part in
    // reading.
    fresh.GJYXS = identity.beamIndex;
    fresh.GJYXH = identity.pressureClass;
    record = std::move(fresh);
    fixedTimes = freshTimes;
    return true;
}

bool writeParamDb(Database& db, const CS_Record& record, QString& error)
{
    // All tables are committed together, so a failure in a later table does not commit the earlier
    // ones on their own. The fixed t90 times are not stored here.
    Transaction transaction(db);
    if (!transaction.begin(error))
        return false;
    for (const TableDef& table : tables())
        if (!writeTable(db, table, record, error))
            return false;
    return transaction.commit(error);
}

bool Read_Parameter(std::uint8_t Tai_Index, const UnitIdentities& units, CS_Record& record,
                    T90_FixedTime& fixedTimes, QString& error)
{
    Database db;
    // Must come before unitIdentity() is called, because it refuses an index above 1. The database
    // is opened for this call alone and belongs to the local db.
    if (!openUnitDb(db, Tai_Index, error))
        return false;
    return readParamDb(db, units.unitIdentity(Tai_Index), record, fixedTimes, error);
}

bool Write_Parameter(std::uint8_t Tai_Index, const CS_Record& record, QString& error)
{
    Database db;
    // On failure error already holds the reason, either a wrong unit index or what opening the
    // file reported, and nothing has been stored.
    if (!openUnitDb(db, Tai_Index, error))
        return false;
    return writeParamDb(db, record, error);
}

} // namespace params

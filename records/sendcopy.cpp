#include "records/sendcopy.h"

#include "params/database.h"
#include "params/sendfiles.h"
#include "platform/installation.h"
#include "platform/vbnum.h"

#include <algorithm>
#include <cmath>

namespace records {

using params::Statement;

namespace {

// A byte column: -1 when it is null or not a number in 0..255 (a channel whose state
// cannot be read fails the decoding at that channel).
int byteColumn(const Statement& st, int column)
{
    if (st.isNull(column) || !st.isNumber(column))
        return -1;
    const double v = st.real(column);
    return (v >= 0 && v <= 255 && v == static_cast<int>(v)) ? static_cast<int>(v) : -1;
}

enum class RowStep { Next, Done, Fail };

// Runs a query and hands each row (from 0) to `row` until it says Done or Fail or the
// rows end. False with *error set when the query fails or `row` says Fail (it sets
// *error itself then).
template <typename RowFn>
bool eachRow(params::Database& db, const QString& sql, QString* error, RowFn row)
{
    Statement st(db, sql);
    for (int index = 0;; ++index) {
        const Statement::Step s = st.prepared() ? st.step() : Statement::Step::Error;
        if (s == Statement::Step::Error) {
            *error = st.error();
            return false;
        }
        if (s == Statement::Step::Done)
            return true;
        switch (row(st, index)) {
        case RowStep::Next:
            break;
        case RowStep::Done:
            return true;
        case RowStep::Fail:
            return false;
        }
    }
}

} // namespace

bool Get_HZ_Time_BH(std::int16_t TaiNO, LiveSnapshot& snapshot, QString* error)
{
    const QString path = params::sendGJPath(static_cast<std::uint8_t>(TaiNO - 1));
    params::Database db;
    if (!params::OpenJetDatabase(db, path, *error))
        return false;
    auto tooMany = [&](const char* table, int rows) {
        *error = QStringLiteral("%1：%2表多于%3行").arg(path, QLatin1String(table), QString::number(rows));
        return RowStep::Fail;
    };
    auto notNumber = [&](const char* table, int row, const char* column) {
        *error = QStringLiteral("%1：%2表第%3行的%4不是可读的数")
                     .arg(path, QLatin1String(table), QString::number(row + 1), QLatin1String(column));
        return RowStep::Fail;
    };
    auto number = [](const Statement& st, int column) {
        return st.isNumber(column) ? std::optional<double>(st.real(column)) : std::nullopt;
    };

    bool ok = eachRow(db, QStringLiteral("SELECT HZ, CJSJ, PWJG FROM HZ_Time ORDER BY ID"), error,
                      [&](const Statement& st, int i) {
                          if (i >= kLiveStages)
                              return tooMany("HZ_Time", kLiveStages);
                          const auto hz = number(st, 0);
                          if (!hz)
                              return notNumber("HZ_Time", i, "HZ");
                          snapshot.HZ[static_cast<std::size_t>(i)] = static_cast<float>(*hz);
                          if (*hz == 0)
                              return RowStep::Done;
                          const auto cjsj = number(st, 1);
                          const auto seconds = cjsj ? platform::toI32(*cjsj * 60) : std::nullopt;
                          if (!seconds)
                              return notNumber("HZ_Time", i, "CJSJ");
                          const auto pwjg = number(st, 2);
                          if (!pwjg || !std::isfinite(*pwjg))
                              return notNumber("HZ_Time", i, "PWJG");
                          snapshot.Time[static_cast<std::size_t>(i)] = *seconds;
                          snapshot.PWJG[static_cast<std::size_t>(i)] = *pwjg;
                          return RowStep::Next;
                      });
    if (!ok)
        return false;

    std::copy(kBuiltInT90Times.begin(), kBuiltInT90Times.end(), snapshot.T90.begin());
    snapshot.T90_Count = 0;
    int t90Rows = 0;
    ok = eachRow(db, QStringLiteral("SELECT T90 FROM T90 ORDER BY ID"), error, [&](const Statement& st, int j) {
        if (j >= kLiveT90Readings - kBuiltInT90Readings)
            return tooMany("T90", kLiveT90Readings - kBuiltInT90Readings);
        const auto minutes = number(st, 0);
        const auto seconds = minutes ? platform::toI32(*minutes * 60) : std::nullopt;
        if (!seconds)
            return notNumber("T90", j, "T90");
        snapshot.T90[static_cast<std::size_t>(kBuiltInT90Readings + j)] = *seconds;
        if (*seconds == 0)
            return RowStep::Done;
        ++t90Rows;
        return RowStep::Next;
    });
    if (!ok)
        return false;
    snapshot.T90_Count = kBuiltInT90Readings + t90Rows;

    ok = eachRow(db, QStringLiteral("SELECT GCMC, GCBH, TYBH FROM BH ORDER BY ID"), error,
                 [&](const Statement& st, int k) {
                     if (k >= kLiveChannels)
                         return tooMany("BH", kLiveChannels);
                     const auto c = static_cast<std::size_t>(k);
                     snapshot.GCMC[c] = st.text(0);
                     snapshot.GCBH[c] = st.text(1);
                     snapshot.tybh[c] = st.text(2);
                     return RowStep::Next;
                 });
    if (!ok)
        return false;

    return eachRow(db, QStringLiteral("SELECT TDZT FROM TDTZ ORDER BY ID"), error, [&](const Statement& st, int k) {
        if (k >= kLiveChannels)
            return tooMany("TDTZ", kLiveChannels);
        const auto value = number(st, 0);
        const auto state = value ? platform::toU8(*value) : std::nullopt;
        if (!state)
            return notNumber("TDTZ", k, "TDZT");
        snapshot.TDTZ[static_cast<std::size_t>(k)] = *state;
        return RowStep::Next;
    });
}

std::optional<SendCopy> SendCopyFile::read(int unit, QString* error)
{
    const QString path = platform::programPath(QStringLiteral("ini/SendGJ%1.ini").arg(unit + 1));
    params::Database db;
    if (!params::OpenJetDatabase(db, path, *error))
        return std::nullopt;

    SendCopy copy;
    {
        Statement st(db, QStringLiteral("SELECT GCMC, GCBH, TYBH FROM BH ORDER BY ID"));
        for (Statement::Step s = st.prepared() ? st.step() : Statement::Step::Error;; s = st.step()) {
            if (s == Statement::Step::Error) {
                *error = st.error();
                return std::nullopt;
            }
            if (s == Statement::Step::Done)
                break;
            copy.channels.push_back({st.text(0), st.text(1), st.text(2), 0, 0, QString()});
        }
    }
    {
        Statement st(db, QStringLiteral("SELECT TDZT, CZSP FROM TDTZ ORDER BY ID"));
        std::size_t row = 0;
        for (Statement::Step s = st.prepared() ? st.step() : Statement::Step::Error;; s = st.step()) {
            if (s == Statement::Step::Error) {
                *error = st.error();
                return std::nullopt;
            }
            if (s == Statement::Step::Done)
                break;
            if (row < copy.channels.size()) {
                copy.channels[row].TDZT = byteColumn(st, 0);
                copy.channels[row].storedTDZT = st.text(0);
                copy.channels[row].CZSP = st.isNull(1) ? 0 : static_cast<int>(st.integer(1));
            }
            ++row;
        }
        // Channels beyond the rows of either table are unknown: the decoding stops there.
        copy.channels.resize(std::min(copy.channels.size(), row));
    }
    {
        Statement st(db, QStringLiteral("SELECT HDMJ FROM TYCS ORDER BY ID LIMIT 1"));
        const Statement::Step s = st.prepared() ? st.step() : Statement::Step::Error;
        if (s != Statement::Step::Row) {
            *error = s == Statement::Step::Error ? st.error()
                                                 : QStringLiteral("%1：TYCS表没有数据").arg(path);
            return std::nullopt;
        }
        copy.HDMJ = byteColumn(st, 0);
        if (copy.HDMJ < 0) {
            *error = QStringLiteral("%1：TYCS表的HDMJ不是0到255的数").arg(path);
            return std::nullopt;
        }
    }
    return copy;
}

} // namespace records

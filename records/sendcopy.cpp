/*
 * Reads back a unit's stored send parameters from its database, for two uses with different
 * strictness. Get_HZ_Time_BH fills the fixed arrays of a live snapshot and gives up at the first
 * row that does not fit or is not a number. SendCopyFile::read builds a list of channels for the
 * save and keeps an unreadable channel state as -1. Both get their channels through
 * readSendCopyChannels, which delivers the name rows before the state rows, and eachRow runs the
 * queries that walk a table. Callers must pass a non-null error pointer.
 */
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

// A column's number; none for no value or a value that is not a number.
std::optional<double> numberOf(const Statement& st, int column)
{
    return st.isNumber(column) ? std::optional<double>(st.real(column)) : std::nullopt;
}

// A byte for the save: -1 when there is no number or it is not a whole number in
// 0..255 (a channel whose state cannot be read fails the decoding at that channel).
int byteValue(std::optional<double> v)
{
    // The range is tested before the cast, because converting an out-of-range double to int is
    // undefined. 3.0 gives 3, while 1.5, 256 and NaN give -1.
    return (v && *v >= 0 && *v <= 255 && *v == static_cast<int>(*v)) ? static_cast<int>(*v) : -1;
}

// What a row callback tells eachRow: go on, stop early with success, or stop with the error it has
// already set.
enum class RowStep { Next, Done, Fail };

// Runs a query and hands each row (from 0) to `row` until it says Done or Fail or the
// rows end. False with *error set when the query fails or `row` says Fail (it sets
// *error itself then).
template <typename RowFn>
bool eachRow(params::Database& db, const QString& sql, QString* error, RowFn row)
{
    Statement st(db, sql);
    for (int index = 0;; ++index) {
        // A statement that could not be prepared is never stepped; it takes the same error path as
        // a failed step.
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

// Names and states are paired by row position in ID order, not by comparing ID values, so both
// callbacks count rows from 0. A callback that returns false ends the whole read and must have set
// the error text itself. No state row is delivered unless all name rows were accepted.
bool readSendCopyChannels(params::Database& db, bool withSide, QString* error,
                          const std::function<bool(int row, const SendCopyNames&)>& names,
                          const std::function<bool(int row, const SendCopyState&)>& state)
{
    const bool namesRead =
        eachRow(db, QStringLiteral("SELECT GCMC, GCBH, TYBH FROM BH ORDER BY ID"), error, [&](const Statement& st, int row) {
            return names(row, {st.text(0), st.text(1), st.text(2)}) ? RowStep::Next : RowStep::Fail;
        });
    if (!namesRead)
        return false;
    const QString sql = withSide ? QStringLiteral("SELECT TDZT, CZSP FROM TDTZ ORDER BY ID")
                                 : QStringLiteral("SELECT TDZT FROM TDTZ ORDER BY ID");
    return eachRow(db, sql, error, [&](const Statement& st, int row) {
        SendCopyState read;
        read.TDZT = numberOf(st, 0);
        read.stored = st.text(0);
        // The text is kept beside the number so that a state which is not a number can still be
        // shown as it was stored.
        if (withSide && !st.isNull(1))
            read.CZSP = st.integer(1);
        return state(row, read) ? RowStep::Next : RowStep::Fail;
    });
}

// Fills the snapshot in the order stages, t90 times, channel names, channel states. It writes
// straight into the caller's object: after a failure the parts already read remain, and entries
// past the rows read keep the values they had before the call.
bool Get_HZ_Time_BH(std::int16_t TaiNO, LiveSnapshot& snapshot, QString* error)
{
    // TaiNO counts from 1, the path function from 0.
    const QString path = params::sendGJPath(static_cast<std::uint8_t>(TaiNO - 1));
    params::Database db;
    if (!params::OpenJetDatabase(db, path, *error))
        return false;
    // Both helpers set the error text and return Fail, so a stage or t90 row can return them
    // directly; the channel callbacks below ignore that result and return false instead.
    auto tooMany = [&](const char* table, int rows) {
        *error = QStringLiteral("%1：%2表多于%3行").arg(path, QLatin1String(table), QString::number(rows));
        return RowStep::Fail;
    };
    auto notNumber = [&](const char* table, int row, const char* column) {
        *error = QStringLiteral("%1：%2表第%3行的%4不是可读的数")
                     .arg(path, QLatin1String(table), QString::number(row + 1), QLatin1String(column));
        return RowStep::Fail;
    };

    bool ok = eachRow(db, QStringLiteral("SELECT HZ, CJSJ, PWJG FROM HZ_Time ORDER BY ID"), error,
                      [&](const Statement& st, int i) {
                          if (i >= kLiveStages)
                              return tooMany("HZ_Time", kLiveStages);
                          const auto hz = numberOf(st, 0);
                          if (!hz)
                              return notNumber("HZ_Time", i, "HZ");
                          // The load is stored before the zero test, so the closing 0 reaches the
                          // snapshot as an end mark. Time and PWJG of that row are neither read
                          // nor written.
                          snapshot.HZ[static_cast<std::size_t>(i)] = static_cast<float>(*hz);
                          if (*hz == 0)
                              return RowStep::Done;
                          const auto cjsj = numberOf(st, 1);
                          // Times 60 gives seconds: a CJSJ of 1.5 is stored as 90. A value with no
                          // 32-bit result is reported like one that is not a number.
                          const auto seconds = cjsj ? platform::toI32(*cjsj * 60) : std::nullopt;
                          if (!seconds)
                              return notNumber("HZ_Time", i, "CJSJ");
                          const auto pwjg = numberOf(st, 2);
                          // PWJG is stored as a double without an integer conversion, so infinity
                          // and NaN have to be refused here.
                          if (!pwjg || !std::isfinite(*pwjg))
                              return notNumber("HZ_Time", i, "PWJG");
                          snapshot.Time[static_cast<std::size_t>(i)] = *seconds;
                          snapshot.PWJG[static_cast<std::size_t>(i)] = *pwjg;
                          return RowStep::Next;
                      });
    if (!ok)
        return false;

    std::copy(kBuiltInT90Times.begin(), kBuiltInT90Times.end(), snapshot.T90.begin());
    // The count stays 0 until the whole table has been read, so a failure in between leaves no t90
    // readings counted.
    snapshot.T90_Count = 0;
    int t90Rows = 0;
    ok = eachRow(db, QStringLiteral("SELECT T90 FROM T90 ORDER BY ID"), error, [&](const Statement& st, int j) {
        // The built-in times take the front of the array, which leaves only the remaining places
        // for table rows.
        if (j >= kLiveT90Readings - kBuiltInT90Readings)
            return tooMany("T90", kLiveT90Readings - kBuiltInT90Readings);
        const auto minutes = numberOf(st, 0);
        const auto seconds = minutes ? platform::toI32(*minutes * 60) : std::nullopt;
        if (!seconds)
            return notNumber("T90", j, "T90");
        snapshot.T90[static_cast<std::size_t>(kBuiltInT90Readings + j)] = *seconds;
        // A zero ends the list and is stored but not counted: rows 1, 2, 0 add two readings to the
        // built-in ones. The test uses the converted seconds.
        if (*seconds == 0)
            return RowStep::Done;
        ++t90Rows;
        return RowStep::Next;
    });
    if (!ok)
        return false;
    snapshot.T90_Count = kBuiltInT90Readings + t90Rows;

    // The live view stops at the first row it cannot take.
    return readSendCopyChannels(
        db, false, error,
        [&](int k, const SendCopyNames& names) {
            if (k >= kLiveChannels) {
                tooMany("BH", kLiveChannels);
                return false;
            }
            const auto c = static_cast<std::size_t>(k);
            snapshot.GCMC[c] = names.GCMC;
            snapshot.GCBH[c] = names.GCBH;
            snapshot.tybh[c] = names.TYBH;
            return true;
        },
        [&](int k, const SendCopyState& read) {
            if (k >= kLiveChannels) {
                tooMany("TDTZ", kLiveChannels);
                return false;
            }
            // Unlike the save, the live view refuses the whole snapshot when one state does not
            // fit a byte.
            const auto state = read.TDZT ? platform::toU8(*read.TDZT) : std::nullopt;
            if (!state) {
                notNumber("TDTZ", k, "TDZT");
                return false;
            }
            snapshot.TDTZ[static_cast<std::size_t>(k)] = *state;
            return true;
        });
}

// Returns the channels and HDMJ for the save, or nothing with the error set. `unit` counts from 0,
// so unit 0 reads SendGJ1.ini.
std::optional<SendCopy> SendCopyFile::read(int unit, QString* error)
{
    const QString path = platform::programPath(QStringLiteral("ini/SendGJ%1.ini").arg(unit + 1));
    params::Database db;
    if (!params::OpenJetDatabase(db, path, *error))
        return std::nullopt;

    SendCopy copy;
    // The save takes every row; a state that cannot be read fails the decoding at its
    // channel, and channels beyond the rows of either table are unknown: it stops there.
    std::size_t states = 0;
    const bool read = readSendCopyChannels(
        db, true, error,
        [&](int, const SendCopyNames& names) {
            // State and side start at 0 as placeholders; the state rows overwrite them, and
            // channels that get no state row are cut off below.
            copy.channels.push_back({names.GCMC, names.GCBH, names.TYBH, 0, 0, QString()});
            return true;
        },
        [&](int row, const SendCopyState& state) {
            // State rows beyond the names have no channel to go to, but they are still counted.
            if (static_cast<std::size_t>(row) < copy.channels.size()) {
                ChannelParams& channel = copy.channels[static_cast<std::size_t>(row)];
                // -1 marks a state that is not a whole number in 0..255. It does not fail this
                // read, so the channels before it stay usable.
                channel.TDZT = byteValue(state.TDZT);
                channel.storedTDZT = state.stored;
                channel.CZSP = state.CZSP ? static_cast<int>(*state.CZSP) : 0;
            }
            ++states;
            return true;
        });
    if (!read)
        return std::nullopt;
    // Keeps only channels present in both tables: 5 names with 3 states leave 3 channels, and so
    // do 3 names with 5 states.
    copy.channels.resize(std::min(copy.channels.size(), states));
    {
        Statement st(db, QStringLiteral("SELECT HDMJ FROM TYCS ORDER BY ID LIMIT 1"));
        const Statement::Step s = st.prepared() ? st.step() : Statement::Step::Error;
        // An empty table is an error too, because HDMJ has no default; it gets its own text since
        // the statement itself did not fail.
        if (s != Statement::Step::Row) {
            *error = s == Statement::Step::Error ? st.error()
                                                 : QStringLiteral("%1：TYCS表没有数据").arg(path);
            return std::nullopt;
        }
        copy.HDMJ = byteValue(numberOf(st, 0));
        // HDMJ belongs to the whole copy and not to one channel, so an unusable value fails the
        // read instead of being passed on as -1.
        if (copy.HDMJ < 0) {
            *error = QStringLiteral("%1：TYCS表的HDMJ不是0到255的数").arg(path);
            return std::nullopt;
        }
    }
    return copy;
}

} // namespace records

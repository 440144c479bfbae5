#include "records/sendcopy.h"

#include "params/database.h"
#include "platform/installation.h"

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

} // namespace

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
            copy.channels.push_back({st.text(0), st.text(1), st.text(2), 0, 0});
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

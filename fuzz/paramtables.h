#pragma once
// A unit's parameter database as kavrel-setup makes it, and changes to its cells taken
// from a fuzz input: any value of any type in any column, rows removed, tables dropped.
// Table and column names come from the database's own schema, never from the input.
#include "fuzz/fuzzinput.h"
#include "params/database.h"
#include "params/installsetup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace fuzzinput {

// An installation in a temporary program folder (KAVREL_HOME points there).
struct Installation {
    QTemporaryDir home;
    QString folder;

    Installation()
    {
        folder = QDir(home.path()).absolutePath();
        qputenv("KAVREL_HOME", folder.toLocal8Bit());
        params::SetupRequest request;
        request.folder = folder;
        request.codeIterations = 1;
        params::SetupResult result;
        QString error;
        if (!params::makeInstallation(request, result, error))
            std::abort();
    }
    QString path(const QString& relative) const { return QDir(folder).filePath(relative); }
};

inline QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

struct Column {
    QString table;
    QString name;
};

inline std::vector<Column> columnsOf(params::Database& db)
{
    std::vector<QString> tables;
    {
        params::Statement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        while (st.step() == params::Statement::Step::Row)
            tables.push_back(st.text(0));
    }
    std::vector<Column> columns;
    for (const QString& table : tables) {
        params::Statement st(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
        while (st.step() == params::Statement::Step::Row)
            columns.push_back({table, st.text(1)});
    }
    if (columns.empty())
        std::abort();   // the harness would change nothing
    return columns;
}

// Applies up to 16 changes from the input; a change the engine refuses is passed over.
inline void changeCells(params::Database& db, const std::vector<Column>& columns, Reader& in)
{
    if (columns.empty())
        return;
    for (int n = 0; n < 16 && !in.empty(); ++n) {
        const Column& column = columns[in.u16() % columns.size()];
        const std::int64_t row = in.u8();
        const std::uint8_t kind = in.u8();
        QString sql;
        switch (kind % 8) {
        case 6:
            sql = QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted(column.table));
            break;
        case 7:
            sql = QStringLiteral("DROP TABLE %1").arg(quoted(column.table));
            break;
        default:
            sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(quoted(column.table), quoted(column.name));
        }
        params::Statement st(db, sql);
        if (!st.prepared())
            continue;
        if (kind % 8 == 6) {
            st.bind(1, row);
        } else if (kind % 8 < 6) {
            switch (kind % 8) {
            case 0: st.bindNull(1); break;
            case 1: st.bind(1, static_cast<std::int64_t>(static_cast<std::int8_t>(in.u8()))); break;
            case 2: st.bind(1, static_cast<std::int64_t>(in.u32()) | static_cast<std::int64_t>(in.u32()) << 32); break;
            case 3: {
                const std::uint64_t bits = static_cast<std::uint64_t>(in.u32()) | static_cast<std::uint64_t>(in.u32()) << 32;
                double value;
                std::memcpy(&value, &bits, sizeof value);
                st.bind(1, value);
                break;
            }
            case 4: st.bind(1, static_cast<double>(static_cast<std::int16_t>(in.u16())) / 4.0); break;
            default: {
                const platform::Bytes text = in.bytes(in.u8() % 64);
                st.bind(1, QString::fromUtf8(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size())));
            }
            }
            st.bind(2, row);
        }
        // A value the column refuses is one more input the reader must survive.
        (void)st.step();
    }
}

} // namespace fuzzinput

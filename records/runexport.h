#pragma once
// The interface export file of a run: "\数据接口\固结<GCBH><yyyyMMddHHmmss>.txt", lines
// ended by CR LF in code page 936, for other software to take over.
#include "params/database.h"
#include "records/recordbrowse.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace records {

// "固结" + number + time + ".txt". `saveTime` is the stored save time: a date gives its
// 14 digits yyyyMMddHHmmss, any other text its first 14 digits. A character a file name
// may not hold (/ \ : * ? " < > | and control characters) becomes "_".
QString interfaceFileName(const QString& GCBH, const QString& saveTime);

struct InterfaceFile {
    int runs = 0;      // run rows found; 0 writes nothing
    QString fileName;  // from the last run row found
    QByteArray bytes;  // the whole file
};

// The file of every run row of that name, number and save time, in GCID order. None
// with `error` set when a query failed.
std::optional<InterfaceFile> makeInterfaceFile(params::Database& db, const RunKey& run, QString& error);

// The stage features of a TZ ("T90&判稳", "常规", ...).
QString stageFeatures(std::optional<std::int32_t> TZ);

} // namespace records

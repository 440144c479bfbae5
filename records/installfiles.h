#pragma once
// What an installation holds for the test records: the empty record-database templates
// \GJData.Bak and \BXLData.Bak, and the unit-number file \ini\Tai.ini.
#include <QString>
#include <QStringList>
#include <array>

namespace records {

struct RecordInstallResult {
    QStringList made;
    QStringList kept;
};

// Writes the two templates (keyed with `password`) and ini/Tai.ini (one unit number a
// line, unit 1 first) into `folder`. An existing file is kept unless `overwrite`; every
// file is written whole beside its place and moved in, never deleted first. The
// templates are private (0600).
[[nodiscard]] bool makeRecordInstallation(const QString& folder, const QString& password,
                                          const std::array<int, 2>& unitNumbers, bool overwrite,
                                          RecordInstallResult& result, QString& error);

// Whether ini/Tai.ini of `folder` is there and holds other unit numbers than `unitNumbers`
// (a file that does not give both numbers holds others).
bool holdsOtherUnitNumbers(const QString& folder, const std::array<int, 2>& unitNumbers);

} // namespace records

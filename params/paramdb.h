#pragma once
// The parameter database of a unit (ini/GJ<n>.ini, n = unit index + 1): 13 tables, each
// with an integer primary key (ID; in T90FixedTime its own id). "The row at position p"
// of a table is the p-th row in the order of that key. The installation makes the file
// with its rows; nothing else adds or deletes rows or changes the schema.
#include "params/cs_record.h"
#include "params/database.h"

#include <cstdint>

namespace params {

// What the parameter database needs of the console: the unit's identified beam type
// (0 cantilever, 1 simply supported) and pressure class (0 low, 1 middle, 2 high),
// both 0 while the unit has not been identified since the program started.
struct UnitIdentity {
    std::uint8_t beamIndex = 0;
    std::uint8_t pressureClass = 0;
};

class UnitIdentities {
public:
    virtual ~UnitIdentities() = default;
    virtual UnitIdentity unitIdentity(int unitIndex) const = 0;
};

// Path of the parameter database of unit `unitIndex` (0 or 1) in the program folder.
QString paramDbPath(int unitIndex);

// The 13 tables, empty. For a new file (kavrel-setup and tests).
[[nodiscard]] bool createParamDbSchema(Database& db, QString& error);
// Inserts the rows of every table (ID / id 1..N) from a record and a fixed-time list.
[[nodiscard]] bool insertParamDbRows(Database& db, const CS_Record& record, const T90_FixedTime& fixedTimes,
                                     QString& error);

// Reads every table into `record` and `fixedTimes`. Texts that are null read as "",
// any other null, a number out of its field's range, a missing table or column and a
// table with too few rows fail the read. GJYXS and GJYXH come from `identity`, not
// from the table. The outputs are left as they were unless the whole read succeeds.
[[nodiscard]] bool readParamDb(Database& db, const UnitIdentity& identity, CS_Record& record,
                               T90_FixedTime& fixedTimes, QString& error);

// Stores the record into the rows of the twelve tables other than T90FixedTime, in one
// transaction: all or nothing. Texts of BH lose their carriage returns and line feeds
// and are trimmed of leading and trailing blanks; the record keeps them as they are.
[[nodiscard]] bool writeParamDb(Database& db, const CS_Record& record, QString& error);

// Loads the parameter database of unit Tai_Index into `record` and `fixedTimes`
// (replaced only when the whole load succeeded). Shows nothing; the error names the file.
[[nodiscard]] bool Read_Parameter(std::uint8_t Tai_Index, const UnitIdentities& units, CS_Record& record,
                                  T90_FixedTime& fixedTimes, QString& error);

// Stores `record` into the parameter database of unit Tai_Index. False when nothing
// was stored; the error names the file.
[[nodiscard]] bool Write_Parameter(std::uint8_t Tai_Index, const CS_Record& record, QString& error);

} // namespace params

// Fuzz target: the parameter database's table reader. A unit's database with any value
// in any cell, rows missing or tables gone is read whole or refused with a reason, and
// the record it was to fill is left as it was when refused.
#include "fuzz/paramtables.h"
#include "params/paramdb.h"

namespace {

struct Setup {
    fuzzinput::Installation installation;
    params::Database db;
    std::vector<fuzzinput::Column> columns;

    Setup()
    {
        QString error;
        if (!params::OpenJetDatabase(db, installation.path(QStringLiteral("ini/GJ1.ini")), error))
            std::abort();
        columns = fuzzinput::columnsOf(db);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Setup setup;
    fuzzinput::Reader in(data, size);
    params::UnitIdentity identity;
    identity.beamIndex = in.u8() % 2;
    identity.pressureClass = in.u8() % 3;
    QString error;
    // Every change is rolled back after the read: each input starts from the same file.
    if (!setup.db.exec("BEGIN", error))
        std::abort();
    fuzzinput::changeCells(setup.db, setup.columns, in);
    auto record = std::make_unique<params::CS_Record>();
    auto before = std::make_unique<params::CS_Record>();
    params::T90_FixedTime times{};
    if (!params::readParamDb(setup.db, identity, *record, times, error)) {
        if (error.isEmpty())
            __builtin_trap();
        if (!(*record == *before) || times != params::T90_FixedTime{})
            __builtin_trap();   // a refused read leaves the record as it was
    }
    if (!setup.db.exec("ROLLBACK", error))
        std::abort();
    return 0;
}

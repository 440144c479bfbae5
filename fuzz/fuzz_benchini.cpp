// Fuzz target: the bench description bench.ini. Any file is read or refused with a
// reason; a description that is read holds only values in their ranges.
#include "bench/benchset.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

// Aborts when the input file cannot be written, which is a fault of the surroundings, and traps
// when the reader breaks a rule.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One folder serves all runs; Truncate keeps bytes of a longer earlier input out of the file.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        std::abort();
    // Closing flushes the buffered bytes, so the reader, which opens the path itself, sees the
    // whole input.
    file.close();
    bench::BenchDescription description;
    QString error;
    if (!bench::readBenchDescription(path, &description, &error)) {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    // Negating the whole range check also catches a NaN, for which both comparisons are false.
    if (!(description.acceleration >= 1 && description.acceleration <= 100000) || description.units.empty()
        || description.units.size() > 8)
        __builtin_trap();
    for (const bench::UnitDescription& unit : description.units) {
        if (unit.chip < 0 || unit.chip > 127 || unit.identity.channels < 1 || unit.identity.channels > 64
            || unit.identity.pressureClass < 0 || unit.identity.pressureClass > 2 || unit.identity.beamType < 1
            || unit.identity.beamType > 2 || unit.identity.serial.size() != 6 || unit.dataLength == 0)
            __builtin_trap();
    }
    return 0;
}

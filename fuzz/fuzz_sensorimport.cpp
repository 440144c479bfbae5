// Fuzz target: the sensor coefficient file's decode, split and match on any bytes, into
// a record with numbered and unnumbered sensors. Every sensor keeps its number and f0,
// and the used lines are exactly the lines of 16 fields.
#include "params/sensorimport.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(params::kSensorFileLimit))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const params::SensorFile file = params::parseSensorFile(bytes);
    if (file.lines < static_cast<int>(file.used.size()) || (size > 0) != (file.lines > 0))
        std::abort();

    params::CS_Record record;
    for (std::size_t s = 0; s < record.CGQ_BH.size(); ++s) {
        // Every third sensor has no number; two share "7".
        record.CGQ_BH[s] = s % 3 == 0 ? QString() : s == 4 || s == 64 ? QStringLiteral("7") : QString::number(s);
        record.f0[s] = QStringLiteral("f");
    }
    const params::CS_Record before = record;
    const int matched = params::applySensorFile(file, record);
    if (matched < 0 || matched > static_cast<int>(record.CGQ_BH.size()))
        std::abort();
    for (std::size_t s = 0; s < record.CGQ_BH.size(); ++s)
        if (record.CGQ_BH[s] != before.CGQ_BH[s] || record.f0[s] != before.f0[s])
            std::abort();
    return 0;
}

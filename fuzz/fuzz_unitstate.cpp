// Fuzz target: a unit's kept state file. restore() takes a whole state or refuses it with
// a reason; a unit that took one runs, answers every read and keeps its state again
// without faults (no value in a state file can make the unit's arithmetic overflow).
#include "bench/unit.h"
#include "fuzz/fuzzinput.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

namespace {

// The input as a state file: as it is, or (to get past the checksum) as the fields of
// a state of the right unit, wrapped the way the unit wraps its own.
platform::Bytes stateFile(const bench::Unit& unit, fuzzinput::Reader& in)
{
    const std::uint8_t mode = in.u8();
    const platform::Bytes fields = in.rest();
    if ((mode & 1) == 0)
        return fields;
    const platform::Bytes kept = unit.save();
    QDataStream head(QByteArray(reinterpret_cast<const char*>(kept.data()), static_cast<qsizetype>(kept.size())));
    head.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    head >> magic >> version;
    const QByteArray payload(reinterpret_cast<const char*>(fields.data()), static_cast<qsizetype>(fields.size()));
    QByteArray whole;
    QDataStream out(&whole, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << magic << version << unit.identity().serial << payload
        << qChecksum(QByteArrayView(payload), Qt::ChecksumIso3309);
    return platform::Bytes(whole.begin(), whole.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzinput::Reader in(data, size);
    const std::uint8_t steps = in.u8();
    bench::Unit unit(bench::UnitIdentity{});
    QString why;
    if (!unit.restore(stateFile(unit, in), &why)) {
        if (why.isEmpty())
            __builtin_trap();   // a refusal always says why
        return 0;
    }
    // The unit runs on the restored state: its clock, every reply, a kept state.
    for (int step = 0; step <= (steps & 3); ++step) {
        unit.advance(step == 0 ? 1 : 3'600'000);
        for (std::uint8_t code = 1; code <= 62; ++code) {
            bench::UnitCommand read;
            read.transferClass = 7;
            read.code = code;
            read.param = {static_cast<std::uint8_t>(steps >> 2), 0, 1, 0};
            unit.read(read, 2000);
        }
    }
    const platform::Bytes again = unit.save();
    bench::Unit other(bench::UnitIdentity{});
    if (!other.restore(again, &why))
        __builtin_trap();   // a state the unit kept is always taken back
    return 0;
}

#pragma once
// Bench units for console tests: plugged at chosen chips, with the configuration records
// that name them, and the link stack stepped millisecond by millisecond.
#include "bench/benchset.h"
#include "bench/unit.h"
#include "platform/simulatedchiplibrary.h"
#include "platform/ticksource.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace testsupport {

struct BenchUnitAt {
    int unitNo;  // 1 or 2: the pz<n>.sys that names the unit
    int chip;
    bench::UnitIdentity identity;
};

inline void openBenchUnits(bench::BenchSet& set, const TempHome& home, const std::vector<BenchUnitAt>& units)
{
    bench::BenchDescription d;
    for (const BenchUnitAt& u : units) {
        bench::UnitDescription unit;
        unit.chip = u.chip;
        unit.identity = u.identity;
        d.units.push_back(unit);
    }
    QString error;
    EXPECT_TRUE(set.open(d, &error)) << error.toStdString();
    for (const BenchUnitAt& u : units)
        writeBytes(home.file(QStringLiteral("pz%1.sys").arg(u.unitNo)), bench::configRecord(u.unitNo, u.identity, "2024-01-01"));
}

inline void stepBench(platform::SimulatedChipLibrary& chips, platform::ManualTickerFactory& tickers, int ms)
{
    for (int i = 0; i < ms; ++i) {
        chips.waitIdle();
        tickers.advance(1);
    }
}

inline bench::UnitIdentity benchIdentity(const char* serial, int channels = 64, int pressureClass = 2, int beamType = 1)
{
    bench::UnitIdentity id;
    id.serial = QString::fromLatin1(serial);
    id.channels = channels;
    id.pressureClass = pressureClass;
    id.beamType = beamType;
    return id;
}

} // namespace testsupport

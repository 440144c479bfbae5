#pragma once
// The bench as a whole: the units described in the program folder, each plugged into a
// simulated chip library at its chip index behind a wire end, their clocks driven
// together, and their state kept in the program folder across restarts.
//
// The description is bench.ini in the program folder:
//   [Bench]
//   Acceleration=60          unit seconds per real second (1-100000)
//   [Unit1] ... [Unit8]      one section per unit, numbered from 1 without gaps
//   Chip=0                   chip index 0-127, one unit per index
//   Serial=240101            six decimal digits
//   Channels=64              1-64
//   PressureClass=2          0 low, 1 middle, 2 high
//   BeamType=1               1 cantilever, 2 simply supported
//   DataLength=62000         size of the data area in bytes (1-65535), optional
// Each unit's state is kept in bench/unit-<serial>.state in the program folder. One bench
// at a time runs these units (Kavrel's in-process bench or one kavrel-bench): the set holds
// the folder bench/ itself locked from before it reads bench.ini until its last save.
#include "bench/unit.h"
#include "bench/wireend.h"
#include "platform/simulatedchiplibrary.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class FolderLock;
}

namespace bench {

struct UnitDescription {
    int chip = 0;
    UnitIdentity identity;
    std::uint16_t dataLength = kDefaultDataLength;
};

struct BenchDescription {
    double acceleration = 60.0;
    std::vector<UnitDescription> units;
};

// Reads a bench description; false with the reason in `error` when the file is missing
// or any value is out of range.
bool readBenchDescription(const QString& path, BenchDescription* description, QString* error);

// Writes the bench description of the default two units (unit 1: 64 channels, high
// pressure class, beam type 1, chip 0; unit 2: 16 channels, low pressure class, beam
// type 2, chip 1) and their configuration records pz1.sys and pz2.sys into `folder`.
// An existing file is kept unless `overwrite`. False with the reason in `error` when a
// file cannot be written. The paths written go to `made`, those kept to `kept`.
bool writeDefaultInstallation(const QString& folder, bool overwrite, QString* error = nullptr,
                              QStringList* made = nullptr, QStringList* kept = nullptr);

// The 64-byte configuration record of a unit as the console reads it.
platform::Bytes configRecord(int unitNo, const UnitIdentity& identity, const QString& installDate);

class BenchSet {
public:
    // The units are plugged into `chips`, which must outlive the set.
    explicit BenchSet(platform::SimulatedChipLibrary& chips);
    // Keeps the units' state, then lets the units go to another bench (closeWithoutSaving).
    ~BenchSet();
    BenchSet(const BenchSet&) = delete;
    BenchSet& operator=(const BenchSet&) = delete;

    // Takes the units of the program folder for this set: bench/ (made when missing, in a
    // program folder that holds bench.ini) is locked itself, no file is made for it, and
    // the lock goes with the set or the process. False when another bench runs them, with
    // `error` naming it (program and process) and the way out; or, with the way out, when
    // the program folder or bench.ini is missing; or why bench/ cannot be made or locked.
    // Nothing is read or written then, and no folder made. open() takes it when it is not
    // held yet.
    bool lock(QString* error);

    // Reads bench.ini of the program folder, makes the units, restores each unit's kept
    // state and plugs it. A damaged state file is set aside under a name of its own
    // ("<name>.damaged", then "<name>.damaged-2", ...; never over an earlier one) and the
    // unit starts fresh; problems() says why and under which name the file was kept, or
    // why it could not be. False (and no unit) when the units are another bench's or the
    // description cannot be used.
    bool open(QString* error);
    // Same with a description at hand (no bench.ini needed where the units were not taken
    // yet); state files still live in the program folder.
    bool open(const BenchDescription& description, QString* error);

    // Runs every unit's clock by `unitMs`.
    void advance(std::int64_t unitMs);
    // Runs the clocks by `wallMs` of real time times the acceleration, and keeps the
    // state every 10 s of real time.
    void elapse(std::int64_t wallMs);
    double acceleration() const { return description_.acceleration; }

    // Writes every unit's state file whole (the last good one stays when it fails).
    bool saveState(QString* error);
    // Lets the units and their lock go without writing their state back, for a bench that
    // never served them (kavrel-bench whose socket could not be served): their files stay
    // as they were read, and a folder bench/ that lock() made goes again when empty.
    void closeWithoutSaving();
    QStringList problems() const { return problems_; }
    // Called with the reason when a periodic save of elapse() fails for a new reason.
    std::function<void(const QString&)> saveFailed;
    // Called with what a unit has to say (a test start it cannot run), from the thread
    // that sent the command; standard error when unset. Set it before the units are used.
    std::function<void(const QString&)> unitMessage;

    int unitCount() const { return static_cast<int>(units_.size()); }
    Unit& unit(int i) { return *units_.at(static_cast<std::size_t>(i)).unit; }
    WireEnd& wire(int i) { return *units_.at(static_cast<std::size_t>(i)).wire; }
    int chipOf(int i) const { return units_.at(static_cast<std::size_t>(i)).chip; }

    // Pulling and plugging a unit's chip (the unit keeps running meanwhile).
    void pull(int i);
    void plug(int i);

    static QString statePath(const QString& serial);

private:
    // lock(); without `describedHere`, for a description at hand, bench.ini need not be there.
    bool takeUnits(QString* error, bool describedHere);
    void say(const QString& text) const;

    struct Plugged {
        int chip = 0;
        std::shared_ptr<Unit> unit;
        std::shared_ptr<WireEnd> wire;
    };
    platform::SimulatedChipLibrary& chips_;
    std::unique_ptr<platform::FolderLock> lock_;
    QString lockedFolder_;     // bench/ as locked
    bool madeFolder_ = false;  // bench/ was made by lock()
    BenchDescription description_;
    std::vector<Plugged> units_;
    QStringList problems_;
    std::int64_t wallSinceSave_ = 0;
    double unitRemainder_ = 0.0;
};

} // namespace bench

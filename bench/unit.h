#pragma once
// A simulated acquisition unit: the hardware behind the interface chip, as far as the
// console can see it. It answers every command code through UnitPort, keeps the
// parameter block and the run memory, and runs a test on its own clock, which the
// owner drives by hand with advance(). Thread-safe: the wire end calls in from the
// chip library's side while the bench drives the clock.
#include "bench/unitport.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace bench {

// Unit states as the unit reports them (status byte 4).
enum UnitState : std::uint8_t {
    State_Reset = 0,
    State_WaitStartup = 1,
    State_WaitInitialization = 2,
    State_WaitPressureZero = 3,
    State_WaitAddP0 = 4,
    State_WaitDisplacementZero = 5,
    State_WaitTestBegin = 7,
    State_TestRunning = 8,
    State_ShowFrequency = 11,
    State_CursorFixed = 12,
    State_WaitSaveData = 18,
    State_DataSaved = 19,
    State_AddingP0 = 20,
    State_P0FineTune = 22,
    State_Loading = 23,
    State_LoadFineTune = 25,
    State_Unloading = 26,
    State_UnloadFineTune = 27,
    State_Processing = 28,
    State_PressureCheck = 29,
    State_ManualLoading = 30,
    State_ManualUnloading = 31,
    State_LoadStopped = 33,
    State_FirstUnload = 34,
    State_SecondUnload = 35,
    State_ForceUnloading = 36,
    State_ForceUnloaded = 37,
};

// Channel slot states of the status reply.
enum ChannelSlot : std::uint8_t {
    Channel_Normal = 0,
    Channel_WaitLoad = 241,
    Channel_WaitUnload = 242,
    Sensor_Fault = 251,
    Sensor_OutOfRange = 252,
    Channel_WaitSoak = 253,
    Channel_TestEnded = 254,
    Channel_Blank = 255,
};

struct UnitIdentity {
    QString serial = QStringLiteral("100001");   // six decimal digits
    int channels = 64;                           // 1..64
    int pressureClass = 2;                       // 0 low, 1 middle, 2 high
    int beamType = 1;                            // 1 cantilever, 2 simply supported
};

// Sizes of the unit's memory and replies.
inline constexpr int kBlockSize = 2435;
inline constexpr int kRunHeaderSize = 342;
inline constexpr std::uint16_t kDefaultDataLength = 62000;
inline constexpr int kMaxStages = 24;
inline constexpr int kScheduleEntries = 20;

class Unit : public UnitPort {
public:
    explicit Unit(UnitIdentity identity, std::uint16_t dataLength = kDefaultDataLength);
    ~Unit() override;

    // False for a test start the unit cannot run (no usable parameter block): the unit
    // answers nothing and says why through its reporter.
    bool command(const UnitCommand& command) override;
    void writeChunk(const UnitCommand& command, std::uint16_t offset, const platform::Bytes& data) override;
    platform::Bytes read(const UnitCommand& command, std::uint16_t askedLength) override;

    // Runs the unit's clock forward.
    void advance(std::int64_t milliseconds);
    std::int64_t clockMs() const;

    const UnitIdentity& identity() const { return identity_; }
    std::uint8_t state() const;
    std::uint16_t dataLength() const;
    platform::Bytes parameterBlock() const;
    // The displacement reading of channel 1..64 now, in 0.001 mm, as the sensor gives it.
    std::int32_t liveMicrons(int channel) const;
    // The live pressure in 0.1 kPa.
    std::uint16_t livePressure() const;

    // Where the unit says what it refuses and why (a test start it cannot run). Called
    // from whichever thread sends the command, with the unit's lock held.
    void setReporter(std::function<void(const QString&)> reporter);

    // Fault hooks: a sensor reporting a fault (251) or out of range (252); 0 clears.
    // Channel 65 is the pressure sensor.
    void setSensorFault(int channel, std::uint8_t status);

    // The unit's whole state (block, run memory, clock, state) for keeping across
    // restarts; restore() refuses a state of another unit or a damaged one with a
    // message and leaves the unit as it was.
    platform::Bytes save() const;
    bool restore(const platform::Bytes& bytes, QString* error);

    struct Model;

private:
    UnitIdentity identity_;
    mutable std::mutex mutex_;
    std::function<void(const QString&)> reporter_;
    std::unique_ptr<Model> model_;
};

} // namespace bench

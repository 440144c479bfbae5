#pragma once
// One channel of a running test, as a unit returns it for code 32: its stage records
// decoded with a snapshot of the parameters last sent to the unit (the reply carries no
// reading times, intervals, names or test type). Plain data and functions; the live
// channel view only shows what they give.
#include "records/plot.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace records {

constexpr int kLiveStages = 24;
constexpr int kLiveT90Readings = 20;
constexpr int kLiveChannels = 64;
constexpr int kBuiltInT90Readings = 16;

// Times of the first 16 readings of a t90 stage, in seconds since the stage began.
constexpr std::array<std::int32_t, kBuiltInT90Readings> kBuiltInT90Times = {
    6, 15, 60, 135, 240, 375, 540, 735, 960, 1215, 1500, 1815, 2160, 2535, 2940, 3840};

// Channel states (TDTZ.TDZT).
enum : std::uint8_t {
    TDZT_Unused = 0,
    TDZT_Consolidation = 1,
    TDZT_LoessSingle = 2,
    TDZT_LoessDouble = 3,
    TDZT_LoessDoubleUp = 4,
    TDZT_LoessDoubleDown = 5,
};

// What the live view takes from a unit's send copy (\ini\SendGJ<n>.ini).
struct LiveSnapshot {
    std::array<float, kLiveStages> HZ{};           // load of each stage, kPa; read up to the first 0
    std::array<std::int32_t, kLiveStages> Time{};  // collection time of each stage, seconds
    std::array<double, kLiveStages> PWJG{};        // stability-check interval, minutes (one decimal kept)
    std::array<std::int32_t, kLiveT90Readings> T90{};  // reading times of a t90 stage, seconds
    std::array<QString, kLiveChannels> GCMC;
    std::array<QString, kLiveChannels> GCBH;
    std::array<QString, kLiveChannels> tybh;
    std::array<std::uint8_t, kLiveChannels> TDTZ{};
    // Readings in a t90 stage, 16..20; 0 until table T90 has been read.
    int T90_Count = 0;
};

struct LiveReading {
    std::uint8_t No = 0;     // 1-based
    float Value = 0.0f;      // mm, sign kept
    std::int32_t Seconds = 0;  // since the stage began
};

struct LiveStage {
    float Value = 0.0f;  // the stable value with a stability check, else the last reading
    std::vector<LiveReading> Readings;
};

// One reply decoded: per stage its row of six texts for the stage grid, its LiveStage
// and its h-p point (load in kPa, Value).
struct LiveStages {
    std::vector<QStringList> rows;
    std::vector<LiveStage> stages;
    std::vector<CurvePoint> points;
};

// Decodes the stage records of a reply for channel `channel` (1..64). The list ends at
// a record whose presence byte is 0, whose flags have the end mark (the flags' high
// nibble is ignored), that would reach beyond the reply, or after 24 stages; a t90 stage
// also ends it while the snapshot's T90_Count is 0, since its length is then unknown.
// A channel outside 1..64 has no state: its stages get no test letter. Every read lies
// within the reply.
LiveStages decodeLiveStages(const std::uint8_t* data, std::size_t size, int channel, const LiveSnapshot& snapshot);

// The t90 curve of stage s of the list: from (0, Value of stage s - 1, or 0 for the
// first), then each reading at its time in minutes. Nothing for a stage not in the list.
CurveData liveT90Curve(const std::vector<LiveStage>& stages, std::size_t s);

// The h-p curve of a reply: the origin, then the stages' points.
CurveData liveHPCurve(const LiveStages& decoded);

} // namespace records

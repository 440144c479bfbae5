#pragma once
// Decoding a run image into the records the test-record database keeps: one project and
// one sample record per channel, a stage record per stage, a reading record per reading.
// Pure: the parameters the unit was sent come in as a snapshot.
#include "records/runimage.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace records {

// Test type: the units digit of a stage's step feature code.
enum TestType : std::uint8_t {
    Test_Consolidation = 1,
    Test_LoessSingle = 2,
    Test_LoessDoubleUp = 3,
    Test_LoessDoubleDown = 4,
};

struct GCRecord {
    QString GCMC;
    QString GCBH;
    QString BCSJ;  // "YYYY-MM-DD HH:mm:ss"
    std::uint8_t Tai_NO = 0;
    std::uint8_t P0 = 0;
};

struct TYRecord {
    std::uint8_t TDZT = 0;
    QString TYBH;  // "$" + sample number for a horizontal sample
    std::uint8_t TDH = 0;
    std::uint8_t StepCount = 0;
    std::uint8_t SYMJ = 0;
};

struct CJRecord {
    std::uint8_t CJNO = 0;
    float DataValue = 0;
    std::int32_t CJSJ = 0;
};

struct StepRecord {
    std::uint8_t TZ = 0;
    std::uint8_t StepNO = 0;
    float HZ = 0;
    std::int32_t JHSJ = 0;
    std::int32_t PWJG = 0;  // seconds
    std::uint8_t WDCS = 0;
    float WDZ = 0;
    std::vector<CJRecord> readings;  // ReadingCount = readings.size()
};

struct ChannelRecords {
    GCRecord project;
    TYRecord sample;
    std::vector<StepRecord> steps;  // StepCount = steps.size()
};

// What the unit was sent, as far as a run's records need it.
struct ChannelParams {
    QString GCMC;
    QString GCBH;
    QString TYBH;
    int TDZT = 0;  // channel state 0..5; -1 when the stored value is none of 0..255
    int CZSP = 0;  // sample direction: 0 vertical, other horizontal
    QString storedTDZT{};  // TDZT as the database holds it, named when it is out of range
};

struct RunParams {
    std::vector<ChannelParams> channels;  // channel c = entry c - 1
    int HDMJ = 0;                         // sample area code
    int P0 = 0;
    int unitNumber = 0;
    QString saveTime;
};

struct DecodedRun {
    RunHeader header;
    // One entry per channel reached; the channel where decoding stopped is the last,
    // with the stages completed before the failure.
    std::vector<ChannelRecords> channels;
    QString failure;         // empty when the whole image decoded
    int failedChannel = 0;   // channel number (from 1) where decoding stopped, 0 when none
    bool ok() const { return failure.isEmpty(); }
};

// Step feature code: units digit the test type, tens 1 (t90 readings) or 2 (one reading),
// hundreds 1 (stability checked) or 2 (not).
std::uint8_t stepFeatureCode(std::uint8_t testType, std::uint8_t flags);

// The record of stage `s` of a channel of test type `testType`, read from its raw stage;
// nothing when the stage has no result (a t90 stage without readings and without
// stability check). `t90Times` are the header's t90 reading times.
std::optional<StepRecord> makeStepRecord(const RunHeader& header, const RawStep& raw, std::size_t s,
                                         std::uint8_t testType, std::uint32_t applyTime,
                                         const std::vector<std::int32_t>& t90Times);

// Decodes a unit's run image with the parameters it was sent. The header is checked
// first (channel count, stride, size); a failure stops the decoding where it happens
// and keeps what was decoded before.
DecodedRun decodeRun(const platform::Bytes& image, const RunParams& params);

} // namespace records

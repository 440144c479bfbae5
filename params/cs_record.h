#pragma once
// One unit's test parameters as the parameter window edits them, one field per column
// of the unit's parameter database (ini/GJ<n>.ini), in the order of that database.
//
// Indexing: per-channel fields by channel number - 1 (0..63); per-sensor fields by
// sensor 0..64 (64 = the pressure sensor); stage fields by stage 0..23; calibration
// fields by point 0..10; the JXHKZ fields by pressure stage 0..8 (12.5, 25, 50, 100,
// 200, 400, 800, 1600, 3200 kPa). Coded fields hold the position in the window's
// choice list. Texts hold what was read; numbers are in the units stated.
#include <QString>
#include <array>
#include <cstdint>

namespace params {

constexpr int kChannels = 64;
constexpr int kSensors = 65;          // 64 displacement sensors, then the pressure sensor
constexpr int kPressureSensor = 64;
constexpr int kStages = 24;
constexpr int kT90Rows = 4;
constexpr int kCalibrationPoints = 11;
constexpr int kSensorReadings = 11;   // K1..K11
constexpr int kPressureStages = 9;    // rows of JXHKZ
constexpr int kFixedT90Times = 16;

template <typename T, int N>
using Column = std::array<T, N>;

struct CS_Record {
    // BH: project name, project number, sample number of each channel.
    Column<QString, kChannels> GCMC;
    Column<QString, kChannels> GCBH;
    Column<QString, kChannels> TYBH;

    // TDTZ: channel features.
    Column<std::uint8_t, kChannels> TDZT{};     // 0 不使用, 1 固结, 2 黄土单线, 3 黄土双线, 4 黄双水上, 5 黄双水下
    Column<std::uint8_t, kChannels> WLFP{};     // network valve 0..7 (valves 1..8)
    Column<std::uint8_t, kChannels> WYCGQLC{};  // displacement sensor range: 0 10mm, 1 20mm
    Column<std::uint8_t, kChannels> CZSP{};     // sample direction: 0 垂直, 1 水平

    // TYCS: general parameters.
    std::uint8_t HDMJ = 0;          // ring area: 0 30cm2, 1 50cm2
    std::uint8_t JHHJSPDFF = 0;     // loading/soaking judged: 0 人工判定, 1 自动判定
    float HTJSZDPBSYBXZ = 0;        // deformation for automatic loess soaking judgement, mm
    float GJWDBZ = 0;               // consolidation stability standard
    float HTWDBZ = 0;               // loess stability standard
    float GYQHYL = 0;               // high-pressure switch pressure, kPa
    std::uint8_t GJYXS = 0;         // apparatus form: 0 悬臂梁固结仪, 1 简支梁固结仪
    std::uint8_t GJYXH = 0;         // apparatus model: 0 低压, 1 中压, 2 高压
    std::uint8_t LDYLTZ = 0;        // zero-point pressure: 0 不加零点压力, 1 加零点压力
    float GYLDFJYL = 0;             // high-pressure zero-point additional pressure, kPa
    Column<float, 3> LDYL{};        // zero-point pressure of the low, middle, high class (LDYL1..LDYL3), kPa
    std::uint8_t QYDCZ = 0;         // action on low supply pressure: 0 不判, 1 自动
    std::uint8_t PQYDBZ = 0;        // low supply pressure criterion, per cent
    std::uint8_t GZCS = 0;          // tracking count

    // HZ_Time: load stages. The first load of 0 ends the stage list; a collection time
    // of 0 with a load above 0 marks a t90 stage.
    Column<float, kStages> HZ{};    // kPa
    Column<double, kStages> CJSJ{}; // collection time, minutes
    Column<double, kStages> PWJG{}; // stability-check interval, minutes

    // T90: t90 collection times, minutes.
    Column<std::int32_t, kT90Rows> T90{};

    // CGQ: sensors. K[s][j] holds column K(j+1) of sensor s.
    Column<QString, kSensors> CGQ_BH;
    Column<Column<QString, kSensorReadings>, kSensors> K;
    Column<QString, kSensors> K12;  // reference value for the calibration correction
    Column<float, kSensors> K13{};  // correction factor for the calibration correction
    Column<QString, kSensors> f0;   // zero reading of the displacement sensor

    // CGQWYBZ: displacement standards of the 10 mm and 20 mm ranges, mm.
    Column<float, kCalibrationPoints> mm10{};
    Column<float, kCalibrationPoints> mm20{};
    // CGQYLBZ: pressure calibration standard.
    Column<float, kCalibrationPoints> BZ{};

    // KZXS_XBL: cantilever-beam control coefficients (低压, 中压, 高压, 超高压1, 超高压2).
    Column<float, kCalibrationPoints> DY{};
    Column<float, kCalibrationPoints> ZY{};
    Column<float, kCalibrationPoints> GY{};
    Column<float, kCalibrationPoints> CGY1{};
    Column<float, kCalibrationPoints> CGY2{};
    // KZXS_JZL: simply-supported-beam control coefficients (中低压, 高压). The table's
    // column GY is held as JZL_GY, since GY above is the cantilever beam's.
    Column<float, kCalibrationPoints> DZY{};
    Column<float, kCalibrationPoints> JZL_GY{};

    // JXHKZ: per pressure stage, low (DY) or high (GY) pressure state, loading (JH) or
    // unloading (XH): correction (JZ), control error (KZWC), fine-tune control (WTKZ).
    Column<float, kPressureStages> DYJH_JZ{};
    Column<float, kPressureStages> DYJH_KZWC{};
    Column<std::int32_t, kPressureStages> DYJH_WTKZ{};
    Column<float, kPressureStages> DYXH_JZ{};
    Column<float, kPressureStages> DYXH_KZWC{};
    Column<std::int32_t, kPressureStages> DYXH_WTKZ{};
    Column<float, kPressureStages> GYJH_JZ{};
    Column<float, kPressureStages> GYJH_KZWC{};
    Column<std::int32_t, kPressureStages> GYJH_WTKZ{};
    Column<float, kPressureStages> GYXH_JZ{};
    Column<float, kPressureStages> GYXH_KZWC{};
    Column<std::int32_t, kPressureStages> GYXH_WTKZ{};

    // Control: zero-point pressure correction, error and fine-tune control of the low,
    // middle and high class; tracking delay and interval of each stage; delays from low
    // to high and high to low pressure; first unloading pressure at the end of the test,
    // delay after it, second unloading pressure.
    float JLDYLJZ_DY = 0;
    float LDYLWC_DY = 0;
    std::int32_t LDYLWTKZ_DY = 0;
    float JLDYLJZ_ZY = 0;
    float LDYLWC_ZY = 0;
    std::int32_t LDYLWTKZ_ZY = 0;
    float JLDYLJZ_GY = 0;
    float LDYLWC_GY = 0;
    std::int32_t LDYLWTKZ_GY = 0;
    std::int32_t MJYLGZYS = 0;
    std::int32_t MJYLGZJG = 0;
    std::int32_t YLYDDGYS = 0;
    std::int32_t YLYGDDYS = 0;
    float SYJSDYCXHP = 0;
    std::int32_t DYCXHHYS = 0;
    float DECXHP = 0;

    bool operator==(const CS_Record&) const = default;
};

// The sixteen fixed t90 reading times in seconds, in the order of column id of table
// T90FixedTime. The parameter window keeps one such list (T90_FixedTime) for the unit
// loaded last; nothing writes it back.
using T90_FixedTime = Column<std::int16_t, kFixedT90Times>;

} // namespace params

#pragma once
// Decoding of a unit's status replies into what its panel shows. The decoders are plain
// functions from the reply bytes (and the few things of the panel they depend on) to a
// PanelView; every field that a reply leaves as it was is empty (std::nullopt), so the
// widgets take only what is set. A decoder never reads past the end of a reply.
//
//   Show_Status        the 200-byte reply to code 27: valves, pressure, 64 channels
//   Show_LoadStatus    the 10-byte reply to code 28: valves, pressure, wait seconds
//   Show_SensorStatus  the 8-byte reply to code 34: the one sensor the cursor is fixed on
#include "console/calib.h"
#include "platform/bytes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace console {

// Unit states the panel treats specially (State_Code).
constexpr std::uint8_t State_Reset = 0;
constexpr std::uint8_t State_WaitStartup = 1;
constexpr std::uint8_t State_ShowFrequency = 11;
constexpr std::uint8_t State_CursorFixed = 12;
constexpr std::uint8_t State_WaitSaveData = 18;
constexpr std::uint8_t State_DataSaved = 19;
constexpr std::uint8_t State_Processing = 28;

// Channel states of a status reply's channel slot (Channel_Status); 251 and 252 are also
// the pressure sensor's status.
constexpr std::uint8_t Channel_Highlight = 80;
constexpr std::uint8_t Channel_WaitLoad = 241;
constexpr std::uint8_t Channel_WaitUnload = 242;
constexpr std::uint8_t Sensor_Fault = 251;
constexpr std::uint8_t Sensor_OutOfRange = 252;
constexpr std::uint8_t Channel_WaitSoak = 253;
constexpr std::uint8_t Channel_TestEnded = 254;
constexpr std::uint8_t Channel_Blank = 255;

constexpr std::size_t kStatusReplyBytes = 200;
constexpr std::size_t kLoadStatusReplyBytes = 10;
constexpr std::size_t kSensorStatusReplyBytes = 8;
// A state-11 channel frequency from this value up shows an empty cell.
constexpr std::int32_t kNoFrequency = 16711680;
// Sensor number of the pressure sensor in a sensor status.
constexpr std::uint8_t kPressureSensor = 65;

// The status texts of a state: Show_Status's (ASCII colon) and Show_LoadStatus's
// (full-width colon); empty for a state that has none.
QString statusText(std::uint8_t state);
QString loadStatusText(std::uint8_t state);

// The colours a panel shows; the system colours are the platform's, resolved when shown.
enum class Ink {
    Black,       // RGB(0,0,0)
    Red,         // RGB(255,0,0)
    Green,       // RGB(0,255,0)
    Blue,        // RGB(0,0,255)
    RoyalBlue,   // RGB(65,105,225)
    ButtonText,  // the system colour for button text
    GrayText,    // the system colour for disabled text
    WindowText,  // the system colour for window text
};

// Fill and border of the eight network valve lamps and of the exhaust, high/low-pressure
// switch and high-pressure protection valve lamps (Shape_PQ, Shape_GDY, Shape_GYBH).
struct LampsView {
    std::optional<std::array<Ink, 8>> net;
    std::optional<std::array<Ink, 3>> valves;
    bool operator==(const LampsView&) const = default;
};

// The value cell of a channel (1..64): its text, and its text colour (empty: kept).
struct ValueCellView {
    int channel = 0;
    QString text;
    std::optional<Ink> ink;
    bool operator==(const ValueCellView&) const = default;
};

struct PanelView {
    std::optional<std::uint8_t> Unit_State;
    LampsView lamps;
    std::optional<QString> labelText;  // YL_Label
    std::optional<Ink> labelInk;
    // The grid is cleared and laid out afresh with its channel numbers before `cells`.
    bool rebuildGrid = false;
    std::vector<ValueCellView> cells;  // in the order they are written
    std::optional<int> currentChannel;  // its value cell becomes the grid's current cell
    std::optional<QString> pane;        // StatusBar_Prompt of the unit's menu bar
    std::optional<bool> setParameterEnabled;  // Main_Bar's Set_Parameter
    std::optional<std::int32_t> Wait_Seconds;
    std::optional<CalibSamples> calib;  // the unit's samples after this status
    bool showSave_f0 = false;           // "保存零点校正结果" is made visible on the unit's bar
};

// The row and column of the value cell of channel c (1..64).
constexpr int valueCellRow(int channel) { return (channel - 1) / 8 + 1; }
constexpr int valueCellColumn(int channel) { return ((channel - 1) % 8) * 2 + 1; }

// `unitState`: Unit_State of the unit before the reply (kept when the reply is too short
// to hold it); `cursorChannel`: Cursor_Channel; `calib`: the unit's samples.
// A short reply reads as if its missing bytes were 0, but never feeds the samples.
PanelView Show_Status(const platform::Bytes& reply, std::uint8_t unitState, std::int32_t cursorChannel,
                      const CalibSamples& calib);
// A short reply changes only what its bytes fully hold.
PanelView Show_LoadStatus(const platform::Bytes& reply, std::uint8_t unitState);
// A reply shorter than 8 bytes changes only the unit state (when it holds it).
PanelView Show_SensorStatus(const platform::Bytes& reply);

} // namespace console

/*
 * Turns the raw bytes of a unit's status replies into a PanelView and touches no widget itself.
 * Each decoder reads through a Reader, for which a missing byte is 0, so explicit length checks
 * decide where a short reply must leave a field unset instead of showing that 0. The state code
 * steers the rest: it picks the status text from one shared table and, in Show_Status, also
 * decides whether the channel slots hold frequencies or measured values. The decoders store
 * nothing between calls, so the previous unit state and calibration samples come in as arguments
 * and changes go back in the view.
 */
#include "console/status.h"

#include "platform/vbnum.h"

namespace console {

namespace {

// One row per unit state. A null load text means that Show_LoadStatus leaves the status pane as it
// was.
struct StateTexts {
    std::uint8_t state;
    const char16_t* status;
    const char16_t* load;
};

constexpr StateTexts kStateTexts[] = {
    {0, u"状态:采控器已被复位。请刷新连接，否则有可能出现传送错误！", nullptr},
    {1, u"状态:采控器等待启动", nullptr},
    {2, u"状态:等待状态初始化", nullptr},
    {3, u"状态:等待压力归零", nullptr},
    {4, u"状态:等待加零点压力", nullptr},
    {5, u"状态:已加零点压力等待位移归零", nullptr},
    {7, u"状态:等待开始试验", nullptr},
    {8, u"状态:试验已经开始", nullptr},
    {9, u"状态:进入气压网络控制程序", nullptr},
    {11, u"状态:示值为传感器频率", nullptr},
    {12, u"状态:光标固定状态", nullptr},
    {18, u"状态:试验已经结束，等待保存数据", nullptr},
    {19, u"状态:数据已经保存，可状态初始化", nullptr},
    {20, u"状态:进入加零点压力程序", u"状态：正在加零点。"},
    {21, u"状态:气压低，不能加零点压力",
     u"状态：气压低，不能加零点。提示：1、检查稳压装置是否打开?  2、气泵输出是否正常？"},
    {22, u"状态:加零点压力进入微调", u"状态：正在加零点，微调中。"},
    {23, u"状态:进入加荷程序", u"状态：正在加荷。"},
    {24, u"状态:起源压力低,不能加荷",
     u"状态：气源压力低，不能加荷。提示：1、检查气泵输出压力是否正常？  2、稳压装置输出是否正常？"},
    {25, u"状态:加荷进入微调", u"状态：正在加荷，微调中。"},
    {26, u"状态:进入卸荷程序", u"状态：正在卸荷。"},
    {27, u"状态:加卸荷进入微调", u"状态：正在卸荷，微调中。"},
    {28, u"状态:正在处理,需要时间", u"状态：正在处理，请稍后……"},
    {29, u"状态:进入加卸荷检测程序", u"状态：正在进行加卸荷检测程序。"},
    {30, u"状态:进入人工控制加荷程序", u"状态：正在进行人工加荷。"},
    {31, u"状态:进入人工控制卸荷程序", u"状态：正在进行人工卸荷。"},
    {32, u"状态:等气源压力稳定后继续加荷", u"状态：等待起源压力稳定后继续加荷。"},
    {33, u"状态:加荷被人工停止", u"状态：加荷被人工停止。"},
    {34, u"状态:试验结束,第一次卸荷", u"状态：试验结束，第一次卸荷。"},
    {35, u"状态:试验结束,第二次卸荷", u"状态：试验结束，第二次卸荷。"},
    {36, u"状态:进入强行卸荷程序", u"状态：正在强行卸荷。"},
    {37, u"状态:已完成强行卸荷", u"状态：已完成卸荷。"},
};

// Returns nullptr for a state without a row, such as 6, 10 or 38. The text functions turn that
// into an empty string, on which the decoders do not overwrite the pane.
const StateTexts* textsOf(std::uint8_t state)
{
    for (const StateTexts& t : kStateTexts)
        if (t.state == state)
            return &t;
    return nullptr;
}

// Reads a reply's bytes; a byte past the end reads as 0.
class Reader {
public:
    explicit Reader(const platform::Bytes& bytes) : bytes_(bytes) {}
    bool has(std::size_t index) const { return index < bytes_.size(); }
    std::uint32_t u8(std::size_t index) const { return has(index) ? bytes_[index] : 0u; }
    // Low byte first: bytes 0xE8, 0x03 give 232 + 3 * 256 = 1000. If only the high byte is
    // missing, the low part still comes back as a plausible number, so a caller that must not show
    // half a field has to test the last byte with has().
    std::uint32_t u16(std::size_t index) const { return u8(index) | u8(index + 1) << 8; }
    std::uint32_t u24(std::size_t index) const { return u16(index) | u8(index + 2) << 16; }

private:
    // Held by reference, so the reply must outlive the reader.
    const platform::Bytes& bytes_;
};

// Sign-and-magnitude: bit 15 is the sign.
double signedMagnitude(std::uint32_t raw)
{
    // 33268 has bit 15 set and gives -(33268 % 32768) = -500; two's complement would give a
    // different number.
    return raw <= 32767 ? static_cast<double>(raw) : -static_cast<double>(raw % 32768);
}

// Bit b of netBits belongs to lamp b, so 5 turns lamps 0 and 2 red and the others green. A group
// whose have flag is false stays unset and keeps its colours on the panel.
LampsView lampsFrom(std::uint32_t netBits, std::uint32_t valveFlags, bool haveNet, bool haveValves)
{
    LampsView lamps;
    if (haveNet) {
        std::array<Ink, 8> net{};
        for (std::size_t b = 0; b < net.size(); ++b)
            net[b] = (netBits >> b & 1u) ? Ink::Red : Ink::Green;
        lamps.net = net;
    }
    if (haveValves) {
        // The exhaust valve shows green when open (bit set), the two others red.
        lamps.valves = std::array<Ink, 3>{(valveFlags & 1u) ? Ink::Green : Ink::Red,
                                          (valveFlags & 2u) ? Ink::Red : Ink::Green,
                                          (valveFlags & 4u) ? Ink::Red : Ink::Green};
    }
    return lamps;
}

// An empty result means the sensor has no fault; callers branch on that before they format a
// pressure.
QString pressureFault(std::uint32_t status)
{
    if (status == Sensor_Fault)
        return QStringLiteral("故障");
    if (status == Sensor_OutOfRange)
        return QStringLiteral("出界");
    return QString();
}

} // namespace

QString statusText(std::uint8_t state)
{
    const StateTexts* t = textsOf(state);
    return t ? QString::fromUtf16(t->status) : QString();
}

// Empty for an unknown state and also for a known one with a null load text, which is the case for
// the rows below 20.
QString loadStatusText(std::uint8_t state)
{
    const StateTexts* t = textsOf(state);
    return t && t->load ? QString::fromUtf16(t->load) : QString();
}

PanelView Show_Status(const platform::Bytes& reply, std::uint8_t unitState, std::int32_t cursorChannel,
                      const CalibSamples& calib)
{
    const Reader r(reply);
    PanelView view;
    // The reply's own state wins. The caller's value only steers the decoding when byte 4 is
    // missing, and is then not reported back as Unit_State.
    const std::uint8_t state = r.has(4) ? static_cast<std::uint8_t>(r.u8(4)) : unitState;
    if (r.has(4))
        view.Unit_State = state;

    // Both groups are painted even from a short reply: zero bits give green net lamps, a red
    // exhaust valve and two green valves.
    view.lamps = lampsFrom(r.u8(2), r.u8(3), true, true);
    view.cells.reserve(kChannels);

    if (state == State_ShowFrequency) {
        std::array<std::int32_t, kChannels> frequencies{};
        for (int k = 0; k < kChannels; ++k)
            frequencies[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(r.u24(8 + 3 * static_cast<std::size_t>(k)));
        // Missing bytes would count as frequencies of 0 and spoil the samples, so only a complete
        // reply is fed: 8 header bytes + 64 slots * 3 = 200.
        if (reply.size() >= kStatusReplyBytes) {
            // Works on a copy, so that the comparison below can tell whether the samples changed;
            // calib is set in the view only then.
            CalibSamples next = calib;
            view.showSave_f0 = feedCalibration(next, frequencies);
            if (next != calib)
                view.calib = next;
        }
        // In this state bytes 5 to 7 form one 24-bit frequency, so byte 7 is not a pressure status
        // here. The label's colour is left unset and therefore kept.
        view.labelText = QStringLiteral("压力频率:") + QString::number(r.u24(5));
        for (int k = 0; k < kChannels; ++k) {
            // The limit 16711680 is 255 * 65536, so a slot whose third byte is 255 shows an empty
            // cell whatever its two lower bytes hold.
            const std::int32_t f = frequencies[static_cast<std::size_t>(k)];
            view.cells.push_back({k + 1, f >= kNoFrequency ? QString() : QString::number(f), Ink::Blue});
        }
    } else {
        const std::uint32_t pressureStatus = r.u8(7);
        const QString fault = pressureFault(pressureStatus);
        if (!fault.isEmpty()) {
            view.labelText = fault;
            view.labelInk = Ink::Red;
        } else {
            // Both pressures travel in tenths of a kPa: a raw 1000 is shown as 100 kPa. Bytes 5
            // and 6 hold the measured value, bytes 0 and 1 the set one.
            view.labelText = QStringLiteral("实时压力:") + platform::format1(r.u16(5) / 10.0) +
                             QStringLiteral("kPa设定应加荷重:") + platform::format1(r.u16(0) / 10.0) +
                             QStringLiteral("kPa");
            view.labelInk = Ink::ButtonText;
        }
        // Each slot is a 16-bit sign-and-magnitude value followed by a status byte. Bytes 0xF4,
        // 0x81 read as 33268, become -500 and reach the cell as -0.5.
        for (int k = 0; k < kChannels; ++k) {
            const std::size_t at = 8 + 3 * static_cast<std::size_t>(k);
            const double magnitude = signedMagnitude(r.u16(at));
            ValueCellView cell{k + 1, platform::format3(magnitude / 1000.0), Ink::Black};
            // The number in black is the starting point; a status replaces its colour, its text or
            // both. Cases that set the pane overwrite one another, so the highest such channel
            // wins.
            switch (r.u8(at + 2)) {
            case Channel_Highlight:
                cell.ink = Ink::Red;
                break;
            case Channel_WaitLoad:
            case Channel_WaitUnload:
                cell.text = r.u8(at + 2) == Channel_WaitLoad ? QStringLiteral("等待加荷") : QStringLiteral("等待卸荷");
                cell.ink = Ink::Blue;
                // The field carries the set pressure in 0.1 kPa.
                view.pane = QStringLiteral("状态：设定压力，") + platform::format1(magnitude / 10.0);
                break;
            case Sensor_Fault:
                cell = {k + 1, QStringLiteral("故障"), Ink::Red};
                break;
            case Sensor_OutOfRange:
                cell = {k + 1, QStringLiteral("出界"), Ink::Red};
                break;
            case Channel_WaitSoak:
                cell = {k + 1, QStringLiteral("等待浸水"), Ink::Blue};
                view.pane = QStringLiteral("状态：等待浸水。");
                break;
            case Channel_TestEnded:
                cell = {k + 1, QStringLiteral("试验结束"), Ink::Red};
                view.pane = QStringLiteral("状态：试验结束。");
                break;
            case Channel_Blank:
                // No ink is given, so the emptied cell keeps its former text colour.
                cell = {k + 1, QString(), std::nullopt};
                break;
            default:
                break;
            }
            view.cells.push_back(cell);
        }
    }

    // Set on every call, so the command becomes available again with the first status outside
    // these two states.
    view.setParameterEnabled = state != State_WaitSaveData && state != State_DataSaved;
    // Applied after the channel loop on purpose: a state text replaces a pane text set by a
    // channel, which survives only in a state without a row in the table.
    const QString text = statusText(state);
    if (!text.isEmpty())
        view.pane = text;
    // The walk over the cells leaves the last one current when the cursor names no channel.
    view.currentChannel = cursorChannel >= 1 && cursorChannel <= kChannels ? cursorChannel : kChannels;
    return view;
}

PanelView Show_LoadStatus(const platform::Bytes& reply, std::uint8_t unitState)
{
    const Reader r(reply);
    PanelView view;
    const std::uint8_t state = r.has(4) ? static_cast<std::uint8_t>(r.u8(4)) : unitState;
    if (r.has(4))
        view.Unit_State = state;
    // The seconds fill bytes 8 and 9 and count only in this state; testing byte 9 keeps a
    // half-received value out.
    if (state == State_Processing && r.has(9))
        view.Wait_Seconds = static_cast<std::int32_t>(r.u16(8));
    view.lamps = lampsFrom(r.u8(2), r.u8(3), r.has(2), r.has(3));
    // Byte 7 is the last one the label needs, so its presence guarantees both pressures as well.
    if (r.has(7)) {
        // The label keeps its colour: a red one from a fault status stays red.
        const QString fault = pressureFault(r.u8(7));
        view.labelText = !fault.isEmpty() ? fault
                                          : QStringLiteral("实时压力:") + platform::format1(r.u16(5) / 10.0) +
                                                QStringLiteral("kPa，设定应加荷重:") +
                                                platform::format1(r.u16(0) / 10.0) + QStringLiteral("kPa");
    }
    const QString text = loadStatusText(state);
    if (!text.isEmpty())
        view.pane = text;
    return view;
}

PanelView Show_SensorStatus(const platform::Bytes& reply)
{
    const Reader r(reply);
    PanelView view;
    // The state is the first byte here, not byte 4 as in the other two replies.
    if (r.has(0))
        view.Unit_State = static_cast<std::uint8_t>(r.u8(0));
    // Leaves before rebuildGrid is set, so a truncated reply does not clear the cells on show.
    if (reply.size() < kSensorStatusReplyBytes)
        return view;

    const std::uint32_t value = r.u16(1);
    const std::uint32_t frequency = r.u24(4);
    const std::uint32_t sensorStatus = r.u8(4);
    const int s = static_cast<int>(r.u8(7));
    view.rebuildGrid = true;

    // This branch adds no cell and names no current channel, so the rebuilt grid shows channel
    // numbers only.
    if (s == kPressureSensor) {
        if (sensorStatus == Sensor_Fault || sensorStatus == Sensor_OutOfRange) {
            view.labelText = pressureFault(sensorStatus);
            view.labelInk = Ink::Red;
            view.pane = sensorStatus == Sensor_Fault ? QStringLiteral("状态：压力传感器故障")
                                                     : QStringLiteral("状态：压力传感器出界");
        } else {
            view.labelText = QStringLiteral("当前压力值：") + platform::format1(value / 10.0) + QStringLiteral("kPa");
            view.labelInk = Ink::Blue;
            view.pane = QStringLiteral("状态：压力传感器频率：") + QString::number(frequency);
        }
    } else if (s >= 1 && s <= kChannels) {
        // Resets the label's colour without touching its text, so red or blue from an earlier
        // pressure reading does not linger.
        view.labelInk = Ink::ButtonText;
        view.currentChannel = s;
        const QString channel = QStringLiteral("状态：第") + QString::number(s);
        if (sensorStatus == Sensor_Fault) {
            view.cells.push_back({s, QStringLiteral("故障"), Ink::Red});
            view.pane = channel + QStringLiteral("通道位移传感器故障");
        } else if (sensorStatus == Sensor_OutOfRange) {
            view.cells.push_back({s, QStringLiteral("出界"), Ink::Red});
            view.pane = channel + QStringLiteral("通道位移传感器频率出界");
        } else {
            view.cells.push_back({s, platform::format3(value / 1000.0), Ink::Blue});
            view.pane = channel + QStringLiteral("通道位移传感器频率：") + QString::number(frequency);
        }
    } else {
        // A sensor number of 0 or above 65 ends here. The error goes into channel 1's cell,
        // because the number names no cell of its own, and the pane stays as it was.
        view.labelInk = Ink::ButtonText;
        view.currentChannel = 1;
        view.cells.push_back({1, QStringLiteral("通道错误"), Ink::Red});
    }
    return view;
}

} // namespace console

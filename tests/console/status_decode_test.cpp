// The status replies decoded into what a unit panel shows, from byte arrays: readings,
// channel states, texts and colours, the pressure label, the valve lamps, the wait
// seconds, short replies, and the zero calibration samples.
#include "console/status.h"

#include <gtest/gtest.h>

#include <set>

using namespace console;
using platform::Bytes;

namespace {

// Builds a full-length reply with byte 4, the unit state, filled in and every other byte zero.
// Channels a test leaves alone therefore read as plain readings of 0.000, so one slot can be
// changed and the rest checked as background.
Bytes statusReply(std::uint8_t state)
{
    Bytes reply(kStatusReplyBytes, 0);
    reply[4] = state;
    return reply;
}

// The channel slots start at byte 8, three bytes each, for channels counted from 1: channel 37
// begins at 8 + 3 * 36 = 116. The reading goes in low byte first and the third byte is the
// channel's state. Channel 0 must not be passed, as the unsigned offset would wrap.
void setSlot(Bytes& reply, int channel, std::uint32_t raw, std::uint8_t channelState)
{
    const std::size_t at = 8 + 3 * static_cast<std::size_t>(channel - 1);
    reply[at] = static_cast<std::uint8_t>(raw & 0xff);
    reply[at + 1] = static_cast<std::uint8_t>(raw >> 8 & 0xff);
    reply[at + 2] = channelState;
}

// Writes the same three-byte slot as setSlot, but as one 24-bit number, low byte first. The byte
// that otherwise holds the channel state becomes the top byte of the frequency, so the two helpers
// overwrite each other on the same channel.
void setFrequency(Bytes& reply, int channel, std::uint32_t f)
{
    const std::size_t at = 8 + 3 * static_cast<std::size_t>(channel - 1);
    reply[at] = static_cast<std::uint8_t>(f & 0xff);
    reply[at + 1] = static_cast<std::uint8_t>(f >> 8 & 0xff);
    reply[at + 2] = static_cast<std::uint8_t>(f >> 16 & 0xff);
}

// Searches by channel number, so the tests don't depend on the order of the cells. The result
// refers into the view, which has to outlive it; callers keep the view in a named variable.
const ValueCellView& cellOf(const PanelView& view, int channel)
{
    for (const ValueCellView& cell : view.cells)
        if (cell.channel == channel)
            return cell;
    ADD_FAILURE() << "no cell for channel " << channel;
    // Static because a reference to it is returned. ADD_FAILURE doesn't stop the test, so the
    // caller still needs a valid cell to compare with.
    static const ValueCellView none;
    return none;
}

} // namespace

TEST(StatusDecoding, ChannelSlotsShowTheirReadingOrStateWithItsColourAndPane)
{
    struct Case {
        std::uint32_t raw;
        std::uint8_t channelState;
        QString text;
        std::optional<Ink> ink;
        std::optional<QString> pane;
    };
    // A reading is sign and magnitude, not two's complement: bit 15 is the sign and the low 15
    // bits are thousandths. 32769 is 0x8001, so -0.001, and 65535 is -32.767. In the two load
    // waits the same raw field counts tenths instead, so 1005 reads 100.5 in the pane while the
    // cell shows the wait text.
    const Case cases[] = {
        {1000, 0, "1.000", Ink::Black, std::nullopt},
        {32767, 0, "32.767", Ink::Black, std::nullopt},
        {32769, 0, "-0.001", Ink::Black, std::nullopt},
        {32768, 0, "0.000", Ink::Black, std::nullopt},  // a negative zero
        {65535, 7, "-32.767", Ink::Black, std::nullopt},
        {1234, Channel_Highlight, "1.234", Ink::Red, std::nullopt},
        {1000, Channel_WaitLoad, "等待加荷", Ink::Blue, QStringLiteral("状态：设定压力，100.0")},
        {1005, Channel_WaitUnload, "等待卸荷", Ink::Blue, QStringLiteral("状态：设定压力，100.5")},
        {5, Sensor_Fault, "故障", Ink::Red, std::nullopt},
        {5, Sensor_OutOfRange, "出界", Ink::Red, std::nullopt},
        {5, Channel_WaitSoak, "等待浸水", Ink::Blue, QStringLiteral("状态：等待浸水。")},
        {5, Channel_TestEnded, "试验结束", Ink::Red, QStringLiteral("状态：试验结束。")},
        {5, Channel_Blank, "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Bytes reply = statusReply(6);  // a state without a text: the channel's pane shows
        setSlot(reply, 37, c.raw, c.channelState);
        // The arguments after the reply are the old state, used when the reply is too short to
        // hold byte 4, then the cursor channel and the calibration samples so far.
        const PanelView view = Show_Status(reply, 0, 1, {});
        ASSERT_EQ(view.cells.size(), 64u);
        const ValueCellView& cell = cellOf(view, 37);
        EXPECT_EQ(cell.text, c.text);
        EXPECT_EQ(cell.ink, c.ink);
        EXPECT_EQ(view.pane, c.pane);
        // The neighbouring slot is still zero, which shows that channel 37's bytes were not read
        // at a shifted offset.
        EXPECT_EQ(cellOf(view, 36).text, QStringLiteral("0.000"));
    }
}

TEST(StatusDecoding, TheStateTextReplacesAChannelsPaneAndAStateWithoutTextKeepsIt)
{
    Bytes reply = statusReply(8);
    setSlot(reply, 3, 1000, Channel_WaitLoad);
    // Both channels bring a pane text of their own, yet the text of state 8 hides them. The second
    // half of the test changes only the state byte, which brings the channel text back.
    setSlot(reply, 9, 0, Channel_WaitSoak);
    EXPECT_EQ(Show_Status(reply, 0, 1, {}).pane, QStringLiteral("状态:试验已经开始"));

    reply[4] = 6;
    EXPECT_EQ(Show_Status(reply, 0, 1, {}).pane, QStringLiteral("状态：等待浸水。")) << "the last channel in order wins";
    // With all slots zero no channel supplies a pane either, so the pane stays unset, not an empty
    // text.
    for (std::uint8_t state : {6, 10, 13, 17, 38, 255})
        EXPECT_EQ(Show_Status(statusReply(state), 0, 1, {}).pane, std::nullopt) << int(state);
}

TEST(StatusDecoding, StatusTextsUseAnAsciiColonAndLoadStatusTextsAFullWidthOne)
{
    // The states missing from the set, 6, 10, 13 to 17 and everything from 38 up, must give an
    // empty text. The loop covers all 256 byte values, so adding a text for a new state means
    // adding it here too.
    const std::set<int> withStatusText{0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 18, 19, 20, 21, 22, 23, 24, 25,
                                       26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37};
    for (int state = 0; state < 256; ++state) {
        SCOPED_TRACE(state);
        const QString status = statusText(static_cast<std::uint8_t>(state));
        const QString load = loadStatusText(static_cast<std::uint8_t>(state));
        EXPECT_EQ(!status.isEmpty(), withStatusText.count(state) == 1);
        // States 20 to 37 have a text in both tables, and the two are kept apart by the colon:
        // ASCII in the first, full width in the second. The characters look alike in many fonts,
        // so take care when editing either.
        EXPECT_EQ(!load.isEmpty(), state >= 20 && state <= 37);
        if (!status.isEmpty()) {
            EXPECT_TRUE(status.startsWith(QStringLiteral("状态:")));
        }
        if (!load.isEmpty()) {
            EXPECT_TRUE(load.startsWith(QStringLiteral("状态：")));
        }
    }
    EXPECT_EQ(statusText(24), QStringLiteral("状态:起源压力低,不能加荷"));
    EXPECT_EQ(loadStatusText(21),
              QStringLiteral("状态：气压低，不能加零点。提示：1、检查稳压装置是否打开?  2、气泵输出是否正常？"));
    EXPECT_EQ(loadStatusText(28), QStringLiteral("状态：正在处理，请稍后……"));
}

TEST(StatusDecoding, PressureLabelShowsLiveAndSetLoadOrTheSensorFault)
{
    Bytes reply = statusReply(8);
    reply[0] = 0xd2;  // 1234: 123.4 kPa
    reply[1] = 0x04;
    // The label puts the live pressure first, but in the reply it comes second: the set load is in
    // bytes 0 and 1, the live pressure in bytes 5 and 6. Both count tenths of a kPa, low byte
    // first.
    reply[5] = 0x37;  // 567: 56.7 kPa
    reply[6] = 0x02;
    PanelView view = Show_Status(reply, 0, 1, {});
    EXPECT_EQ(view.labelText, QStringLiteral("实时压力:56.7kPa设定应加荷重:123.4kPa"));
    EXPECT_EQ(view.labelInk, Ink::ButtonText);

    // Byte 7 is the pressure sensor's state. A fault there replaces the whole label, although both
    // pressures are still in the reply.
    reply[7] = Sensor_Fault;
    view = Show_Status(reply, 0, 1, {});
    EXPECT_EQ(view.labelText, QStringLiteral("故障"));
    EXPECT_EQ(view.labelInk, Ink::Red);
    reply[7] = Sensor_OutOfRange;
    EXPECT_EQ(Show_Status(reply, 0, 1, {}).labelText, QStringLiteral("出界"));
}

TEST(StatusDecoding, ValveLampsFollowTheirBits)
{
    Bytes reply = statusReply(8);
    reply[2] = 0x81;  // network valves 1 and 8
    reply[3] = 0x07;
    PanelView view = Show_Status(reply, 0, 1, {});
    // The lamp groups are optional, so this has to be an ASSERT: the lines below dereference them.
    ASSERT_TRUE(view.lamps.net && view.lamps.valves);
    const std::array<Ink, 8> net{Ink::Red,   Ink::Green, Ink::Green, Ink::Green,
                                 Ink::Green, Ink::Green, Ink::Green, Ink::Red};
    EXPECT_EQ(*view.lamps.net, net);
    // The first of these three lamps works the other way round: its set bit gives green, while for
    // the other two a set bit gives red. 0x07 therefore reads green, red, red, and with the low
    // three bits clear each colour flips.
    EXPECT_EQ(*view.lamps.valves, (std::array<Ink, 3>{Ink::Green, Ink::Red, Ink::Red}));

    reply[3] = 0xf8;  // bits 3-7 are not read
    view = Show_Status(reply, 0, 1, {});
    EXPECT_EQ(*view.lamps.valves, (std::array<Ink, 3>{Ink::Red, Ink::Green, Ink::Green}));
}

TEST(StatusDecoding, FrequencyStateShowsFrequenciesInBlueAndTheLabelKeepsItsColour)
{
    Bytes reply = statusReply(State_ShowFrequency);
    // In this state bytes 5 to 7 form one 24-bit frequency, low byte first: 1 + 2 * 256 + 3 *
    // 65536 = 197121. Byte 7 is then no sensor state.
    reply[5] = 0x01;
    reply[6] = 0x02;
    reply[7] = 0x03;
    setFrequency(reply, 1, 16711679);
    // 16711680 is 0xff0000, the first value whose top byte is 0xff; from there on the cell stays
    // empty. One less, 0xfeffff, is still shown as a number.
    setFrequency(reply, 2, 16711680);
    setFrequency(reply, 3, 16777215);
    setFrequency(reply, 64, 2000);
    const PanelView view = Show_Status(reply, 0, 1, {});
    EXPECT_EQ(view.labelText, QStringLiteral("压力频率:197121"));
    // An unset ink means the label keeps the colour it had, unlike Ink::ButtonText, which sets the
    // normal one.
    EXPECT_EQ(view.labelInk, std::nullopt);
    EXPECT_EQ(cellOf(view, 1).text, QStringLiteral("16711679"));
    EXPECT_EQ(cellOf(view, 2).text, QString());
    EXPECT_EQ(cellOf(view, 3).text, QString());
    EXPECT_EQ(cellOf(view, 64).text, QStringLiteral("2000"));
    EXPECT_EQ(cellOf(view, 64).ink, Ink::Blue);
    EXPECT_EQ(view.pane, QStringLiteral("状态:示值为传感器频率"));
}

TEST(StatusDecoding, SetParameterIsDisabledOnlyWhileAFinishedRunWaitsToBeSaved)
{
    for (int state = 0; state < 256; ++state) {
        const PanelView view = Show_Status(statusReply(static_cast<std::uint8_t>(state)), 0, 1, {});
        EXPECT_EQ(view.setParameterEnabled, state != 18 && state != 19) << state;
        EXPECT_EQ(view.Unit_State, state);
    }
}

TEST(StatusDecoding, TheCurrentCellFollowsTheCursorChannel)
{
    EXPECT_EQ(Show_Status(statusReply(8), 0, 12, {}).currentChannel, 12);
    EXPECT_EQ(Show_Status(statusReply(8), 0, 0, {}).currentChannel, 64) << "no channel: the walk's last cell";
    // Both a channel below the range and one above it end on cell 64, so a caller may pass an
    // out-of-range cursor without a check of its own.
    EXPECT_EQ(Show_Status(statusReply(8), 0, 65, {}).currentChannel, 64);
    EXPECT_EQ(valueCellRow(12), 2);
    EXPECT_EQ(valueCellColumn(12), 7);
}

TEST(StatusDecoding, AShortReplyReadsMissingBytesAsZeroAndKeepsTheState)
{
    // An empty reply has no state byte, so Unit_State stays unset, yet the pane still follows the
    // old state 8 passed in. The missing pressures and readings count as zero.
    PanelView view = Show_Status({}, 8, 1, {});
    EXPECT_EQ(view.Unit_State, std::nullopt);
    EXPECT_EQ(view.labelText, QStringLiteral("实时压力:0.0kPa设定应加荷重:0.0kPa"));
    EXPECT_EQ(view.cells.size(), 64u);
    EXPECT_EQ(cellOf(view, 64).text, QStringLiteral("0.000"));
    EXPECT_EQ(view.pane, QStringLiteral("状态:试验已经开始"));

    Bytes reply = statusReply(7);
    // Eleven bytes hold the eight header bytes and channel 1's slot, nothing more. Byte 4 is
    // there, so its 7 wins over the old state 8, and channel 2 reads as zero.
    reply.resize(11);
    reply[8] = 0xe8;  // channel 1: 1000
    reply[9] = 0x03;
    reply[10] = Channel_Highlight;
    view = Show_Status(reply, 8, 1, {});
    EXPECT_EQ(view.Unit_State, 7);
    EXPECT_EQ(cellOf(view, 1).text, QStringLiteral("1.000"));
    EXPECT_EQ(cellOf(view, 1).ink, Ink::Red);
    EXPECT_EQ(cellOf(view, 2).text, QStringLiteral("0.000"));
}

TEST(StatusDecoding, AShortFrequencyReplyNeverFeedsTheCalibrationSamples)
{
    CalibSamples running;
    running.start();
    Bytes reply = statusReply(State_ShowFrequency);
    // One byte short is enough to refuse the samples: a missing byte would read as zero and spoil
    // a zero point, where on the display it does little harm.
    reply.resize(kStatusReplyBytes - 1);
    PanelView view = Show_Status(reply, 0, 1, running);
    EXPECT_EQ(view.calib, std::nullopt);
    EXPECT_FALSE(view.showSave_f0);
    view = Show_Status({1, 2, 3}, State_ShowFrequency, 1, running);
    EXPECT_EQ(view.calib, std::nullopt) << "the old state 11 still reads as frequencies";
    EXPECT_EQ(view.labelText, QStringLiteral("压力频率:0"));
}

TEST(StatusDecoding, CalibrationSamplesFillTwiceThenShiftOnlyWhileACalibrationRuns)
{
    auto frequencyStatus = [](std::uint32_t f) {
        Bytes reply = statusReply(State_ShowFrequency);
        // Each channel gets the base plus its own number, so a stored value names both its reply
        // and its channel: 2064 can only be channel 64 of the 2000 reply.
        for (int c = 1; c <= 64; ++c)
            setFrequency(reply, c, f + static_cast<std::uint32_t>(c));
        return reply;
    };
    CalibSamples samples;
    for (std::uint32_t f : {1000u, 2000u, 3000u}) {
        const PanelView view = Show_Status(frequencyStatus(f), 0, 1, samples);
        EXPECT_FALSE(view.showSave_f0);
        // The decoder hands the new samples back in the view, and the caller has to store them for
        // the next reply. Without this step each reply would be taken as the first.
        if (view.calib)
            samples = *view.calib;
    }
    // Outside a calibration the first two replies fill the two rows and the third is dropped, so
    // the rows still hold 1000 and 2000.
    EXPECT_EQ(samples.Calib_Count, 2);
    EXPECT_EQ(samples.Calib_Data[0][0], 1001);
    EXPECT_EQ(samples.Calib_Data[1][63], 2064) << "samples kept outside a calibration";

    // Starting again makes the rows fill afresh, although two samples were already held.
    samples.start();
    std::vector<bool> shown;
    for (std::uint32_t f : {4000u, 5000u, 6000u}) {
        const PanelView view = Show_Status(frequencyStatus(f), 0, 1, samples);
        ASSERT_TRUE(view.calib);
        samples = *view.calib;
        shown.push_back(view.showSave_f0);
    }
    // Saving is offered only with the third reply, the first that shifts the rows. The 4000 sample
    // drops out, 5000 moves to row 0 and 6000 takes row 1.
    EXPECT_EQ(shown, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(samples.Calib_Data[0][9], 5010);
    EXPECT_EQ(samples.Calib_Data[1][9], 6010);
    EXPECT_EQ(Show_Status(statusReply(8), 0, 1, samples).calib, std::nullopt) << "other states leave them alone";
}

TEST(LoadStatusDecoding, WaitSecondsOnlyInState28)
{
    Bytes reply(kLoadStatusReplyBytes, 0);
    reply[4] = State_Processing;
    // The wait time is in bytes 8 and 9, low byte first: 44 + 1 * 256 = 300 seconds. These bytes
    // stay set for the later states, which must ignore them.
    reply[8] = 44;
    reply[9] = 1;
    PanelView view = Show_LoadStatus(reply, 0);
    EXPECT_EQ(view.Wait_Seconds, 300);
    EXPECT_EQ(view.pane, QStringLiteral("状态：正在处理，请稍后……"));
    reply[4] = 27;
    view = Show_LoadStatus(reply, 0);
    EXPECT_EQ(view.Wait_Seconds, std::nullopt);
    EXPECT_EQ(view.pane, QStringLiteral("状态：正在卸荷，微调中。"));
    reply[4] = 19;
    view = Show_LoadStatus(reply, 0);
    EXPECT_EQ(view.Unit_State, 19);
    // State 19 has a text in the status table but none in the load table, so this decoder leaves
    // the pane alone.
    EXPECT_EQ(view.pane, std::nullopt);
    EXPECT_TRUE(view.cells.empty() && !view.rebuildGrid) << "the grid keeps what the last status showed";
    // Show_Status disables the button in state 19; this decoder leaves it as it was.
    EXPECT_EQ(view.setParameterEnabled, std::nullopt);
}

TEST(LoadStatusDecoding, LabelUsesAFullWidthCommaAndKeepsItsColour)
{
    Bytes reply(kLoadStatusReplyBytes, 0);
    reply[4] = 23;
    reply[0] = 0xe8;  // 1000: 100.0
    reply[1] = 0x03;
    reply[5] = 0x05;
    reply[2] = 0x02;
    reply[3] = 0x01;
    PanelView view = Show_LoadStatus(reply, 0);
    EXPECT_EQ(view.labelText, QStringLiteral("实时压力:0.5kPa，设定应加荷重:100.0kPa"));
    EXPECT_EQ(view.labelInk, std::nullopt);
    ASSERT_TRUE(view.lamps.net && view.lamps.valves);
    EXPECT_EQ((*view.lamps.net)[1], Ink::Red);
    EXPECT_EQ((*view.lamps.valves)[0], Ink::Green);
    reply[7] = Sensor_Fault;
    view = Show_LoadStatus(reply, 0);
    EXPECT_EQ(view.labelText, QStringLiteral("故障"));
    // The fault text appears without red here, while Show_Status colours it. The label's colour is
    // not this decoder's to change.
    EXPECT_EQ(view.labelInk, std::nullopt);
}

TEST(LoadStatusDecoding, AShortReplyChangesOnlyWhatItsBytesHold)
{
    // Three bytes reach only the network valves in byte 2. Unlike Show_Status, missing bytes are
    // not taken as zero: the other valves and the label stay unset. The old state still picks the
    // pane text.
    PanelView view = Show_LoadStatus({0, 0, 0x01}, State_Processing);
    EXPECT_EQ(view.Unit_State, std::nullopt);
    EXPECT_TRUE(view.lamps.net);
    EXPECT_FALSE(view.lamps.valves);
    EXPECT_EQ(view.labelText, std::nullopt);
    EXPECT_EQ(view.Wait_Seconds, std::nullopt) << "no wait time is made up";
    EXPECT_EQ(view.pane, QStringLiteral("状态：正在处理，请稍后……"));

    // Byte 8 alone is only the low half of the wait time, so no seconds are given, not 10. The
    // label needs nothing past byte 7 and is shown.
    Bytes nine(9, 0);
    nine[4] = State_Processing;
    nine[8] = 10;
    view = Show_LoadStatus(nine, 0);
    EXPECT_EQ(view.Unit_State, State_Processing);
    EXPECT_EQ(view.Wait_Seconds, std::nullopt);
    EXPECT_TRUE(view.labelText);
}

TEST(SensorStatusDecoding, PressureSensor)
{
    struct Case {
        std::uint8_t status;
        QString label;
        Ink ink;
        QString pane;
    };
    // Byte 4 does double duty: it is checked as a sensor state first and otherwise is the low byte
    // of the frequency in bytes 4 to 6. 0x10 with 0x0a above it gives 16 + 10 * 256 = 2576. The
    // pressure is in bytes 1 and 2, in tenths.
    const Case cases[] = {
        {Sensor_Fault, "故障", Ink::Red, "状态：压力传感器故障"},
        {Sensor_OutOfRange, "出界", Ink::Red, "状态：压力传感器出界"},
        {0x10, "当前压力值：123.4kPa", Ink::Blue, "状态：压力传感器频率：2576"},  // 0x000a10
    };
    for (const Case& c : cases) {
        const PanelView view = Show_SensorStatus({12, 0xd2, 0x04, 0, c.status, 0x0a, 0, kPressureSensor});
        EXPECT_EQ(view.Unit_State, 12);
        EXPECT_TRUE(view.rebuildGrid);
        EXPECT_TRUE(view.cells.empty()) << "the grid shows only channel numbers";
        EXPECT_EQ(view.labelText, c.label);
        EXPECT_EQ(view.labelInk, c.ink);
        EXPECT_EQ(view.pane, c.pane);
    }
}

TEST(SensorStatusDecoding, DisplacementSensorAndChannelError)
{
    struct Case {
        Bytes reply;
        int channel;
        QString text;
        Ink ink;
        std::optional<QString> pane;
    };
    // Byte 7 names the channel. The reading is unsigned here: 0x8001 gives 32.769, where a status
    // reply shows -0.001. Channel numbers 0 and 66 belong to no channel, so the error text goes to
    // cell 1 and the pane is left alone.
    const Case cases[] = {
        {{12, 220, 5, 0, 208, 7, 0, 12}, 12, "1.500", Ink::Blue, QStringLiteral("状态：第12通道位移传感器频率：2000")},
        {{12, 220, 5, 0, 251, 0, 1, 12}, 12, "故障", Ink::Red, QStringLiteral("状态：第12通道位移传感器故障")},
        {{12, 220, 5, 0, 252, 0, 1, 64}, 64, "出界", Ink::Red, QStringLiteral("状态：第64通道位移传感器频率出界")},
        {{12, 0x01, 0x80, 0, 1, 0, 0, 1}, 1, "32.769", Ink::Blue, QStringLiteral("状态：第1通道位移传感器频率：1")},
        {{12, 1, 0, 0, 1, 0, 0, 66}, 1, "通道错误", Ink::Red, std::nullopt},
        {{12, 1, 0, 0, 1, 0, 0, 0}, 1, "通道错误", Ink::Red, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const PanelView view = Show_SensorStatus(c.reply);
        ASSERT_EQ(view.cells.size(), 1u);
        EXPECT_EQ(view.cells[0].channel, c.channel);
        EXPECT_EQ(view.cells[0].text, c.text);
        EXPECT_EQ(view.cells[0].ink, c.ink);
        EXPECT_EQ(view.currentChannel, c.channel);
        EXPECT_EQ(view.pane, c.pane);
        EXPECT_EQ(view.labelText, std::nullopt);
        // The label text is untouched, but its colour goes back to normal, so a red or blue from
        // an earlier pressure reply doesn't stay.
        EXPECT_EQ(view.labelInk, Ink::ButtonText);
    }
}

TEST(SensorStatusDecoding, AShortReplyChangesOnlyTheState)
{
    // Seven bytes are one too few, and the missing one names the sensor, so nothing but the state
    // in byte 0 can be used. There is no old state to fall back on, so an empty reply yields no
    // state.
    PanelView view = Show_SensorStatus({12, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(view.Unit_State, 12);
    EXPECT_FALSE(view.rebuildGrid);
    EXPECT_FALSE(view.labelText || view.labelInk || view.pane || view.currentChannel);
    EXPECT_EQ(Show_SensorStatus({}).Unit_State, std::nullopt);
}

TEST(StatusDecoding, NoReplyLengthMakesADecoderReadPastItsEnd)
{
    // Run under AddressSanitizer: each reply is exactly as long as it says.
    CalibSamples running;
    // A calibration has to be running, or full frequency replies would not exercise the shifting
    // of samples on every pass.
    running.start();
    for (std::size_t length = 0; length <= kStatusReplyBytes + 1; ++length) {
        // The fill is in every byte, so it is also the state byte wherever the reply is long
        // enough. Each value steers the decoders down a different branch.
        for (std::uint8_t fill : {std::uint8_t{0xff}, State_ShowFrequency, State_Processing, kPressureSensor}) {
            const Bytes reply(length, fill);
            // The old state matters only for lengths up to 4, before byte 4 exists. With the
            // frequency state as the old one, short replies take the frequency branch as well and
            // must still give no samples.
            for (std::uint8_t old : {std::uint8_t{8}, State_ShowFrequency}) {
                const PanelView view = Show_Status(reply, old, 1, running);
                EXPECT_EQ(view.cells.size(), 64u);
                EXPECT_EQ(view.calib.has_value(), length >= kStatusReplyBytes && fill == State_ShowFrequency);
                // The result is not checked; the call is made for its reads, which the sanitizer
                // watches.
                Show_LoadStatus(reply, old);
            }
            EXPECT_EQ(Show_SensorStatus(reply).rebuildGrid, length >= kSensorStatusReplyBytes);
        }
    }
}

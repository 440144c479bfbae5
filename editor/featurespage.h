#pragma once
// The channel features page (node TDTZ, panel Parameter_Channels_Character): state,
// network valve, sensor range and sample direction of each channel as four lists per
// channel, 32 channels at a time in four blocks of eight, scrolled over the 64 channels
// by Scroll_Channels_Character (0..4, one block a step). An operator's pick goes into
// the shown record at once. Channels above the unit's Channel_Total show "不使用" and are
// locked; the valve and range lists open only in expert mode.
#include "editor/channelpage.h"


#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QScrollBar;

namespace editor {

class FeaturesPage : public ChannelPage {
public:
    static constexpr int kPositions = 32;
    static constexpr int kBlock = 8;
    static constexpr int kTitles = 16;  // four row titles per block

    explicit FeaturesPage(PageContext& context);
    ~FeaturesPage() override;

    void fill() override;
    // The valve and range lists follow the mode: a refill at the current position.
    void expertModeChanged() override { refill(); }
    QStringList batchButtons() const override;

    void Show_TDTZ(int position);

    std::array<QComboBox*, kPositions> Combo_Channels_State{};
    std::array<QComboBox*, kPositions> Combo_NetWork_Allot{};
    std::array<QComboBox*, kPositions> Combo_Displacement_Sensor_Measure{};
    std::array<QComboBox*, kPositions> Combo_Sample_Direction{};
    // 0..31 the channel captions, 32..47 the row titles of the four blocks.
    std::array<QLabel*, kPositions + kTitles> Label_Channels_Character{};
    QScrollBar* Scroll_Channels_Character = nullptr;

private:
    // Refills at the scroll bar's position, as the scroll bar does.
    void refill();
    void picked(params::Column<std::uint8_t, params::kChannels> params::CS_Record::*array, int position,
                const QComboBox& list);
};

} // namespace editor

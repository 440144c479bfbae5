/*
 * Shows and edits four settings per channel straight in the frame's shown record, through a fixed
 * window of 32 list columns that slides over the channels. The constructor builds the widgets
 * once; scrolling only changes which channel each column stands for, and Show_TDTZ reloads
 * captions, values and locks. A pick takes the opposite path: picked() turns the column back into
 * a channel index using the current scroll value and writes the list index into the record. The
 * batch buttons change the record first and then refill, so the lists never hold a value of their
 * own that needs storing.
 */
#include "editor/featurespage.h"

#include "editor/batchband.h"
#include "editor/paramframe.h"
#include "platform/desktopinput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace editor {

namespace {

// The last column then reads index 8 * 4 + 31 = 63; a larger value would index past channel 64.
constexpr int kLastPosition = 4;  // position 4 shows channels 33 to 64

// The item of a stored value; a value the list has no item for shows none.
void showValue(QComboBox& list, std::uint8_t value)
{
    // With six items, a stored 5 selects the last one, while a stored 6 gives -1 and a blank list.
    // The record keeps the odd value until the operator picks another.
    list.setCurrentIndex(value < list.count() ? value : -1);
}

} // namespace

FeaturesPage::FeaturesPage(PageContext& context)
    : ChannelPage(context, "Parameter_Channels_Character")
{
    auto* outer = new QHBoxLayout(panel_);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frameBox = new QGroupBox(QStringLiteral("通道特征"), panel_);
    auto* grid = new QGridLayout(frameBox);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);

    // Ties one row of lists to its widget array and its record column, so a single picked() serves
    // all four rows.
    struct ListSpec {
        const char* title;
        std::array<QComboBox*, kPositions>* lists;
        const char* name;
        QStringList items;
        params::Column<std::uint8_t, params::kChannels> params::CS_Record::*array;
    };
    // The position of an item is the value stored: "黄土单线" is stored as 2, and network valve "1" as
    // 0. Reordering or inserting items would change the meaning of existing records.
    const ListSpec specs[4] = {
        {"状态", &Combo_Channels_State, "Combo_Channels_State",
         {QStringLiteral("不使用"), QStringLiteral("固结"), QStringLiteral("黄土单线"), QStringLiteral("黄土双线"),
          QStringLiteral("黄双水上"), QStringLiteral("黄双水下")},
         &params::CS_Record::TDZT},
        {"网络阀", &Combo_NetWork_Allot, "Combo_NetWork_Allot",
         {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
          QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")},
         &params::CS_Record::WLFP},
        {"量程", &Combo_Displacement_Sensor_Measure, "Combo_Displacement_Sensor_Measure",
         {QStringLiteral("10mm"), QStringLiteral("20mm")}, &params::CS_Record::WYCGQLC},
        {"方向", &Combo_Sample_Direction, "Combo_Sample_Direction", {QStringLiteral("垂直"), QStringLiteral("水平")},
         &params::CS_Record::CZSP},
    };
    // Each block: a row of channel captions, then the four rows of lists, each with its title.
    constexpr int kRowsPerBlock = 5;
    for (int block = 0; block < kPositions / kBlock; ++block) {
        // Block 2 starts at grid row 10: captions in row 10, lists in rows 11 to 14.
        const int top = block * kRowsPerBlock;
        for (int r = 0; r < 4; ++r) {
            auto* title = new QLabel(QString::fromUtf8(specs[r].title), frameBox);
            // Titles are numbered after the 32 captions: block 1, row 2 gives 32 + 4 + 2 = 38.
            title->setObjectName(QStringLiteral("Label_Channels_Character_%1").arg(kPositions + block * 4 + r));
            Label_Channels_Character[static_cast<std::size_t>(kPositions + block * 4 + r)] = title;
            grid->addWidget(title, top + 1 + r, 0);
        }
        for (int place = 0; place < kBlock; ++place) {
            const int i = block * kBlock + place;
            auto* label = new QLabel(frameBox);
            label->setObjectName(QStringLiteral("Label_Channels_Character_%1").arg(i));
            label->setAlignment(Qt::AlignCenter);
            reserveCaption(label);
            Label_Channels_Character[static_cast<std::size_t>(i)] = label;
            grid->addWidget(label, top, place + 1);
            for (int r = 0; r < 4; ++r) {
                auto* list = new QComboBox(frameBox);
                list->setObjectName(QStringLiteral("%1_%2").arg(QString::fromUtf8(specs[r].name)).arg(i));
                list->setEditable(false);
                list->addItems(specs[r].items);
                list->setMinimumWidth(70);
                (*specs[r].lists)[static_cast<std::size_t>(i)] = list;
                grid->addWidget(list, top + 1 + r, place + 1);
                // activated is emitted for the operator's choice only, not for setCurrentIndex, so
                // refilling does not write back. The column pointer is captured by value because
                // specs ends with the constructor.
                QObject::connect(list, &QComboBox::activated, this,
                                 [this, array = specs[r].array, i, list] { picked(array, i, *list); });
            }
        }
    }
    outer->addWidget(frameBox, 1);
    Scroll_Channels_Character = new QScrollBar(Qt::Vertical, panel_);
    Scroll_Channels_Character->setObjectName(QStringLiteral("Scroll_Channels_Character"));
    Scroll_Channels_Character->setRange(0, kLastPosition);
    Scroll_Channels_Character->setPageStep(1);
    Scroll_Channels_Character->setTracking(true);
    outer->addWidget(Scroll_Channels_Character);
    // Nothing has to be stored before scrolling, since each pick is already in the record.
    QObject::connect(Scroll_Channels_Character, &QScrollBar::valueChanged, this, [this] { refill(); });
    platform::scrollPageWith(*panel_, *Scroll_Channels_Character);

    if (band_) {
        QObject::connect(band_->Command_SameTDTZ, &QPushButton::clicked, this, [this] {
            runBatch([this](const batch::Range& r) { batch::copyFirst(frame_.shownRecord().TDZT, r); }, [this] { refill(); });
        });
        QObject::connect(band_->Command_Direction, &QPushButton::clicked, this, [this] {
            runBatch([this](const batch::Range& r) {
                batch::setDirections(frame_.shownRecord().CZSP, r, band_->Check_Direction->isChecked());
            }, [this] { refill(); });
        });
    }
    panel_->hide();
}

FeaturesPage::~FeaturesPage() = default;

void FeaturesPage::fill()
{
    Show_TDTZ(Scroll_Channels_Character->value());
}

QStringList FeaturesPage::batchButtons() const
{
    return {QStringLiteral("Command_SameTDTZ"), QStringLiteral("Command_Direction"), QStringLiteral("Check_Direction")};
}

// Expects a position from 0 to kLastPosition, as the scroll bar's range ensures.
void FeaturesPage::Show_TDTZ(int position)
{
    const int total = channelTotal();
    const params::CS_Record& record = frame_.shownRecord();
    for (int i = 0; i < kPositions; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // Channels count from 1, columns from 0: position 2, column 5 gives channel 22 and index
        // 21.
        const int channel = kBlock * position + i + 1;
        const auto index = static_cast<std::size_t>(channel - 1);
        Label_Channels_Character[at]->setText(QStringLiteral("第%1通道").arg(channel));
        showValue(*Combo_NetWork_Allot[at], record.WLFP[index]);
        showValue(*Combo_Displacement_Sensor_Measure[at], record.WYCGQLC[index]);
        showValue(*Combo_Sample_Direction[at], record.CZSP[index]);
        // Only the display is overridden for a channel beyond the total; its stored state stays
        // unchanged.
        const bool used = channel <= total;
        // A channel the unit does not have reads "不使用", whatever the record holds.
        showValue(*Combo_Channels_State[at], used ? record.TDZT[index] : 0);
        Combo_Channels_State[at]->setEnabled(used);
        Combo_Sample_Direction[at]->setEnabled(used);
        Combo_NetWork_Allot[at]->setEnabled(used && state_.Expert_Mode);
        Combo_Displacement_Sensor_Measure[at]->setEnabled(used && state_.Expert_Mode);
    }
}

void FeaturesPage::refill()
{
    // Held until the lists are filled, because picked() ignores changes while the frame is
    // loading.
    ParamFrame::Loading loading(frame_);
    Show_TDTZ(Scroll_Channels_Character->value());
}

void FeaturesPage::picked(params::Column<std::uint8_t, params::kChannels> params::CS_Record::*array, int position,
                          const QComboBox& list)
{
    // Without the index check, a list showing no item would store -1 as 255.
    if (frame_.Is_Loading() || list.currentIndex() < 0)
        return;
    frame_.operatorEdited();
    // Must mirror the mapping in Show_TDTZ: scroll value 3, column 10 gives index 34, the list
    // captioned channel 35.
    const int index = kBlock * Scroll_Channels_Character->value() + position;
    (frame_.shownRecord().*array)[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(list.currentIndex());
}

} // namespace editor

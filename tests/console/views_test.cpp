// The next-collection-time and applied-load views from the reply bytes of codes 29 and
// 30, and how the reply handling shows them.
#include "console/views.h"
#include "tests/console/operator_fakeconsole.h"

#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

using consoletest::FakeConsole;

// Stores the low 24 bits, low byte first, and drops anything above them: 3725 (0x0E8D) becomes 8D
// 0E 00. The caller must leave three bytes from at onwards.
void putU24(platform::Bytes& data, std::size_t at, std::uint32_t v)
{
    data[at] = v & 0xFF;
    data[at + 1] = (v >> 8) & 0xFF;
    data[at + 2] = (v >> 16) & 0xFF;
}

// One header row is added to the channels, and 21 rows fill the full height of 6975, hence the
// limit of twenty channels. The product is divided last: 9 * 6975 / 21 gives 2989, whereas
// dividing first would give 2988. Beyond the limit the height stays at 6975 and the scroll bar
// takes 240 from column 1.
TEST(NextTimeView, LayoutFitsUpToTwentyChannelsWithoutAScrollBar)
{
    const auto eight = console::nextTimeLayout(8);
    EXPECT_EQ(eight.rows, 9);
    EXPECT_EQ(eight.gridHeight, 9 * 6975 / 21);
    EXPECT_EQ(eight.windowHeight, 9 * 6975 / 21 + 495);
    EXPECT_FALSE(eight.scrollBar);
    EXPECT_EQ(eight.column1, 3735 - 1300);

    const auto many = console::nextTimeLayout(32);
    EXPECT_EQ(many.rows, 33);
    EXPECT_EQ(many.gridHeight, 6975);
    EXPECT_TRUE(many.scrollBar);
    EXPECT_EQ(many.column1, 3735 - 1300 - 240);

    EXPECT_EQ(console::nextTimeLayout(0).rows, 1);
}

// 3725 seconds are 1 h, 2 min and 5 s. With all 24 bits set, 16777215 means no time and gives an
// empty cell, and 360000 shows that hours may run past two digits. Channel 64 starts at 3 * 63 =
// 189.
TEST(NextTimeView, RowsShowEachChannelsTimeAsHoursMinutesSeconds)
{
    platform::Bytes data(192, 0);
    putU24(data, 0, 3725);
    putU24(data, 3, 16777215);
    putU24(data, 6, 360000);
    putU24(data, 189, 59);  // channel 64
    const auto rows = console::nextTimeRows(data, 64);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 64u);
    EXPECT_EQ((*rows)[0][0], QStringLiteral("第1通道"));
    EXPECT_EQ((*rows)[0][1], QStringLiteral("01:02:05"));
    EXPECT_EQ((*rows)[1][1], QString());
    EXPECT_EQ((*rows)[2][1], QStringLiteral("100:00:00"));
    EXPECT_EQ((*rows)[63][0], QStringLiteral("第64通道"));
    EXPECT_EQ((*rows)[63][1], QStringLiteral("00:00:59"));

    EXPECT_TRUE(console::nextTimeRows(platform::Bytes(24, 0), 8)) << "3 bytes a channel in use";
    EXPECT_FALSE(console::nextTimeRows(platform::Bytes(23, 0), 8));
    EXPECT_FALSE(console::nextTimeRows(platform::Bytes{}, 1));
}

// Loads are two bytes each from offset 1 + 8 * (stage - 1), in tenths of a kPa; times are three
// bytes each from 195. Stage 24's time ends at offset 266, so 267 bytes is the least that works. A
// load without a time reads as not yet applied, and a zero load blanks both cells.
TEST(LoadsView, RowsShowLoadAndApplyTimeOfEachStage)
{
    platform::Bytes data(267, 0);
    data[1] = 125;  // stage 1: 12.5 kPa, not loaded yet
    data[1 + 8] = 0x10;
    data[2 + 8] = 0x27;  // stage 2: 10000 -> 1000.0 kPa
    putU24(data, 195 + 3, 3725);
    data[1 + 8 * 23] = 1;   // stage 24
    putU24(data, 195 + 3 * 23, 1);
    const auto rows = console::loadRows(data);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 24u);
    EXPECT_EQ((*rows)[0], (std::array<QString, 3>{QStringLiteral("第1级"), QStringLiteral("12.5"),
                                                  QStringLiteral("没有加荷")}));
    EXPECT_EQ((*rows)[1], (std::array<QString, 3>{QStringLiteral("第2级"), QStringLiteral("1000.0"),
                                                  QStringLiteral("01:02:05")}));
    EXPECT_EQ((*rows)[2], (std::array<QString, 3>{QStringLiteral("第3级"), QString(), QString()}));
    EXPECT_EQ((*rows)[23][1], QStringLiteral("0.1"));
    EXPECT_EQ((*rows)[23][2], QStringLiteral("00:00:01"));

    EXPECT_FALSE(console::loadRows(platform::Bytes(266, 0)));
}

// showModal just records the window and returns, so a test can inspect it without an event loop
// waiting for someone to close it. showModeless really shows the window, because the loess test
// depends on its being open and later closed. The pointers are not owned.
class RecordingHost : public console::ViewHost {
public:
    void showModal(QDialog& window) override { modal.push_back(&window); }
    void showModeless(QDialog& window) override
    {
        modeless.push_back(&window);
        window.show();
    }
    std::vector<QDialog*> modal;
    std::vector<QDialog*> modeless;
};

TEST(ReplyViews, ViewsAreFilledFromTheReplyOfTheirUnitAndShownModally)
{
    FakeConsole console;
    RecordingHost host;
    console::ReplyViews views(console, host);
    // The counts differ so that the unit matters: index 1 has two channels and gives three rows
    // with the header, while unit 1's count would give five.
    console.inUse = {4, 2};
    platform::Bytes data(192, 0);
    putU24(data, 3, 61);
    views.showNextTime(1, data);
    ASSERT_EQ(host.modal.size(), 1u);
    QTableWidget* grid = views.nextTimeWindow()->ShowGrid;
    EXPECT_EQ(views.nextTimeWindow()->windowTitle(), QStringLiteral("到下次采集数据需要时间"));
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("通道号"));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("需要时间"));
    EXPECT_EQ(grid->item(2, 0)->text(), QStringLiteral("第2通道"));
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("00:01:01"));
    EXPECT_FALSE(grid->isHidden());

    platform::Bytes loads(267, 0);
    loads[1] = 50;
    views.showPlusPressure(0, loads);
    ASSERT_EQ(host.modal.size(), 2u);
    QTableWidget* loadGrid = views.loadsWindow()->ShowGrid;
    EXPECT_EQ(views.loadsWindow()->windowTitle(), QStringLiteral("已加载荷重信息"));
    ASSERT_EQ(loadGrid->rowCount(), 25);
    EXPECT_EQ(loadGrid->item(0, 1)->text(), QStringLiteral("荷重(kPa)"));
    EXPECT_EQ(loadGrid->item(0, 2)->text(), QStringLiteral("加荷时间"));
    EXPECT_EQ(loadGrid->item(1, 1)->text(), QStringLiteral("5.0"));
    EXPECT_EQ(loadGrid->item(24, 0)->text(), QStringLiteral("第24级"));
    EXPECT_TRUE(console.fake.records().empty());
}

// Sixteen channels need 48 bytes, so 47 is one short, and 100 is below the 267 of the loads reply.
// The messages number the units from one, index plus one.
TEST(ReplyViews, AShortReplyIsReportedAndNotShown)
{
    FakeConsole console;
    RecordingHost host;
    console::ReplyViews views(console, host);
    console.inUse = {16, 16};
    views.showNextTime(0, platform::Bytes(47, 0));
    views.showPlusPressure(1, platform::Bytes(100, 0));
    EXPECT_TRUE(host.modal.empty());
    EXPECT_EQ(console.fake.messageTexts(), (QStringList{QStringLiteral("第1台采集器的回答不完整，无法显示。"),
                                                        QStringLiteral("第2台采集器的回答不完整，无法显示。")}));
}

TEST(ReplyViews, TheLoessDialogIsShownOnceAndRefreshedByEveryReply)
{
    FakeConsole console;
    RecordingHost host;
    console::ReplyViews views(console, host);
    views.showLoessCriterion(1, {0, 0xF4, 0x01});
    // The value follows the first byte, low byte first: 0x03E8 = 1000, shown as 1.000mm. The first
    // reply carried 500, so the label proves that the open dialog was refreshed.
    views.showLoessCriterion(1, {1, 0xE8, 0x03});
    EXPECT_EQ(host.modeless.size(), 1u);
    EXPECT_TRUE(host.modal.empty());
    EXPECT_EQ(views.loessDialog()->windowTitle(), QStringLiteral("第2台采集器，查看/修改黄土浸水判别标准"));
    EXPECT_EQ(views.loessDialog()->logic().labelText(), QStringLiteral("自动判定1.000mm"));
    views.loessDialog()->close();
    // Closing ends the query for the dialog's own unit and leaves the other unit's flag set.
    EXPECT_FALSE(console.loessQuery[1]);
    EXPECT_TRUE(console.loessQuery[0]);
    views.showLoessCriterion(0, {0, 0, 0});
    EXPECT_EQ(host.modeless.size(), 2u) << "brought back by the next reply once closed";
}

} // namespace

// The live channel view as the console runs it: Form_ShowData over the console's
// requests, filled from replies of code 32 and the unit's send copy.
#include "console/commandcode.h"
#include "console/livecommands.h"
#include "records/liveview.h"
#include "tests/console/operator_fakeconsole.h"
#include "tests/records/runimagebuilder.h"
#include "tests/records/sendcopywriter.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using consoletest::FakeConsole;
using records::Form_ShowData;
using testsupport::TempHome;

namespace {

const QString kPassword = QStringLiteral("test-password");

// A reply for channel 1 of a unit: a t90 stage of 16 readings, then plain stages.
platform::Bytes reply(int plainStages, bool t90First = true)
{
    // Stages are laid one after another from the end of the run header, each record call returning
    // the offset where the next begins. The numbers are raw: the tests see pressure 500 as "50.0"
    // and reading 160 as "0.160".
    testsupport::ImageBuilder b(1, 600);
    std::size_t at = records::kRunHeaderSize;
    if (t90First)
        at = b.record(at, 0x00, 125, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160}, 170, 4);
    // Plain stages carry a single reading each, and every value depends on i so that a cell shows
    // which stage it came from: the first has pressure 250 and reading 200, the second 500 and
    // 201.
    for (int i = 0; i < plainStages; ++i)
        at = b.record(at, 0x02, static_cast<std::uint16_t>(250 * (i + 1)), {static_cast<std::uint16_t>(200 + i)},
                      static_cast<std::uint16_t>(210 + i), 2);
    // The two bytes of the end mark follow the last stage directly.
    b.image[at] = 0x08;
    b.image[at + 1] = 1;
    // The length counts from behind the run header up to and including the end mark, hence the 2
    // added and the header size taken off.
    return b.block(1, at + 2 - records::kRunHeaderSize);
}

// True when nothing was drawn: a single pixel differing from the background is enough to make it
// false. The comparison image takes over size and format because QImage treats images that differ
// in either as unequal.
bool blank(const records::PlotPicture& picture)
{
    QImage filled(picture.image.size(), picture.image.format());
    filled.fill(picture.background);
    return picture.image == filled;
}

// Member order matters here: commands holds on to console, and view is built from commands and
// console.fake, so each must be declared after what it uses. Every test gets a fresh set, with the
// send copy of unit 0 already written.
class LiveView : public ::testing::Test {
protected:
    TempHome home;
    params::CS_Record record;
    FakeConsole console;
    console::LiveChannelCommands commands{console};
    Form_ShowData view{commands, console.fake};

    void SetUp() override
    {
        testsupport::setDatabasePassword(home.path(), kPassword);
        // The record's arrays count channels from 0, so slot 0 is what the view shows for channel
        // 1.
        record.GCMC[0] = QStringLiteral("工程甲");
        record.GCBH[0] = QStringLiteral("GC-1");
        record.TYBH[0] = QStringLiteral("A-1");
        record.TDZT[0] = 1;
        // Gives the pressures 12.5, 25, 37.5 and 50. The stages built by reply(2), raw 125, 250
        // and 500, are the first, second and fourth of these in tenths.
        for (int i = 0; i < 4; ++i) {
            record.HZ[i] = 12.5f * (i + 1);
            record.PWJG[i] = 5;
        }
        testsupport::writeSendCopy(0, record, kPassword);
    }

    // The item is used without a null check, so a cell that is expected to be blank must still
    // hold an item with empty text.
    QString cell(QTableWidget* grid, int row, int column) { return grid->item(row, column)->text(); }
};

} // namespace

TEST_F(LiveView, AReplyFillsTheCaptionLabelsGridsAndCurves)
{
    // The unit counts from 0 and the channel from 1; the caption shows both from 1.
    view.ShowData(0, 1, reply(2));
    EXPECT_TRUE(console.fake.records().empty());
    EXPECT_EQ(view.windowTitle(), QStringLiteral("第1台采集器，第1通道数据"));
    EXPECT_EQ(view.Label_GCMC->text(), QStringLiteral("工程甲"));
    EXPECT_EQ(view.Label_GCBH->text(), QStringLiteral("GC-1"));
    EXPECT_EQ(view.Label_TYBH->text(), QStringLiteral("土样编号：A-1"));
    EXPECT_EQ(view.Label_BCSJ->text(), QString());

    EXPECT_EQ(cell(view.Grid_Step, 0, 5), QStringLiteral("稳定值"));
    EXPECT_EQ(cell(view.Grid_Step, 1, 1), QStringLiteral("CTP"));
    EXPECT_EQ(cell(view.Grid_Step, 1, 3), QStringLiteral("5.0"));
    // Row 0 holds the headings, so stage n stands in row n: the t90 stage in row 1, the plain ones
    // in rows 2 and 3, and row 4 stays blank.
    EXPECT_EQ(cell(view.Grid_Step, 3, 1), QStringLiteral("CP"));
    EXPECT_EQ(cell(view.Grid_Step, 3, 2), QStringLiteral("50.0"));
    EXPECT_EQ(cell(view.Grid_Step, 4, 0), QString());
    // The first stage's readings; the 16th at 64 minutes.
    EXPECT_EQ(cell(view.Grid_Data, 0, 2), QStringLiteral("采集时间"));
    EXPECT_EQ(cell(view.Grid_Data, 16, 0), QStringLiteral("第16次"));
    EXPECT_EQ(cell(view.Grid_Data, 16, 1), QStringLiteral("0.160"));
    EXPECT_EQ(cell(view.Grid_Data, 16, 2), QStringLiteral("01:04:00"));
    EXPECT_FALSE(blank(view.hpPicture()));
    EXPECT_FALSE(blank(view.t90Picture()));

    // A plain stage: its one reading, and no t90 curve.
    view.Grid_Step_Click(2);
    EXPECT_EQ(cell(view.Grid_Data, 1, 1), QStringLiteral("0.200"));
    // The t90 stage had filled rows 1 to 16 just before, so this fails if a shorter stage leaves
    // the old readings standing.
    EXPECT_EQ(cell(view.Grid_Data, 2, 0), QString());
    EXPECT_TRUE(blank(view.t90Picture()));
    // A row without stage, and the header row, change nothing.
    view.Grid_Step_Click(1);
    // Three stages fill rows 1 to 3, so row 5 has none. The t90 stage chosen just before must stay
    // on show through this click and the next.
    view.Grid_Step_Click(5);
    view.Grid_Step_Click(0);
    EXPECT_EQ(cell(view.Grid_Data, 16, 2), QStringLiteral("01:04:00"));
    view.Grid_Step->setCurrentCell(0, 2);  // the header row is never current
    EXPECT_EQ(view.Grid_Step->currentRow(), 1);
    EXPECT_FALSE(blank(view.t90Picture()));

    // Adding 7 before the integer division by 15 rounds to the nearest pixel: 1642 / 15 gives 109.
    EXPECT_EQ(view.Grid_Step->columnWidth(5), (1635 + 7) / 15);
    // The reading grid's last column ends at the grid's inner edge.
    EXPECT_EQ(view.Grid_Data->columnWidth(2), (4095 + 7) / 15 - 2 * view.Grid_Data->frameWidth() - 2 * ((1200 + 7) / 15));
}

TEST_F(LiveView, AReplyWithoutStagesLeavesNothingOfTheChannelBefore)
{
    view.ShowData(0, 1, reply(2));
    // The reply is an end mark alone, so it decodes to no stage while the view still holds the
    // three of channel 1.
    view.ShowData(0, 2, platform::Bytes{0x08, 1});
    EXPECT_EQ(view.windowTitle(), QStringLiteral("第1台采集器，第2通道数据"));
    EXPECT_TRUE(view.Stage_List().empty());
    EXPECT_EQ(cell(view.Grid_Step, 1, 1), QString());
    EXPECT_EQ(cell(view.Grid_Step, 0, 0), QStringLiteral("压力级"));
    EXPECT_EQ(cell(view.Grid_Data, 1, 1), QString());
    EXPECT_EQ(cell(view.Grid_Data, 0, 0), QStringLiteral("采集次数"));
    EXPECT_TRUE(blank(view.t90Picture()));
    EXPECT_FALSE(blank(view.hpPicture()));  // its frame with the origin alone
    // Row 1 had a stage under the previous reply; clicking it now must not bring back the old
    // readings.
    view.Grid_Step_Click(1);
    EXPECT_EQ(cell(view.Grid_Data, 1, 1), QString());
}

// The snapshot is read again only for another unit or a send copy that changed.
TEST_F(LiveView, TheSnapshotIsReadAgainOnlyWhenItsSendCopyOrUnitChanges)
{
    const QString path = params::sendGJPath(0);
    view.ShowData(0, 1, reply(1));
    ASSERT_EQ(view.Label_GCMC->text(), QStringLiteral("工程甲"));

    // The same size and time: the menu's request while the window is open reads nothing.
    const QDateTime written = QFileInfo(path).lastModified();
    const qint64 size = QFileInfo(path).size();
    // The new name takes as many bytes as the old one, which keeps the file size equal. The
    // assertion below guards this, since a changed size would by itself cause a new read.
    testsupport::changeSendCopy(0, kPassword, "UPDATE BH SET GCMC = '工程乙' WHERE ID = 1");
    ASSERT_EQ(QFileInfo(path).size(), size);
    {
        QFile f(path);
        // QFile sets a file time only on an open file. The inner block closes it again before the
        // view looks at the copy.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    view.ShowData(0, 1, reply(1));
    // The old name proves that the file was not read, as its content already holds the new one.
    EXPECT_EQ(view.Label_GCMC->text(), QStringLiteral("工程甲"));

    // A newer send copy is read.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Only the time moves now, the content having been changed earlier. Ten seconds are enough
        // to show even where the file system keeps coarse times.
        ASSERT_TRUE(f.setFileTime(written.addSecs(10), QFileDevice::FileModificationTime));
    }
    view.ShowData(0, 1, reply(1));
    EXPECT_EQ(view.Label_GCMC->text(), QStringLiteral("工程乙"));

    // The other unit's reply is decoded with its own send copy, read from a cleared snapshot.
    params::CS_Record second;
    // Slot 1 is channel 2, the channel asked for below. Slot 0 stays unset, so the name can only
    // come from the right unit and channel.
    second.GCMC[1] = QStringLiteral("工程丙");
    testsupport::writeSendCopy(1, second, kPassword);
    view.ShowData(1, 2, reply(1));
    EXPECT_EQ(view.Label_GCMC->text(), QStringLiteral("工程丙"));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("第2台采集器，第2通道数据"));
    EXPECT_EQ(cell(view.Grid_Step, 1, 1), QStringLiteral("TP"));  // channel 2 of unit 2 is unused
    EXPECT_TRUE(console.fake.records().empty());
}

TEST_F(LiveView, AMissingSendCopyIsToldOncePerReplyAndShowsTheStagesBeforeT90)
{
    ASSERT_TRUE(QFile::remove(params::sendGJPath(0)));
    // Two plain stages come first, so there is something to show before the decoder reaches the
    // stage that needs the send copy.
    const platform::Bytes data = reply(2, false);
    platform::Bytes withT90 = data;
    withT90.pop_back();
    withT90.pop_back();  // the end mark gives way to a t90 stage
    testsupport::ImageBuilder b(1, 100);
    b.record(records::kRunHeaderSize, 0x00, 500, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const platform::Bytes t90 = b.block(1, 40);
    withT90.insert(withT90.end(), t90.begin(), t90.end());

    view.ShowData(0, 1, withT90);
    ASSERT_EQ(console.fake.records().size(), 1u);
    const platform::MessageBoxSpec& box = console.fake.records()[0].box;
    EXPECT_EQ(box.title, QStringLiteral("提示"));
    EXPECT_EQ(box.icon, platform::BoxIcon::Exclamation);
    EXPECT_TRUE(box.text.contains(QStringLiteral("SendGJ1.ini"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("t90"))) << box.text.toStdString();
    // Decoding stops at the t90 stage but keeps the two plain ones before it. Without the snapshot
    // the type reads "P", where the first test has "CP".
    EXPECT_EQ(view.Stage_List().size(), 2u);
    EXPECT_EQ(cell(view.Grid_Step, 2, 1), QStringLiteral("P"));
    EXPECT_EQ(cell(view.Grid_Step, 3, 1), QString());

    // The next reply tries again; once the copy is there it is read.
    view.ShowData(0, 1, withT90);
    // A failed read is not remembered: the same reply tries the file again and brings a second
    // message.
    EXPECT_EQ(console.fake.records().size(), 2u);
    testsupport::writeSendCopy(0, record, kPassword);
    view.ShowData(0, 1, withT90);
    EXPECT_EQ(console.fake.records().size(), 2u);
    EXPECT_EQ(view.Stage_List().size(), 3u);
    EXPECT_EQ(cell(view.Grid_Step, 3, 1), QStringLiteral("CTP"));
}

TEST_F(LiveView, ABrokenSendCopyAfterItsT90TableSaysNothingOfT90)
{
    // The row with ID 65 makes reading fail at table BH, when the t90 table has already been read.
    // Both stages of the reply are therefore still decoded, and the message names BH alone.
    testsupport::changeSendCopy(0, kPassword, "INSERT INTO BH (ID, GCMC) VALUES (65, 'x')");
    view.ShowData(0, 1, reply(1));
    ASSERT_EQ(console.fake.records().size(), 1u);
    EXPECT_TRUE(console.fake.records()[0].box.text.contains(QStringLiteral("BH"))) << console.fake.records()[0].box.text.toStdString();
    EXPECT_FALSE(console.fake.records()[0].box.text.contains(QStringLiteral("t90")));
    EXPECT_EQ(view.Stage_List().size(), 2u);
}

TEST_F(LiveView, TheButtonsAskTheConsoleForTheChannelTheyChoose)
{
    struct Case {
        const char* name;
        int channel;
        std::uint8_t inUse;
        std::uint8_t total;
        // A pointer to member lets each row of the table name its button; it is applied to the
        // view in the loop.
        QPushButton* Form_ShowData::*button;
        int asked;  // 0: nothing queued
    };
    // The last channel is the smaller of inUse and total: with 8 in use but a total of 4, next
    // from channel 4 wraps to 1. From channel 10 of 8, next goes to 1 and previous to 8.
    const Case cases[] = {
        {"next wraps after the last", 8, 8, 64, &Form_ShowData::Command_next, 1},
        {"next", 3, 8, 64, &Form_ShowData::Command_next, 4},
        {"previous wraps before the first", 1, 8, 64, &Form_ShowData::Command_prev, 8},
        {"previous", 3, 8, 64, &Form_ShowData::Command_prev, 2},
        {"next beyond the channels in use", 10, 8, 64, &Form_ShowData::Command_next, 1},
        {"previous beyond the channels in use", 10, 8, 64, &Form_ShowData::Command_prev, 8},
        {"refresh", 3, 8, 64, &Form_ShowData::Command_refresh, 3},
        {"channels limited by the unit", 4, 8, 4, &Form_ShowData::Command_next, 1},
        {"no channel in use: refresh", 1, 0, 64, &Form_ShowData::Command_refresh, 1},
    };
    for (const Case& c : cases) {
        console.queued.clear();
        // The counts must be set before ShowData, which enables or disables the buttons by them;
        // click() on a disabled button does nothing.
        console.inUse[0] = c.inUse;
        console.channelTotal[0] = c.total;
        view.ShowData(0, static_cast<std::uint8_t>(c.channel), reply(1));
        (view.*c.button)->click();
        // Stops the test on failure, because the lines below index the first queued command.
        ASSERT_EQ(console.queued.size(), 1u) << c.name;
        EXPECT_EQ(console.queued[0].index, 0) << c.name;
        EXPECT_EQ(console.queued[0].code, console::Comm_ShowData) << c.name;
        EXPECT_EQ(console.queued[0].para1, c.asked) << c.name;
        EXPECT_EQ(console.queued[0].para2, 0) << c.name;
    }
}

TEST_F(LiveView, WithoutChannelsInUseOnlyRefreshStaysAndOtherUnitsAreRefused)
{
    console.inUse[0] = 0;
    view.ShowData(0, 1, reply(1));
    EXPECT_FALSE(view.Command_next->isEnabled());
    EXPECT_FALSE(view.Command_prev->isEnabled());
    EXPECT_TRUE(view.Command_refresh->isEnabled());

    // A download finished while the window is open: the click reads the unit's channels.
    console.inUse[0] = 8;
    view.ShowData(0, 1, reply(1));
    // The count drops after the reply was shown. Previous from channel 1 must wrap to 6, the count
    // at the time of the click, and not to the 8 known when the window was filled.
    console.inUse[0] = 6;
    view.Command_prev->click();
    ASSERT_EQ(console.queued.size(), 1u);
    EXPECT_EQ(console.queued[0].para1, 6);

    console.queued.clear();
    // The view still shows unit 0 while the console has moved to unit 1, so the click queues
    // nothing and a message names the unit shown, counted from 1.
    console.currentUnit = 1;
    view.Command_next->click();
    EXPECT_TRUE(console.queued.empty());
    EXPECT_EQ(console.fake.messageTexts(), QStringList{QStringLiteral("第1台采集器不是当前采集器，命令没有发出。")});
}

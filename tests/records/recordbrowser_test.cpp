// The record browser driven as the operator uses it, on a small record database written
// with the run writer's inserts: the run tree, the run view, the stage and reading views
// with their curves, the switch to the deformation-data databases, and what the window
// does with a database that does not open or a query that fails.
#include "records/viewwidgets.h"
#include "tests/records/browsing.h"
#include "tests/support/gridcolumns.h"
#include "tests/support/screenchild.h"
#include "tests/support/textink.h"

#include <QApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace records;
using platform::FakePrompter;
using testsupport::TempHome;

using namespace browsing;

TEST_F(BrowserTest, TheTreeListsNamesNumbersAndSaveTimesInOrderWithTheirKeys)
{
    // The runs are stored out of order: Beta before Alpha, N-1 before N-0, unit 2 before unit 1.
    // The order the tree shows is therefore its own and not that of the inserts. Two of the runs
    // share name, number and second and differ only by unit, a case in which a lookup by time
    // alone cannot tell them apart.
    store({channel(run(QStringLiteral("Beta"), QStringLiteral("N-2"), QStringLiteral("2024-03-02 08:00:00")), 1, QStringLiteral("B1")),
           channel(run(QStringLiteral("Alpha"), QStringLiteral("N-1"), QStringLiteral("2024-03-01 10:00:00"), 2), 1, QStringLiteral("A1")),
           channel(run(QStringLiteral("Alpha"), QStringLiteral("N-1"), QStringLiteral("2024-03-01 10:00:00"), 1), 1, QStringLiteral("A2")),
           channel(run(QStringLiteral("Alpha"), QStringLiteral("N-0"), QStringLiteral("2024-02-01 09:30:05")), 1, QStringLiteral("A3"))});
    DataBaseForm w(prompter);
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("数据库"));
    EXPECT_EQ(w.prompt()->text(), QStringLiteral("请选择土样编号"));
    // isVisibleTo asks whether the view would show if the window did, so the check does not depend
    // on the window itself being on the screen.
    EXPECT_FALSE(w.runView()->isVisibleTo(&w));
    EXPECT_FALSE(w.deleteButton()->isEnabled());
    EXPECT_FALSE(w.exportButton()->isEnabled());
    EXPECT_FALSE(w.unitCombo()->isVisibleTo(&w));

    ASSERT_EQ(w.tree()->topLevelItemCount(), 2);
    QTreeWidgetItem* alpha = w.tree()->topLevelItem(0);
    EXPECT_EQ(alpha->text(0), QStringLiteral("Alpha"));
    // The key of a project node ends in its one-based position, and a number node adds its own
    // position within the project: N-1 is the second number of the first project, hence 1@2, and
    // N-2 the first of the second, hence 2@1.
    EXPECT_EQ(alpha->data(0, Qt::UserRole).toString(), QStringLiteral("DataTree@GCMC@1"));
    EXPECT_TRUE(alpha->isExpanded());
    ASSERT_EQ(alpha->childCount(), 2);
    EXPECT_EQ(alpha->child(0)->text(0), QStringLiteral("N-0"));
    EXPECT_EQ(alpha->child(1)->data(0, Qt::UserRole).toString(), QStringLiteral("DataTree@GCBH@1@2"));
    QTreeWidgetItem* n1 = alpha->child(1);
    ASSERT_EQ(n1->childCount(), 2) << "two units' runs of one second are two nodes";
    EXPECT_EQ(n1->child(0)->text(0), QStringLiteral("2024-03-01 10:00:00"));
    EXPECT_EQ(n1->child(1)->text(0), QStringLiteral("2024-03-01 10:00:00"));
    // A run node's key carries the name and number as text; the node of unit 1 comes first
    // although its run was stored after that of unit 2.
    EXPECT_EQ(n1->child(0)->data(0, Qt::UserRole).toString(), QStringLiteral("DataTree@BCSJ@Alpha@N-1@1@1@0"));
    EXPECT_EQ(n1->child(1)->data(0, Qt::UserRole).toString(), QStringLiteral("DataTree@BCSJ@Alpha@N-1@2@2@0"));
    EXPECT_EQ(w.tree()->topLevelItem(1)->child(0)->data(0, Qt::UserRole).toString(), QStringLiteral("DataTree@GCBH@2@1"));

    // Either node of the same second shows the samples of both units.
    click(w, n1->child(1));
    EXPECT_TRUE(w.runView()->isVisibleTo(&w));
    EXPECT_TRUE(w.deleteButton()->isEnabled());
    EXPECT_TRUE(w.exportButton()->isEnabled());
    // A1 belongs to unit 2 and A2 to unit 1, both on channel 1; the list takes them together,
    // while the unit label follows the clicked node.
    EXPECT_EQ(items(*w.sampleCombo()), (QStringList{QStringLiteral("1:A1"), QStringLiteral("1:A2")}));
    EXPECT_EQ(w.unitLabel()->text(), QStringLiteral("第2台"));
    EXPECT_EQ(w.nameLabel()->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(w.numberLabel()->text(), QStringLiteral("N-1"));
    EXPECT_EQ(w.timeLabel()->text(), QStringLiteral("2024-03-01 10:00:00"));

    // A project node hides the run view again; collapse all and expand all raise it too.
    click(w, alpha);
    EXPECT_FALSE(w.runView()->isVisibleTo(&w));
    EXPECT_FALSE(w.deleteButton()->isEnabled());
    click(w, n1->child(0));
    w.collapseButton()->click();
    EXPECT_FALSE(alpha->isExpanded());
    EXPECT_FALSE(w.runView()->isVisibleTo(&w));
    EXPECT_FALSE(w.exportButton()->isEnabled());
    w.expandButton()->click();
    EXPECT_TRUE(n1->isExpanded());
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(BrowserTest, RunNodesFindTheirOwnRunWhateverTheNameHolds)
{
    const QString odd = QStringLiteral("O'Brien@Site");
    // The first two runs join to the same text, O'Brien@Site@K@7, and share second, unit and P0,
    // so a lookup that joined or split at the "@" would mix them up. The quote in the name would
    // end an SQL literal if it were pasted into a statement unescaped.
    store({channel(run(odd, QStringLiteral("K@7"), QStringLiteral("2024-05-06 07:08:09"), 2, 1), 7, QStringLiteral("$H-7")),
           channel(run(QStringLiteral("O'Brien"), QStringLiteral("Site@K@7"), QStringLiteral("2024-05-06 07:08:09"), 2, 1), 3,
                   QStringLiteral("other")),
           channel(run(QStringLiteral("P"), QStringLiteral("1"), QStringLiteral("2024-05-06 07:08:09"), 2), 1, QStringLiteral("p"))});
    // Save times stored by other writers: a day-part word, and a text that is no date.
    exec("INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES ('Q', '1', '2024-1-2 下午 3:04:05', 1, 0);"
         "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('q1', 2, last_insert_rowid());"
         "INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES ('Q', '2', 'yesterday', 1, 0);"
         "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('q2', 5, last_insert_rowid());"
         "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('stray', 9, NULL);");
    // The samples q1 and q2 take last_insert_rowid() straight after the insert of their run, so
    // the order of the statements decides which run they belong to. The stray sample has a NULL
    // run and must turn up in none of the lists compared below.
    DataBaseForm w(prompter);

    click(w, node(w, odd, QStringLiteral("K@7"), 0));
    EXPECT_EQ(items(*w.sampleCombo()), QStringList{QStringLiteral("7:$H-7")});
    EXPECT_EQ(w.unitLabel()->text(), QStringLiteral("第2台，北京地区P0试验"));
    EXPECT_EQ(w.nameLabel()->text(), odd);
    EXPECT_EQ(w.numberLabel()->text(), QStringLiteral("K@7"));
    click(w, node(w, QStringLiteral("O'Brien"), QStringLiteral("Site@K@7"), 0));
    EXPECT_EQ(items(*w.sampleCombo()), QStringList{QStringLiteral("3:other")});
    click(w, node(w, QStringLiteral("P"), QStringLiteral("1"), 0));
    EXPECT_EQ(w.unitLabel()->text(), QStringLiteral("第2台"));

    QTreeWidgetItem* afternoon = node(w, QStringLiteral("Q"), QStringLiteral("1"), 0);
    ASSERT_TRUE(afternoon);
    // The node shows 下午 3 as hour 15, yet a click must still find the run under the text as it was
    // stored.
    EXPECT_EQ(afternoon->text(0), QStringLiteral("2024-01-02 15:04:05"));
    click(w, afternoon);
    EXPECT_EQ(items(*w.sampleCombo()), QStringList{QStringLiteral("2:q1")});
    QTreeWidgetItem* notADate = node(w, QStringLiteral("Q"), QStringLiteral("2"), 0);
    ASSERT_TRUE(notADate);
    EXPECT_EQ(notADate->text(0), QStringLiteral("yesterday"));
    click(w, notADate);
    EXPECT_EQ(items(*w.sampleCombo()), QStringList{QStringLiteral("5:q2")});
    EXPECT_TRUE(prompter.records().empty());
}

// The day-part word moves the hour to the 24-hour clock: 下午 3 becomes 15 and 晚上 11 becomes 23, 上午
// 9 stays, and 中午 keeps 12 but turns 1 into 13. Month and day are padded to two digits and slashes
// become dashes. What is no valid time, such as 30 February, the empty text or a day-part word
// alone, comes back unchanged.
TEST(RecordBrowse, SaveTimeTexts)
{
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"2024-03-01 10:00:00", "2024-03-01 10:00:00"},
                 {"2024-1-2 下午 3:04:05", "2024-01-02 15:04:05"},
                 {"2024/12/31 23:59:59", "2024-12-31 23:59:59"},
                 {"2024/1/2 上午 9:00:00", "2024-01-02 09:00:00"},
                 {"2024/1/2 晚上 11:00:00", "2024-01-02 23:00:00"},
                 {"2024/1/2 中午 12:30:00", "2024-01-02 12:30:00"},
                 {"2024/1/2 中午 1:30:00", "2024-01-02 13:30:00"},
                 {"2024-02-30 10:00:00", "2024-02-30 10:00:00"},
                 {"", ""},
                 {"早上", "早上"}};
    for (const auto& c : cases)
        EXPECT_EQ(saveTimeText(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
}

TEST_F(BrowserTest, StagesReadingsAndCurvesOfTheChosenSample)
{
    // Sixteen and fifteen readings lie on the two sides of the bound at which a stage gets its t90
    // curve; the third stage has a single reading.
    StepRecord first = stage(1, 111, 12.5f, 0.5f, 16);
    StepRecord second = stage(2, 111, 100.0f, 1.5f, 15);
    // 16777215, the largest 24-bit number, marks a stage without a load time of its own, so its
    // time cell stays empty.
    second.JHSJ = 16777215;
    StepRecord third = stage(3, 221, 200.0f, 1.8f, 1);
    store({channel(run(QStringLiteral("R"), QStringLiteral("1"), QStringLiteral("2024-03-01 10:00:00")), 1, QStringLiteral("S1"),
                   {first, second, third}),
           channel(run(QStringLiteral("R"), QStringLiteral("1"), QStringLiteral("2024-03-01 10:00:00")), 2, QStringLiteral("S2"))});
    DataBaseForm w(prompter);
    click(w, node(w, QStringLiteral("R"), QStringLiteral("1"), 0));

    QTableWidget& grid = *w.stageGrid();
    // Row 0 holds the titles as ordinary cells, so stage n lies in row n.
    EXPECT_EQ(rowTexts(grid, 0), (QStringList{QStringLiteral("压力级"), QStringLiteral("试验特征"), QStringLiteral("荷重"),
                                              QStringLiteral("加荷时间"), QStringLiteral("判稳间隔"), QStringLiteral("稳定次数"),
                                              QStringLiteral("稳定值")}));
    EXPECT_EQ(rowTexts(grid, 1), (QStringList{QStringLiteral("第1级"), QStringLiteral("CTP"), QStringLiteral("12.5"),
                                              QStringLiteral("01:02:05"), QStringLiteral("2.0"), QStringLiteral("3"),
                                              QStringLiteral("0.500")}));
    EXPECT_EQ(rowTexts(grid, 2)[3], QString()) << "a repeated load has no time of its own";
    EXPECT_EQ(rowTexts(grid, 3)[1], QStringLiteral("C"));
    EXPECT_EQ(rowTexts(grid, 4)[0], QString());
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_TRUE(grid.item(1, 6)->isSelected());

    ASSERT_EQ(w.hpCurves().size(), 1u);
    const auto& hp = w.hpCurves()[0].Points;
    // The curve begins at the origin and adds one point per stage, load against stable value:
    // three stages give four points, and index 2 is stage 2.
    ASSERT_EQ(hp.size(), 4u);
    EXPECT_FLOAT_EQ(hp[0].X, 0.0f);
    EXPECT_FLOAT_EQ(hp[0].Y, 0.0f);
    EXPECT_FLOAT_EQ(hp[2].X, 100.0f);
    EXPECT_FLOAT_EQ(hp[2].Y, 1.5f);

    // Stage 1: 16 readings, a t90 curve of 17 points from (0, 0).
    EXPECT_EQ(rowTexts(*w.readingGrid(), 16)[0], QStringLiteral("第16次"));
    ASSERT_TRUE(w.t90Curve());
    // The curve has a start point and one point per reading, 1 + 16; X is in minutes, so 6 s
    // becomes 6 / 60 = 0.1.
    ASSERT_EQ(w.t90Curve()->Points.size(), 17u);
    EXPECT_FLOAT_EQ(w.t90Curve()->Points[0].Y, 0.0f);
    EXPECT_FLOAT_EQ(w.t90Curve()->Points[1].X, 0.1f);  // 6 s
    const QImage drawn = w.t90Picture().image;

    // Stage 2: 15 readings, the picture cleared.
    clickStage(w, 2);
    EXPECT_EQ(grid.currentRow(), 2);
    EXPECT_EQ(rowTexts(*w.readingGrid(), 15)[0], QStringLiteral("第15次"));
    EXPECT_EQ(rowTexts(*w.readingGrid(), 16)[0], QString());
    EXPECT_FALSE(w.t90Curve());
    EXPECT_NE(w.t90Picture().image, drawn);

    // Back to stage 1, then the header row and the fixed column change nothing.
    clickStage(w, 1);
    ASSERT_TRUE(w.t90Curve());
    clickStage(w, 0, 3);
    clickStage(w, 2, 0);
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_EQ(rowTexts(*w.readingGrid(), 16)[0], QStringLiteral("第16次"));
    ASSERT_TRUE(w.t90Curve());

    // A row below the last stage empties the readings and keeps the t90 picture.
    const QImage kept = w.t90Picture().image;
    clickStage(w, 10);
    EXPECT_EQ(rowTexts(*w.readingGrid(), 1), (QStringList{QString(), QString(), QString()}));
    EXPECT_EQ(w.t90Picture().image, kept);

    // A sample without stages: empty grids, the h-p curve holds the origin alone.
    w.sampleCombo()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for a choice made by the user,
    // so the test emits it itself.
    emit w.sampleCombo()->activated(1);
    EXPECT_EQ(rowTexts(grid, 1)[0], QString());
    ASSERT_EQ(w.hpCurves().size(), 1u);
    EXPECT_EQ(w.hpCurves()[0].Points.size(), 1u);
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(BrowserTest, AStageT90CurveStartsAtTheStableValueOfTheStageBefore)
{
    // The stable value 0.25 of stage 1 is where the curve of stage 2 starts; the first stage of a
    // sample has none before it and starts at 0.
    store({channel(run(QStringLiteral("R"), QStringLiteral("1"), QStringLiteral("2024-03-01 10:00:00")), 1, QStringLiteral("S1"),
                   {stage(1, 111, 50, 0.25f, 1), stage(2, 111, 100, 0.75f, 16)})});
    DataBaseForm w(prompter);
    click(w, node(w, QStringLiteral("R"), QStringLiteral("1"), 0));
    EXPECT_FALSE(w.t90Curve()) << "one reading draws no t90 curve";
    clickStage(w, 2);
    ASSERT_TRUE(w.t90Curve());
    EXPECT_FLOAT_EQ(w.t90Curve()->Points[0].Y, 0.25f);
}

TEST_F(BrowserTest, ValuesThatDoNotConvertLeaveOnlyTheirCellEmpty)
{
    store({channel(run(QStringLiteral("R"), QStringLiteral("1"), QStringLiteral("2024-03-01 10:00:00")), 1, QStringLiteral("S1"),
                   {stage(1, 111, 50, 0.25f, 16), stage(2, 111, 100, 0.75f, 1)})});
    // SQLite keeps a text in a numeric column when it does not convert, so such rows can exist.
    // The subqueries rely on there being a single stage 1 in the database. 99999999999 is an
    // integer but does not fit in 32 bits.
    exec("UPDATE StepData SET HZ = 'heavy', WDCS = NULL WHERE StepNO = 1;"
         "UPDATE Data SET DataValue = 'x' WHERE CJNO = 3 AND StepID = (SELECT StepID FROM StepData WHERE StepNO = 1);"
         "UPDATE Data SET CJSJ = 99999999999 WHERE CJNO = 4 AND StepID = (SELECT StepID FROM StepData WHERE StepNO = 1);");
    DataBaseForm w(prompter);
    click(w, node(w, QStringLiteral("R"), QStringLiteral("1"), 0));
    EXPECT_EQ(rowTexts(*w.stageGrid(), 1), (QStringList{QStringLiteral("第1级"), QStringLiteral("CTP"), QString(),
                                                        QStringLiteral("01:02:05"), QStringLiteral("2.0"), QString(),
                                                        QStringLiteral("0.250")}));
    EXPECT_FLOAT_EQ(w.hpCurves()[0].Points[1].X, 0.0f) << "a stage without its load keeps the origin";
    EXPECT_FLOAT_EQ(w.hpCurves()[0].Points[2].X, 100.0f);
    EXPECT_EQ(rowTexts(*w.readingGrid(), 3), (QStringList{QStringLiteral("第3次"), QString(), QStringLiteral("00:00:18")}));
    EXPECT_EQ(rowTexts(*w.readingGrid(), 4)[2], QString());
    EXPECT_EQ(rowTexts(*w.readingGrid(), 16)[0], QStringLiteral("第16次")) << "rows after a bad value are filled";
    ASSERT_TRUE(w.t90Curve());
    // 16 readings less two make 14 points, and the start point makes 15. The curve is still drawn,
    // so the bound of 16 counts the stored readings and not the usable ones.
    EXPECT_EQ(w.t90Curve()->Points.size(), 15u) << "the two readings without a value or time are left out";
    EXPECT_TRUE(prompter.records().empty());
}

// Both functions turn one database row into cell texts without a window. An absent value becomes
// an empty text, while a stored 0, as in WDCS, is written as "0".
TEST(RecordBrowse, StoredRowTexts)
{
    StoredStage full;
    full.StepID = 9;
    full.StepNO = 4;
    full.TZ = 123;
    full.HZ = 100.0f;
    // JHSJ is shown as a clock time: 3725 s is 1 h 2 min 5 s. PWJG is stored in seconds but shown
    // in minutes: 90 / 60 = 1.5.
    full.JHSJ = 3725;
    full.PWJG = 90;
    full.WDCS = 0;
    full.WDZ = 1.5f;
    EXPECT_EQ(storedStageRow(full), (QStringList{QStringLiteral("第4级"), QStringLiteral("UP"), QStringLiteral("100.0"),
                                                 QStringLiteral("01:02:05"), QStringLiteral("1.5"), QStringLiteral("0"),
                                                 QStringLiteral("1.500")}));
    EXPECT_EQ(storedStageRow(StoredStage{}), QStringList(7, QString()));
    StoredStage repeated = full;
    repeated.JHSJ = 16777215;
    repeated.TZ = 212;
    EXPECT_EQ(storedStageRow(repeated)[1], QStringLiteral("HT"));
    EXPECT_EQ(storedStageRow(repeated)[3], QString());

    // Each case lists the reading number, the value and the time in seconds. 0.0125f is held
    // slightly above 0.0125 and so rounds up to 0.013.
    const struct {
        StoredReading reading;
        QStringList texts;
    } readings[] = {
        {{2, 0.0125f, 1800}, {QStringLiteral("第2次"), QStringLiteral("0.013"), QStringLiteral("00:30:00")}},
        {{20, -1.5f, std::nullopt}, {QStringLiteral("第20次"), QStringLiteral("-1.500"), QString()}},
        {{std::nullopt, std::nullopt, 3725}, {QString(), QString(), QStringLiteral("01:02:05")}},
    };
    for (const auto& r : readings)
        EXPECT_EQ(storedReadingRow(r.reading), r.texts);
}

// Channels pair as odd with the following even one: 1 with 2, 3 with 4, 5 with 6. The partner is
// looked for by channel number within the same run, not by position. With channels 2 to 6,
// position 2 is channel 4, whose partner is channel 3 at position 1; a pairing of positions 0 with
// 1 and 2 with 3 would give position 3.
TEST(RecordBrowse, TheDoubleLinePartnerIsTheSampleOfThePairedChannel)
{
    const auto list = [](std::vector<std::pair<int, int>> channelsAndRuns) {
        std::vector<SampleRow> rows;
        std::int64_t id = 10;
        // The pairs name the channel, then the run, while a row takes the run before the channel.
        for (auto [tdh, gc] : channelsAndRuns)
            rows.push_back({id++, gc, tdh, QString()});
        return rows;
    };
    const struct {
        const char* what;
        std::vector<SampleRow> samples;
        std::size_t position;
        std::optional<std::size_t> partner;
    } cases[] = {
        {"contiguous, odd channel", list({{1, 1}, {2, 1}, {3, 1}, {4, 1}}), 2, 3},
        {"contiguous, even channel", list({{1, 1}, {2, 1}, {3, 1}, {4, 1}}), 1, 0},
        {"a channel before the pairs not in use", list({{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}), 2, 1},
        {"the gap case, channel 5", list({{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}), 3, 4},
        {"an odd last sample", list({{1, 1}, {2, 1}, {3, 1}}), 2, std::nullopt},
        {"two runs in one list", list({{1, 1}, {1, 2}, {2, 2}, {2, 1}}), 0, 3},
        {"two samples of the paired channel", list({{4, 1}, {3, 1}, {3, 1}}), 0, 1},
        {"beyond the list", list({{1, 1}}), 5, std::nullopt},
    };
    // In the list of two runs, channel 2 of run 2 at position 2 is passed over for that of run 1
    // at position 3. When the paired channel occurs twice, the first in the list wins, and a
    // position past the end gives no partner instead of an access out of range.
    for (const auto& c : cases)
        EXPECT_EQ(partnerPosition(c.samples, c.position), c.partner) << c.what;
}

TEST_F(BrowserTest, ALoessDoubleLinePairDrawsBothCurvesItsOwnFirst)
{
    const GCRecord r = run(QStringLiteral("L"), QStringLiteral("1"), QStringLiteral("2024-03-01 10:00:00"));
    // Kinds 113 and 114 are the two halves of a pair, above and below water; 111 is neither.
    // Channels 3 and 4 make a full pair, 5 and 6 hold the same half twice, and channel 2 has no
    // channel 1 beside it.
    store({channel(r, 2, QStringLiteral("consolidation"), {stage(1, 111, 50, 0.1f)}),
           channel(r, 3, QStringLiteral("above"), {stage(1, 113, 50, 0.3f), stage(2, 113, 100, 0.6f)}),
           channel(r, 4, QStringLiteral("below"), {stage(1, 114, 50, 0.4f)}),
           channel(r, 5, QStringLiteral("above2"), {stage(1, 113, 50, 0.5f)}),
           channel(r, 6, QStringLiteral("above3"), {stage(1, 113, 50, 0.6f)})});
    DataBaseForm w(prompter);
    click(w, node(w, QStringLiteral("L"), QStringLiteral("1"), 0));
    // Positions count from 0 and the first sample is on channel 2, so position 2 is channel 4.
    const auto choose = [&](int position) {
        w.sampleCombo()->setCurrentIndex(position);
        emit w.sampleCombo()->activated(position);
    };
    choose(2);  // channel 4, below water: its own stage first, then channel 3's two
    ASSERT_EQ(w.hpCurves().size(), 2u);
    EXPECT_EQ(w.hpCurves()[0].Points.size(), 2u);
    EXPECT_FLOAT_EQ(w.hpCurves()[0].Points[1].Y, 0.4f);
    EXPECT_EQ(w.hpCurves()[1].Points.size(), 3u);
    EXPECT_EQ(rowTexts(*w.stageGrid(), 1)[1], QStringLiteral("DTP"));
    choose(1);
    ASSERT_EQ(w.hpCurves().size(), 2u);
    // The order turns round with the choice: channel 3 now comes first, and index 2 is its second
    // stage with 0.6.
    EXPECT_FLOAT_EQ(w.hpCurves()[0].Points[2].Y, 0.6f);
    choose(3);  // channel 5 and 6 are both above water: one curve
    EXPECT_EQ(w.hpCurves().size(), 1u);
    // This sample's stage is of neither pair kind and channel 1 is not in the run, so only its own
    // curve remains.
    choose(0);
    EXPECT_EQ(w.hpCurves().size(), 1u);
}

TEST_F(BrowserTest, TheSwitchBrowsesTheDeformationDatabasesOfUnitOneThenTwoAndBack)
{
    store({channel(run(QStringLiteral("Main"), QStringLiteral("1"), QStringLiteral("2024-03-01 10:00:00")), 1, QStringLiteral("m"))});
    store({channel(run(QStringLiteral("Unit2"), QStringLiteral("1"), QStringLiteral("2024-03-01 10:00:00")), 1, QStringLiteral("u"))},
          QStringLiteral("BXLData2.dat"));
    // Unit 1's database must be absent, or the switch would open it instead of making it from the
    // template.
    QFile::remove(home.file(QStringLiteral("Data/BXLData1.dat")));
    DataBaseForm w(prompter);
    EXPECT_EQ(w.tree()->topLevelItem(0)->text(0), QStringLiteral("Main"));
    click(w, node(w, QStringLiteral("Main"), QStringLiteral("1"), 0));

    w.deformationBox()->click();
    EXPECT_EQ(w.databasePath(), home.file(QStringLiteral("Data/BXLData1.dat")));
    EXPECT_TRUE(QFile::exists(w.databasePath())) << "made from \\BXLData.Bak";
    EXPECT_TRUE(w.unitCombo()->isVisibleTo(&w));
    EXPECT_EQ(w.unitCombo()->currentText(), QStringLiteral("1"));
    // The tree is empty because the template holds no runs, and the view of the run chosen in the
    // main database must not outlive the switch.
    EXPECT_EQ(w.tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(w.runView()->isVisibleTo(&w));
    EXPECT_FALSE(w.deleteButton()->isEnabled());

    w.unitCombo()->setCurrentIndex(1);
    emit w.unitCombo()->activated(1);
    EXPECT_EQ(w.databasePath(), home.file(QStringLiteral("Data/BXLData2.dat")));
    ASSERT_EQ(w.tree()->topLevelItemCount(), 1);
    EXPECT_EQ(w.tree()->topLevelItem(0)->text(0), QStringLiteral("Unit2"));
    EXPECT_TRUE(w.tree()->topLevelItem(0)->isExpanded());

    w.deformationBox()->click();
    EXPECT_EQ(w.databasePath(), home.file(QStringLiteral("Data/GJData.dat")));
    EXPECT_FALSE(w.unitCombo()->isVisibleTo(&w));
    EXPECT_EQ(w.tree()->topLevelItem(0)->text(0), QStringLiteral("Main"));

    // Ticking again starts on unit 1 whatever was chosen before.
    w.deformationBox()->click();
    EXPECT_EQ(w.databasePath(), home.file(QStringLiteral("Data/BXLData1.dat")));
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(BrowserTest, AMissingDataFolderAndDatabaseAreMadeFromTheTemplate)
{
    // The folder must be absent at the start, or the test would show nothing about making it.
    ASSERT_FALSE(QFileInfo::exists(home.file(QStringLiteral("Data"))));
    {
        DataBaseForm w(prompter);
        EXPECT_TRUE(w.databaseOpen());
        EXPECT_EQ(w.tree()->topLevelItemCount(), 0);
        EXPECT_FALSE(w.deleteButton()->isEnabled());
        w.expandButton()->click();
        w.collapseButton()->click();
    }
    // The window is destroyed before the bytes are compared. That they equal the template's shows
    // that opening and browsing write nothing to a fresh database.
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("Data/GJData.dat"))),
              testsupport::readBytes(home.file(QStringLiteral("GJData.Bak"))));
    EXPECT_TRUE(prompter.records().empty());

    // An existing database is never replaced by the template.
    store({channel(run(QStringLiteral("Kept"), QStringLiteral("1"), QStringLiteral("2024-03-01 10:00:00")), 1, QStringLiteral("k"))});
    // With the template gone, the window can only open by using the database already there.
    QFile::remove(home.file(QStringLiteral("GJData.Bak")));
    DataBaseForm again(prompter);
    EXPECT_EQ(again.tree()->topLevelItem(0)->text(0), QStringLiteral("Kept"));
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(BrowserTest, ADatabaseThatDoesNotOpenIsShownAndLeftAsItWas)
{
    const struct {
        const char* what;
        std::function<void(Browsing&)> spoil;
        const char* reason;  // a part of the box text
    } cases[] = {
        {"missing template", [](Browsing& t) { QFile::remove(t.home.file(QStringLiteral("GJData.Bak"))); }, "GJData.Bak"},
        {"a named pipe for a template",
         [](Browsing& t) { testsupport::makeUnreadable(t.home.file(QStringLiteral("GJData.Bak")), testsupport::Unreadable::Pipe); },
         "GJData.Bak：不是普通文件"},
        {"a template beyond the bound",
         [](Browsing& t) { testsupport::makeUnreadable(t.home.file(QStringLiteral("GJData.Bak")), testsupport::Unreadable::Huge); },
         "GJData.Bak：文件大于16777216字节"},
        {"not a database",
         [](Browsing& t) {
             QDir().mkpath(t.home.file(QStringLiteral("Data")));
             testsupport::writeBytes(t.home.file(QStringLiteral("Data/GJData.dat")), std::vector<std::uint8_t>(4096, 0x5A));
         },
         "GJData.dat"},
        {"another password",
         [](Browsing& t) {
             // The database is made under the old password before the settings name another, so
             // the file on disk no longer opens with the configured one.
             t.database();
             QSettings ini(t.home.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
             ini.setValue(QStringLiteral("Database/Password"), QStringLiteral("not-the-files"));
         },
         "GJData.dat"},
    };
    for (const auto& c : cases) {
        // Each case gets a home and a prompter of its own, so neither the damage nor the recorded
        // boxes carry over to the next.
        Browsing t;
        t.install();
        c.spoil(t);
        testsupport::PipeReleaser releaser(t.home.file(QStringLiteral("GJData.Bak")));
        const QString path = t.home.file(QStringLiteral("Data/GJData.dat"));
        // Taken after the damage and before the window, so the comparison at the end shows what
        // the failed open did to the file: a missing one stays missing, a present one keeps its
        // bytes.
        const bool existed = QFile::exists(path);
        const auto before = existed ? testsupport::readBytes(path) : std::vector<std::uint8_t>{};
        {
            DataBaseForm w(t.prompter);
            ASSERT_EQ(t.prompter.records().size(), 1u) << c.what;
            const platform::MessageBoxSpec* box = t.prompter.lastMessage();
            EXPECT_EQ(box->title, QStringLiteral("提示")) << c.what;
            EXPECT_EQ(box->icon, platform::BoxIcon::Critical) << c.what;
            EXPECT_TRUE(box->text.contains(QString::fromUtf8(c.reason))) << c.what << " " << box->text.toStdString();
            EXPECT_FALSE(w.databaseOpen()) << c.what;
            EXPECT_EQ(w.tree()->topLevelItemCount(), 0) << c.what;
            EXPECT_FALSE(w.deleteButton()->isEnabled()) << c.what;
            EXPECT_FALSE(w.exportButton()->isEnabled()) << c.what;
            // The switch still works.
            w.deformationBox()->click();
            EXPECT_TRUE(w.deformationBox()->isChecked()) << c.what;
            EXPECT_EQ(w.databasePath(), t.home.file(QStringLiteral("Data/BXLData1.dat"))) << c.what;
        }
        EXPECT_EQ(QFile::exists(path), existed) << c.what;
        if (existed) {
            EXPECT_EQ(testsupport::readBytes(path), before) << c.what;
        }
    }
}

TEST_F(BrowserTest, AFailedQueryIsShownAndNeverLooksLikeAnEmptyRun)
{
    const GCRecord r = run(QStringLiteral("R"), QStringLiteral("1"), QStringLiteral("2024-03-01 10:00:00"));
    store({channel(r, 1, QStringLiteral("S1"), {stage(1, 111, 50, 0.25f, 16)})});
    store({channel(run(QStringLiteral("R"), QStringLiteral("2"), QStringLiteral("2024-03-01 10:00:00")), 1, QStringLiteral("T1"),
                   {stage(1, 111, 50, 0.25f, 16)})});
    DataBaseForm w(prompter);
    // The second run is shown with its t90 curve first; without that, the empty views checked
    // later could be ones that were never filled.
    click(w, node(w, QStringLiteral("R"), QStringLiteral("2"), 0));
    ASSERT_TRUE(w.t90Curve());

    // The readings' table goes: the stage view of the next run fails with a box, and
    // nothing of the run before stays in its lists, grids or pictures.
    exec("DROP TABLE Data;");
    // Cleared before each step, so that the count below covers the boxes of that step alone.
    prompter.clear();
    click(w, node(w, QStringLiteral("R"), QStringLiteral("1"), 0));
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.lastMessage()->icon, platform::BoxIcon::Critical);
    EXPECT_EQ(prompter.lastMessage()->title, QStringLiteral("提示"));
    EXPECT_TRUE(prompter.lastMessage()->text.contains(QStringLiteral("GJData.dat")));
    // The samples and stages come from tables that still exist, so they show; only the readings
    // and the curve made from them stay empty.
    EXPECT_EQ(items(*w.sampleCombo()), QStringList{QStringLiteral("1:S1")});
    EXPECT_EQ(rowTexts(*w.stageGrid(), 1)[0], QStringLiteral("第1级"));
    EXPECT_EQ(rowTexts(*w.readingGrid(), 1)[0], QString());
    EXPECT_FALSE(w.t90Curve());

    // The samples' table goes: the run buttons are disabled, the list is empty.
    exec("DROP TABLE TY_Information;");
    prompter.clear();
    click(w, node(w, QStringLiteral("R"), QStringLiteral("2"), 0));
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.lastMessage()->icon, platform::BoxIcon::Critical);
    EXPECT_EQ(w.sampleCombo()->count(), 0);
    EXPECT_EQ(rowTexts(*w.stageGrid(), 1)[0], QString());
    EXPECT_TRUE(w.hpCurves().empty());
    EXPECT_FALSE(w.deleteButton()->isEnabled());
    EXPECT_FALSE(w.exportButton()->isEnabled());
    EXPECT_EQ(w.timeLabel()->text(), QStringLiteral("2024-03-01 10:00:00"));

    // The runs' table goes: the tree stays empty after a box.
    exec("DROP TABLE GC_Information;");
    prompter.clear();
    // The tree is filled when a window is made, so this step needs a new one.
    DataBaseForm broken(prompter);
    EXPECT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(broken.tree()->topLevelItemCount(), 0);
}

namespace {

// One sample of three stages read 16, 3 and 1 times; the readings shown tell the stage.
struct StageChoiceTest : BrowserTest {
    void SetUp() override
    {
        BrowserTest::SetUp();
        // The reading counts 16, 3 and 1 differ, so a count alone names the stage shown, and 0
        // means a row without a stage.
        store({channel(run(QStringLiteral("R"), QStringLiteral("1"), QStringLiteral("2024-03-01 10:00:00")), 1, QStringLiteral("S1"),
                       {stage(1, 111, 50, 0.25f, 16), stage(2, 111, 100, 0.75f, 3), stage(3, 221, 200, 1.0f, 1)})});
    }
    // The rows of the reading grid that hold a reading.
    static int readingRows(DataBaseForm& w)
    {
        int rows = 0;
        // Counting starts at row 1, below the titles. A cell without an item would be a null
        // pointer here, so the grid has to keep an item in each cell of its first column, empty
        // rows included.
        for (int r = 1; r < w.readingGrid()->rowCount(); ++r)
            rows += w.readingGrid()->item(r, 0)->text().isEmpty() ? 0 : 1;
        return rows;
    }
    // The rows that hold a selected cell.
    static std::vector<int> selectedRows(DataBaseForm& w)
    {
        std::vector<int> rows;
        // Row 0 is included so that a highlighted title row is noticed; the break enters a row
        // once however many of its cells are selected.
        for (int r = 0; r < w.stageGrid()->rowCount(); ++r)
            for (int c = 0; c < w.stageGrid()->columnCount(); ++c)
                if (w.stageGrid()->item(r, c)->isSelected()) {
                    rows.push_back(r);
                    break;
                }
        return rows;
    }
};

} // namespace

TEST_F(StageChoiceTest, ADragShowsThePressedStageAloneHighlighted)
{
    const struct {
        const char* what;
        int pressed;
        std::vector<int> over;  // the rows passed over; the last is where the button is let go
        int stage;              // whose readings show afterwards (1-based)
    } cases[] = {
        {"down over three rows", 1, {2, 3, 4}, 1},
        {"down from the second stage", 2, {3, 4}, 2},
        {"up from the third stage", 3, {2, 1}, 3},
        {"onto the header row", 2, {1, 0}, 2},
        {"from the header row", 0, {1, 2, 3}, 1},
        {"from an empty row", 6, {3, 2}, 6},
    };
    for (const auto& c : cases) {
        // A new window per case starts on stage 1 with 16 readings, so a case cannot pass on what
        // the one before it left.
        DataBaseForm w(prompter);
        click(w, node(w, QStringLiteral("R"), QStringLiteral("1"), 0));
        ASSERT_EQ(readingRows(w), 16) << c.what;
        QWidget* area = w.stageGrid()->viewport();
        QTest::mousePress(area, Qt::LeftButton, {}, stageCell(w, c.pressed));
        for (int row : c.over)
            QTest::mouseMove(area, stageCell(w, row));
        QTest::mouseRelease(area, Qt::LeftButton, {}, stageCell(w, c.over.back()));

        // The title row cannot be chosen, so a press there leaves row 1 current from the opening;
        // a press elsewhere, even on an empty row such as 6, makes the pressed row current.
        const int row = c.pressed < 1 ? 1 : c.pressed;
        EXPECT_EQ(w.stageGrid()->currentRow(), row) << c.what;
        EXPECT_EQ(selectedRows(w), std::vector<int>{row}) << c.what;
        EXPECT_EQ(readingRows(w), c.stage == 1 ? 16 : c.stage == 2 ? 3 : c.stage == 3 ? 1 : 0) << c.what;
    }
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(StageChoiceTest, OnlyTheLeftButtonChoosesAStage)
{
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        DataBaseForm w(prompter);
        click(w, node(w, QStringLiteral("R"), QStringLiteral("1"), 0));
        ASSERT_EQ(readingRows(w), 16);
        QTest::mouseClick(w.stageGrid()->viewport(), button, {}, stageCell(w, 2));
        EXPECT_EQ(readingRows(w), 16) << button << ": the first stage's readings stay";
    }
}

// The current row, the highlight and the readings have to move together. Down from the last stage
// reaches row 4, which is empty and so shows no readings, while Up from row 1 stops below the
// titles.
TEST_F(StageChoiceTest, KeyMovesShowTheStageOfTheHighlightedRow)
{
    const struct {
        const char* what;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        int row;       // current and alone highlighted afterwards
        int readings;  // of its stage
    } cases[] = {
        {"down", {{Qt::Key_Down, {}}}, 2, 3},
        {"down twice", {{Qt::Key_Down, {}}, {Qt::Key_Down, {}}}, 3, 1},
        {"down past the last stage", {{Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Down, {}}}, 4, 0},
        {"down and back up", {{Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Up, {}}}, 2, 3},
        {"up onto the header row", {{Qt::Key_Up, {}}}, 1, 16},
        {"shift down extends no selection", {{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Down, Qt::ShiftModifier}}, 3, 1},
        {"left onto the fixed column, then down", {{Qt::Key_Left, {}}, {Qt::Key_Left, {}}, {Qt::Key_Down, {}}}, 2, 3},
        {"right along the row", {{Qt::Key_Down, {}}, {Qt::Key_Right, {}}, {Qt::Key_Right, {}}}, 2, 3},
    };
    for (const auto& c : cases) {
        DataBaseForm w(prompter);
        click(w, node(w, QStringLiteral("R"), QStringLiteral("1"), 0));
        clickStage(w, 1);
        // The click before this gives the grid the keyboard focus; the assertion makes sure that
        // the keys below reach it and not some other control.
        ASSERT_EQ(w.focusWidget(), w.stageGrid()) << c.what;
        for (const auto& [code, modifiers] : c.keys)
            QTest::keyClick(w.focusWidget(), static_cast<Qt::Key>(code), modifiers);
        EXPECT_EQ(w.stageGrid()->currentRow(), c.row) << c.what;
        EXPECT_EQ(selectedRows(w), std::vector<int>{c.row}) << c.what;
        EXPECT_EQ(readingRows(w), c.readings) << c.what;
    }
    EXPECT_TRUE(prompter.records().empty());
}

namespace {

// Where a widget lies in the window that holds it.
QRect inWindow(const QWidget& widget)
{
    // mapTo gives the corner in the window's own coordinates, in which the window's rect() starts
    // at (0, 0), so the two rectangles can be compared directly.
    return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
}

} // namespace

// Run only as the child of the test below, on the screen it names.
TEST_F(BrowserTest, DISABLED_EveryColumnAndControlLiesInsideTheWindowOnTheScreenGiven)
{
    screenchild::expectGivenScreen();
    StepRecord first = stage(1, 111, 3200.0f, 12.345f, 20);
    // One below 16777215, which would leave the cell empty: 16777214 = 4660 * 3600 + 20 * 60 + 14.
    first.JHSJ = 16777214;
    for (CJRecord& reading : first.readings)
        reading.CJSJ = 16777214;  // the widest time, 4660:20:14
    // Every stage row filled: a grid whose rows outgrow it would scroll.
    std::vector<StepRecord> stages{first};
    for (std::uint8_t no = 2; no <= 24; ++no) {
        stages.push_back(stage(no, 111, 3200.0f, 12.345f));
        stages.back().JHSJ = 16777214;
    }
    store({channel(run(QStringLiteral("R"), QStringLiteral("1"), QStringLiteral("2024-03-01 10:00:00")), 1,
                   QStringLiteral("S1"), stages)});
    DataBaseForm w(prompter);
    click(w, node(w, QStringLiteral("R"), QStringLiteral("1"), 0));
    // Layout events still queued are handled here, as the positions read below could otherwise be
    // out of date.
    QApplication::processEvents();
    // These assertions keep the test from passing on an empty or hidden window: the widest time,
    // the last stage row and the visible frame must really be there, since the loop below skips
    // hidden controls.
    ASSERT_EQ(rowTexts(*w.readingGrid(), 20)[2], QStringLiteral("4660:20:14"));
    ASSERT_FALSE(rowTexts(*w.stageGrid(), 24)[1].isEmpty());
    ASSERT_TRUE(w.findChild<QFrame*>(QStringLiteral("Show_Frame"))->isVisible());

    const QRect inside = w.rect();
    for (const QWidget* control : w.findChildren<QWidget*>()) {
        // Names beginning with qt_ belong to widgets that Qt makes inside its own controls;
        // unnamed and hidden widgets are passed over as well.
        if (control->isVisible() && !control->objectName().isEmpty() && !control->objectName().startsWith(QLatin1String("qt_"))) {
            EXPECT_TRUE(inside.contains(inWindow(*control)))
                << control->objectName().toStdString() << " ends at x " << inWindow(*control).right() << ", the window at "
                << inside.right();
        }
    }
    for (QTableWidget* grid : {w.stageGrid(), w.readingGrid()})
        EXPECT_EQ(testsupport::columnsNotWhole(*grid).join(QStringLiteral(" | ")).toStdString(), "") << grid->objectName().toStdString();
}

TEST(RecordBrowserWindow, EveryColumnOfItsGridsLiesInsideTheWindowOnALargeAndASmallScreen)
{
    // The child is named by a string, fixture included, so renaming that test means changing this
    // line too. Its DISABLED_ prefix keeps it out of an ordinary googletest run.
    screenchild::expectPassesOnScreens(QStringLiteral("BrowserTest.DISABLED_EveryColumnAndControlLiesInsideTheWindowOnTheScreenGiven"));
}

// Run only as the child of the test below, on the screen it names, with Kavrel's faces:
// every text of the window shows whole, before a run is chosen and with a run shown (its
// name holding "<" shown as it is).
TEST_F(BrowserTest, DISABLED_EveryTextShowsWholeOnTheScreenGiven)
{
    screenchild::expectGivenScreen();
    // Set before the window is built, so that the fonts it asks for by this face resolve to the
    // substitute.
    QFont::insertSubstitution(QString::fromUtf8(records::kViewFace), QStringLiteral("Noto Sans CJK SC"));
    // If the label took its text for rich text, the tag in the name would vanish from the screen;
    // the number GC<01> puts the same question to its own label.
    const QString name = QStringLiteral("软土<b>试验");
    store({channel(run(name, QStringLiteral("GC<01>"), QStringLiteral("2024-03-01 10:00:00")), 1, QStringLiteral("S1"),
                   {stage(1, 111, 100.0f, 1.5f)})});
    DataBaseForm w(prompter);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QStringList seen;
    // The helper also reports the texts it looked at. The check after it makes sure that the list
    // of cut texts is not empty merely because nothing was examined.
    EXPECT_EQ(textink::textsNotWhole(w, &seen).join(QStringLiteral(" | ")).toStdString(), "");
    EXPECT_TRUE(seen.contains(QStringLiteral("请选择土样编号")));

    click(w, node(w, name, QStringLiteral("GC<01>"), 0));
    QApplication::processEvents();
    ASSERT_EQ(w.nameLabel()->text(), name);
    // Emptied so that a text seen in the first pass cannot stand in for one missing from the
    // second.
    seen.clear();
    EXPECT_EQ(textink::textsNotWhole(w, &seen).join(QStringLiteral(" | ")).toStdString(), "");
    for (const QString& text : {QStringLiteral("工程名称"), QStringLiteral("通道号：土样编号"), name, QStringLiteral("GC<01>")})
        EXPECT_TRUE(seen.contains(text)) << text.toStdString();
}

TEST(RecordBrowserWindow, EveryTextShowsWholeOnALargeAndASmallScreen)
{
    screenchild::expectPassesOnScreens(QStringLiteral("BrowserTest.DISABLED_EveryTextShowsWholeOnTheScreenGiven"));
}

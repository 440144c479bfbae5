// The two run buttons of the record browser: "删除当前工程" deletes the shown run with
// everything under it after two questions, "导出接口" writes its interface file. Both
// driven through the window with scripted answers.
#include "platform/codepage.h"
#include "records/runexport.h"
#include "tests/records/browsing.h"

#include <QLabel>
#include <QPushButton>

#include <functional>

using namespace browsing;
using platform::BoxAnswer;
using platform::BoxIcon;

namespace {

const QString kTime = QStringLiteral("2024-06-05 14:03:09");

// Fixture with look-alike runs, to show that a deletion takes just the rows it should. The
// apostrophe in O'Neil would break any SQL that pasted the name in unquoted.
struct DeletionTest : BrowserTest {
    // A (unit 1) and B (unit 2): one name, number and second; C: another second; D:
    // another name; and samples under no run and under a run id that does not exist.
    void SetUp() override
    {
        BrowserTest::SetUp();
        const QString name = QStringLiteral("O'Neil");
        // A's two channels share one run row, while B's other unit number gives it a row of its
        // own, so four run rows are stored.
        store({channel(run(name, QStringLiteral("K7"), kTime, 1), 1, QStringLiteral("A1"), {stage(1, 111, 50, 0.2f, 3), stage(2, 111, 100, 0.4f, 2)}),
               channel(run(name, QStringLiteral("K7"), kTime, 1), 2, QStringLiteral("A2"), {stage(1, 111, 50, 0.2f, 1)}),
               channel(run(name, QStringLiteral("K7"), kTime, 2), 1, QStringLiteral("B1"), {stage(1, 111, 50, 0.2f, 4)}),
               channel(run(name, QStringLiteral("K7"), QStringLiteral("2024-06-05 14:03:10"), 1), 1, QStringLiteral("C1"),
                       {stage(1, 111, 50, 0.2f, 5)}),
               channel(run(QStringLiteral("D"), QStringLiteral("K7"), kTime, 1), 1, QStringLiteral("D1"), {stage(1, 111, 50, 0.2f, 6)})});
        // Each last_insert_rowid() refers to the row inserted just before it, which chains the
        // stray sample, its stage and its reading. NULL and 999 are the two ways a sample can lack
        // a run.
        exec("INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('stray', 9, NULL);"
             "INSERT INTO StepData (StepNO, TZ, TYID) VALUES (1, 111, last_insert_rowid());"
             "INSERT INTO Data (CJNO, StepID) VALUES (1, last_insert_rowid());"
             "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('orphan', 9, 999);");
    }
    // Counts in the order runs, samples, stages, readings. After SetUp that is 4, 7, 7 and 22; the
    // 22 are 6 for A, 4 for B, 5 for C, 6 for D and the stray one.
    std::array<std::int64_t, 4> rows()
    {
        return {count(QStringLiteral("SELECT COUNT(*) FROM GC_Information")), count(QStringLiteral("SELECT COUNT(*) FROM TY_Information")),
                count(QStringLiteral("SELECT COUNT(*) FROM StepData")), count(QStringLiteral("SELECT COUNT(*) FROM Data"))};
    }
};

} // namespace

TEST_F(DeletionTest, DeletesTheRunsOfTheNodeWithTheirRowsAfterTwoQuestions)
{
    using Rows = std::array<std::int64_t, 4>;
    ASSERT_EQ(rows(), (Rows{4, 7, 7, 22}));
    DataBaseForm w(prompter);
    // The node is one of two for the same name, number and second. Deleting it takes A and B
    // together, since runs are matched by those three texts and not by a single row.
    click(w, node(w, QStringLiteral("O'Neil"), QStringLiteral("K7"), 0));
    ASSERT_TRUE(w.deleteButton()->isEnabled());

    // Cancel at either question changes nothing.
    for (int at = 0; at < 2; ++at) {
        prompter.clear();
        if (at == 1)
            prompter.answerMessage(BoxAnswer::Ok);
        prompter.answerMessage(BoxAnswer::Cancel);
        w.deleteButton()->click();
        EXPECT_EQ(prompter.records().size(), static_cast<std::size_t>(at + 1));
        EXPECT_EQ(rows(), (Rows{4, 7, 7, 22}));
        EXPECT_TRUE(w.runView()->isVisibleTo(&w));
    }

    // No answers are scripted here, and the prompter then lets both questions pass. Later
    // deletions rely on this too.
    prompter.clear();
    w.deleteButton()->click();
    ASSERT_EQ(prompter.records().size(), 2u) << "the two questions, nothing after a success";
    const platform::MessageBoxSpec& first = prompter.records()[0].box;
    EXPECT_EQ(first.title, QStringLiteral("确定要删除数据吗?"));
    EXPECT_EQ(first.text, QStringLiteral("确定要删除O'Neil中,K7工程,在2024-06-05 14:03:09是保存的数据吗?"));
    EXPECT_EQ(first.icon, BoxIcon::Question);
    EXPECT_EQ(first.buttons, platform::BoxButtons::OkCancel);
    const platform::MessageBoxSpec& second = prompter.records()[1].box;
    EXPECT_EQ(second.title, QStringLiteral("再次确认"));
    EXPECT_EQ(second.text, QStringLiteral("删除后将不可恢复,请再次确认!"));
    EXPECT_EQ(second.icon, BoxIcon::Critical);
    EXPECT_EQ(second.buttons, platform::BoxButtons::OkCancel);

    // A and B go with their 3 samples, 4 stages and 10 readings; C, D and the stray rows stay.
    EXPECT_EQ(rows(), (Rows{2, 4, 3, 12}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TY_Information WHERE TYBH IN ('C1', 'D1', 'stray', 'orphan')")), 4);
    EXPECT_FALSE(w.runView()->isVisibleTo(&w));
    EXPECT_FALSE(w.deleteButton()->isEnabled());
    EXPECT_FALSE(w.exportButton()->isEnabled());
    // The node is looked up again because a deletion rebuilds the tree, so item pointers taken
    // earlier must not be used. Only C is left under K7, and the branch stays open.
    QTreeWidgetItem* k7 = node(w, QStringLiteral("O'Neil"), QStringLiteral("K7"));
    ASSERT_TRUE(k7);
    ASSERT_EQ(k7->childCount(), 1);
    EXPECT_EQ(k7->child(0)->text(0), QStringLiteral("2024-06-05 14:03:10"));
    EXPECT_TRUE(k7->isExpanded());

    // The last runs: an empty tree and the prompt alone.
    click(w, k7->child(0));
    w.deleteButton()->click();
    click(w, node(w, QStringLiteral("D"), QStringLiteral("K7"), 0));
    w.deleteButton()->click();
    EXPECT_EQ(w.tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(w.runView()->isVisibleTo(&w));
    EXPECT_TRUE(w.prompt()->isVisibleTo(&w));
    EXPECT_FALSE(w.deleteButton()->isEnabled());
    // The stray and orphan samples remain, with one stage and one reading: rows outside the chosen
    // runs are not swept up.
    EXPECT_EQ(rows(), (Rows{0, 2, 1, 1}));
}

TEST_F(DeletionTest, ADeletionThatFailsPartWayChangesNothing)
{
    // The trigger refuses the stage rows, so the deletion breaks off in the middle. Unchanged
    // counts in all four tables then show that it runs as one transaction and is rolled back.
    exec("CREATE TRIGGER refuse BEFORE DELETE ON StepData BEGIN SELECT RAISE(ABORT, 'stages are kept'); END;");
    DataBaseForm w(prompter);
    click(w, node(w, QStringLiteral("O'Neil"), QStringLiteral("K7"), 0));
    prompter.clear();
    w.deleteButton()->click();
    // Two questions plus the failure box. The box must carry the database's own reason, here the
    // text raised by the trigger.
    ASSERT_EQ(prompter.records().size(), 3u);
    const platform::MessageBoxSpec* box = prompter.lastMessage();
    EXPECT_EQ(box->title, QStringLiteral("提示"));
    EXPECT_EQ(box->icon, BoxIcon::Critical);
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("数据删除失败，数据库没有改变："))) << box->text.toStdString();
    EXPECT_TRUE(box->text.contains(QStringLiteral("stages are kept"))) << box->text.toStdString();
    EXPECT_EQ(rows(), (std::array<std::int64_t, 4>{4, 7, 7, 22}));
    // All three time nodes are back, A and B each with one of their own, although they share a
    // second. With the rebuild the selection is gone, so the delete button is off.
    EXPECT_EQ(node(w, QStringLiteral("O'Neil"), QStringLiteral("K7"))->childCount(), 3) << "the tree is rebuilt";
    EXPECT_FALSE(w.deleteButton()->isEnabled());
}

TEST(RunExport, FileNamesAndStageFeatures)
{
    // Each character unfit for a file name becomes one underscore, so the nine after x give nine.
    // Dots stay, but ../K7 loses its slash and can't lead out of the folder. From the time only
    // digits are used, at most 14: the odd last text gives 72024060514030 and drops the rest.
    const struct {
        const char* number;
        const char* time;
        const char* name;
    } names[] = {
        {"K7", "2024-06-05 14:03:09", "固结K720240605140309.txt"},
        {"a/b", "2024-06-05 14:03:09", "固结a_b20240605140309.txt"},
        {"../K7", "2024-06-05 14:03:09", "固结.._K720240605140309.txt"},
        {"x:*?\"<>|\\\t", "2024-06-05 14:03:09", "固结x_________20240605140309.txt"},
        {"K7", "run 7 of 2024/06/05 14h03m09s 99", "固结K772024060514030.txt"},
    };
    for (const auto& n : names)
        EXPECT_EQ(interfaceFileName(QString::fromUtf8(n.number), QString::fromUtf8(n.time)), QString::fromUtf8(n.name)) << n.number;

    // Units 2, 3 and 4 add 浸水, tens 1 adds T90 and hundreds 1 adds 判稳. When none applies, as for
    // 221, 5 or a missing code, the text is 常规.
    const struct {
        std::optional<std::int32_t> TZ;
        const char* features;
    } features[] = {{111, "T90&判稳"}, {221, "常规"}, {212, "浸水&T90"}, {123, "浸水&判稳"}, {114, "浸水&T90&判稳"},
                    {std::nullopt, "常规"}, {5, "常规"}};
    for (const auto& f : features)
        EXPECT_EQ(stageFeatures(f.TZ), QString::fromUtf8(f.features)) << f.TZ.value_or(-1);
}

namespace {

// Builds a stage with exact times and displacements, so the expected file can be written out by
// hand. Fields not set here keep their defaults.
StepRecord plainStage(std::uint8_t no, std::uint8_t TZ, float HZ, float WDZ, std::vector<CJRecord> readings)
{
    StepRecord s;
    s.StepNO = no;
    s.TZ = TZ;
    s.HZ = HZ;
    s.WDZ = WDZ;
    s.readings = std::move(readings);
    return s;
}

// Stores one run whose three samples differ in direction, area and test type, so that the branches
// of the file writer show up in a single expected text.
struct ExportTest : BrowserTest {
    void SetUp() override
    {
        BrowserTest::SetUp();
        // The apostrophe in the name checks SQL quoting on the export path as well.
        const GCRecord r = run(QStringLiteral("工程'甲"), QStringLiteral("K7"), kTime);
        // The leading $ is the mark for a horizontal sample. In the file it disappears from the
        // number and shows up as 水平, while the other samples get 垂直.
        ChannelRecords horizontal = channel(r, 1, QStringLiteral("$A1"),
                                            {plainStage(1, 111, 50, 0.412f, {{1, 0.105f, 6}, {2, 0.167f, 15}}),
                                             plainStage(2, 221, 100, 0.5f, {{1, -0.25f, 60}})});
        // Both stages have the same load of 100 kPa; the first is unchecked (212), the second
        // checked (122).
        ChannelRecords single = channel(r, 2, QStringLiteral("L2"),
                                        {plainStage(1, 212, 100, 0.3f, {{1, 0.1f, 6}}), plainStage(2, 122, 100, 0.6f, {{1, 0.6f, 30}})});
        single.sample.SYMJ = 1;
        ChannelRecords below = channel(r, 3, QStringLiteral("U3"), {plainStage(1, 123, 25, 0.05f, {{1, 0.05f, 6}})});
        below.sample.SYMJ = 2;
        store({horizontal, single, below});
        // The NULLs are put in by SQL after storing. Only the second reading of A1's first stage
        // has CJNO 2, so exactly one line ends in two empty fields.
        exec("UPDATE TY_Information SET TDTZ = 5 WHERE TYBH = 'U3';"
             "UPDATE Data SET CJSJ = NULL, DataValue = NULL WHERE CJNO = 2;");
    }
    QString exported() { return home.file(QStringLiteral("数据接口/固结K720240605140309.txt")); }
};

// Expected file as text. The run's name and number appear once, then a block follows for each
// sample, with its stages and, below each stage, its readings. Loads have one decimal and
// displacements three. Area codes 0 and 1 print 30cm2 and 50cm2, and code 2 leaves an empty line.
// Readings of checked stages are 稳定数据, except that those of stage 122 are 浸水稳定数据; unchecked stages
// give 常规采数.
const char* const kGolden =
    "//试验类型:常规压缩|黄土单线|黄土双线水下|黄土双线水上|侧压力系数K0\r\n"
    "//压力级数据格式:压力级数,设定压力(kPa),位移稳定值(mm),试样特征(常规&黄双判定&浸水&T90&判稳&P0|未知)\r\n"
    "//采集数据格式:采数序号,实时压力(kPa),数据特征(常规采数|稳定数据|浸水稳定数据|错误),采数时间(秒),位移压缩量(mm)\r\n"
    "工程名称:工程'甲\r\n"
    "工程编号:K7\r\n"
    "项目编号:\r\n"
    "土样编号:A1\r\n"
    "试验类型:常规压缩\r\n"
    "开土方向:水平\r\n"
    "试样面积:30cm2\r\n"
    "压力级数据:1,50.0,0.412,T90&判稳\r\n"
    "采集数据:1,50.0,稳定数据,6,0.105\r\n"
    "采集数据:2,50.0,稳定数据,,\r\n"
    "压力级数据:2,100.0,0.500,常规\r\n"
    "采集数据:1,100.0,常规采数,60,-0.250\r\n"
    "项目编号:\r\n"
    "土样编号:L2\r\n"
    "试验类型:黄土单线\r\n"
    "开土方向:垂直\r\n"
    "试样面积:50cm2\r\n"
    "压力级数据:1,100.0,0.300,浸水&T90\r\n"
    "采集数据:1,100.0,常规采数,6,0.100\r\n"
    "压力级数据:2,100.0,0.600,浸水&判稳\r\n"
    "采集数据:1,100.0,浸水稳定数据,30,0.600\r\n"
    "项目编号:\r\n"
    "土样编号:U3\r\n"
    "试验类型:黄土双线水下\r\n"
    "开土方向:垂直\r\n"
    "\r\n"
    "压力级数据:1,25.0,0.050,浸水&判稳\r\n"
    "采集数据:1,25.0,稳定数据,6,0.050\r\n";

} // namespace

TEST_F(ExportTest, TheInterfaceFileOfTheShownRun)
{
    DataBaseForm w(prompter);
    click(w, node(w, QStringLiteral("工程'甲"), QStringLiteral("K7"), 0));
    for (int time = 0; time < 2; ++time) {  // the second export replaces the first file
        prompter.clear();
        w.exportButton()->click();
        ASSERT_EQ(prompter.records().size(), 1u);
        const platform::MessageBoxSpec* box = prompter.lastMessage();
        EXPECT_EQ(box->title, QStringLiteral("生成接口文件"));
        EXPECT_EQ(box->text, QStringLiteral("接口文件\"固结K720240605140309.txt\"已生成,请在\"数据接口\"文件夹下查看"));
        EXPECT_EQ(box->icon, BoxIcon::None);
        EXPECT_EQ(box->buttons, platform::BoxButtons::Ok);
        const auto bytes = testsupport::readBytes(exported());
        const QByteArray file(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        // Compares after decoding so that a mismatch prints readable text. The raw bytes are
        // tested separately, because decoding alone would not pin down how the file begins.
        EXPECT_EQ(platform::fromCp936(file), QString::fromUtf8(kGolden));
        EXPECT_TRUE(file.startsWith("//\xca\xd4\xd1\xe9")) << "code page 936 (试验), no byte-order mark";
    }
    // One file after two exports: the second replaces the first instead of taking a numbered name,
    // as raw backup files do, and no temporary file is left in the folder.
    EXPECT_EQ(QDir(home.file(QStringLiteral("数据接口"))).entryList(QDir::Files).size(), 1);
}

TEST_F(ExportTest, TwoRunRowsOfOneSecondGiveTwoRunBlocks)
{
    // Adds a second run row that differs in its unit number but has the same name, number and
    // second, and so the same file name.
    store({channel(run(QStringLiteral("工程'甲"), QStringLiteral("K7"), kTime, 2, 1), 5, QStringLiteral("B5"))});
    DataBaseForm w(prompter);
    click(w, node(w, QStringLiteral("工程'甲"), QStringLiteral("K7"), 1));
    w.exportButton()->click();
    const auto bytes = testsupport::readBytes(exported());
    const QString text = platform::fromCp936(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    // Both rows go into one file, each with its own heading, even though only the second node was
    // clicked. B5 has no stages, so its block stops after the area line.
    EXPECT_EQ(text.count(QStringLiteral("工程名称:工程'甲\r\n")), 2);
    EXPECT_TRUE(text.endsWith(QStringLiteral("土样编号:B5\r\n试验类型:常规压缩\r\n开土方向:垂直\r\n试样面积:30cm2\r\n")));
}

TEST_F(ExportTest, AnExportThatCannotBeWrittenIsReportedAndKeepsWhatWasThere)
{
    // One window serves all the failures below. The run stays shown throughout, and each export
    // reads the database again, so changes made behind the window take effect.
    DataBaseForm w(prompter);
    click(w, node(w, QStringLiteral("工程'甲"), QStringLiteral("K7"), 0));

    // A plain file where the folder should be, then a folder at the file's name.
    testsupport::writeBytes(home.file(QStringLiteral("数据接口")), {'x'});
    prompter.clear();
    w.exportButton()->click();
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Critical);
    EXPECT_EQ(prompter.lastMessage()->title, QStringLiteral("提示"));
    EXPECT_TRUE(prompter.lastMessage()->text.startsWith(QStringLiteral("接口文件固结K720240605140309.txt无法写入：")));
    // The obstacle must survive: a failed export may not remove or rewrite what stands in its way.
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("数据接口"))), std::vector<std::uint8_t>{'x'});

    QFile::remove(home.file(QStringLiteral("数据接口")));
    // mkpath creates a folder bearing the exact name of the interface file, so the parent folder
    // is fine and only putting the file in place fails.
    ASSERT_TRUE(QDir().mkpath(exported()));
    prompter.clear();
    w.exportButton()->click();
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Critical);
    EXPECT_TRUE(QFileInfo(exported()).isDir());

    // A run gone from the database meanwhile writes nothing.
    QDir().rmdir(exported());
    // Removes the run while it is still on screen. The answer is a notice and not an error, and no
    // empty file may appear.
    exec("DELETE FROM GC_Information;");
    prompter.clear();
    w.exportButton()->click();
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.lastMessage()->title, QStringLiteral("提示"));
    EXPECT_EQ(prompter.lastMessage()->text, QStringLiteral("数据库中没有找到该工程的数据，接口文件没有生成。"));
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Exclamation);
    EXPECT_FALSE(QFile::exists(exported()));

    // A query that fails part way: the failure box, never the success message.
    store({channel(run(QStringLiteral("工程'甲"), QStringLiteral("K7"), kTime), 1, QStringLiteral("A1"), {stage(1, 111, 50, 0.2f, 2)})});
    // The run and its samples can still be read, so the failure comes only at the readings. No
    // file under the final name shows that a partly built text is not left behind.
    exec("DROP TABLE Data;");
    prompter.clear();
    w.exportButton()->click();
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Critical);
    EXPECT_TRUE(prompter.lastMessage()->text.contains(QStringLiteral("无法写入："))) << prompter.lastMessage()->text.toStdString();
    EXPECT_FALSE(QFile::exists(exported()));
}

namespace {

// Three runs under two numbers of one name, and one under another name:
// P / K1 / T1, T2; P / K2 / T3; Q / K3 / T4.
struct ShownRunTest : BrowserTest {
    // With everything expanded the rows from top to bottom are P, K1, T1, T2, K2, T3, Q, K3, T4.
    // The key sequences below are counted along this order.
    void SetUp() override
    {
        BrowserTest::SetUp();
        store({channel(run(QStringLiteral("P"), QStringLiteral("K1"), QStringLiteral("2024-06-05 14:03:09")), 1, QStringLiteral("A")),
               channel(run(QStringLiteral("P"), QStringLiteral("K1"), QStringLiteral("2024-06-05 14:03:10")), 1, QStringLiteral("B")),
               channel(run(QStringLiteral("P"), QStringLiteral("K2"), QStringLiteral("2024-06-06 08:00:00")), 1, QStringLiteral("C")),
               channel(run(QStringLiteral("Q"), QStringLiteral("K3"), QStringLiteral("2024-06-07 09:00:00")), 1, QStringLiteral("D"))});
    }
    // The files in \数据接口.
    QStringList exports() { return QDir(home.file(QStringLiteral("数据接口"))).entryList(QDir::Files); }

    // A mouse click on the expand/collapse arrow of a node.
    static void clickArrow(DataBaseForm& w, QTreeWidgetItem* item)
    {
        ASSERT_TRUE(item);
        const QRect place = w.tree()->visualItemRect(item);
        QTest::mouseClick(w.tree()->viewport(), Qt::LeftButton, {},
                          QPoint(place.left() - w.tree()->indentation() / 2, place.center().y()));
    }
};

} // namespace

TEST_F(ShownRunTest, TheRunButtonsActOnTheRunOnScreenAfterKeyMovesAndCollapses)
{
    using Step = std::function<void(DataBaseForm&)>;
    // The codes are copied into a vector because the array behind an initializer_list is gone by
    // the time the step runs.
    const auto keys = [](std::initializer_list<int> list) {
        return Step([codes = std::vector<int>(list)](DataBaseForm& w) {
            for (int code : codes)
                key(w, code);
        });
    };
    const Step collapseK1ByMouse = [](DataBaseForm& w) { clickArrow(w, node(w, QStringLiteral("P"), QStringLiteral("K1"))); };
    // Each step starts with T1 selected. A name or number node shows no run, so null is expected
    // there. For example, Up, Left, Down, Down goes to K1, collapses it, passes K2 and ends on T3.
    const struct {
        const char* what;
        Step step;
        const char* name;  // of the run on screen afterwards; null for none
        const char* number;
        const char* time;
    } cases[] = {
        {"down onto the next run", keys({Qt::Key_Down}), "P", "K1", "2024-06-05 14:03:10"},
        {"down onto a number node", keys({Qt::Key_Down, Qt::Key_Down}), nullptr, nullptr, nullptr},
        {"down across a number node onto its run", keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}), "P", "K2", "2024-06-06 08:00:00"},
        {"up onto the number node", keys({Qt::Key_Up}), nullptr, nullptr, nullptr},
        {"left from a run to its number", keys({Qt::Key_Left}), nullptr, nullptr, nullptr},
        {"the number collapsed by keys", keys({Qt::Key_Up, Qt::Key_Left}), nullptr, nullptr, nullptr},
        {"collapsed, then down onto the next number's run", keys({Qt::Key_Up, Qt::Key_Left, Qt::Key_Down, Qt::Key_Down}), "P", "K2",
         "2024-06-06 08:00:00"},
        {"collapsed, expanded, down twice", keys({Qt::Key_Up, Qt::Key_Left, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down}), "P", "K1",
         "2024-06-05 14:03:10"},
        {"end onto the last run", keys({Qt::Key_End}), "Q", "K3", "2024-06-07 09:00:00"},
        {"home onto the first name", keys({Qt::Key_Home}), nullptr, nullptr, nullptr},
        {"typing a name's letter", keys({Qt::Key_Q}), nullptr, nullptr, nullptr},
        {"the number collapsed by its arrow", collapseK1ByMouse, nullptr, nullptr, nullptr},
        {"collapsed by its arrow, then down to the next number's run",
         [&](DataBaseForm& w) {
             collapseK1ByMouse(w);
             keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down})(w);
         },
         "P", "K2", "2024-06-06 08:00:00"},
    };
    for (const auto& c : cases) {
        // Clears the exports of the previous case; otherwise an old file could pass for a new one
        // or spoil the expectation of none.
        QDir(home.file(QStringLiteral("数据接口"))).removeRecursively();
        prompter.clear();
        DataBaseForm w(prompter);
        click(w, node(w, QStringLiteral("P"), QStringLiteral("K1"), 0));
        ASSERT_EQ(w.timeLabel()->text(), QStringLiteral("2024-06-05 14:03:09")) << c.what;
        // The keys are only meaningful while the tree has the focus, so this is checked before the
        // step runs.
        ASSERT_EQ(w.focusWidget(), w.tree()) << c.what;
        c.step(w);

        const bool shown = c.name != nullptr;
        // The run view and both buttons must agree: a hidden run with live buttons would let the
        // user delete something not on screen.
        EXPECT_EQ(w.runView()->isVisibleTo(&w), shown) << c.what;
        EXPECT_EQ(w.deleteButton()->isEnabled(), shown) << c.what;
        EXPECT_EQ(w.exportButton()->isEnabled(), shown) << c.what;
        if (shown) {
            EXPECT_EQ(w.nameLabel()->text(), QString::fromUtf8(c.name)) << c.what;
            EXPECT_EQ(w.numberLabel()->text(), QString::fromUtf8(c.number)) << c.what;
            EXPECT_EQ(w.timeLabel()->text(), QString::fromUtf8(c.time)) << c.what;
            EXPECT_EQ(w.sampleCombo()->count(), 1) << c.what;
        }

        // The export writes the file of the run on screen, or nothing while none is.
        press(w.exportButton());
        const QString file = shown ? interfaceFileName(QString::fromUtf8(c.number), QString::fromUtf8(c.time)) : QString();
        EXPECT_EQ(exports(), shown ? QStringList{file} : QStringList{}) << c.what;
        // The deletion asks about the run on screen (and is cancelled), or asks nothing.
        prompter.clear();
        // The cancelled question reveals which run the button would act on without removing it, so
        // the next case finds the same four runs. With no run shown the answer stays unused.
        prompter.answerMessage(BoxAnswer::Cancel);
        press(w.deleteButton());
        if (shown) {
            ASSERT_EQ(prompter.records().size(), 1u) << c.what;
            EXPECT_EQ(prompter.records()[0].box.text, QStringLiteral("确定要删除") + QString::fromUtf8(c.name) + QStringLiteral("中,") + QString::fromUtf8(c.number) +
                                                          QStringLiteral("工程,在") + QString::fromUtf8(c.time) +
                                                          QStringLiteral("是保存的数据吗?"))
                << c.what;
        } else {
            EXPECT_TRUE(prompter.records().empty()) << c.what;
        }
    }
    // None of the cases may have deleted a run.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GC_Information")), 4);
}

TEST_F(ShownRunTest, ARunReachedByDraggingIsShownAndDeleted)
{
    DataBaseForm w(prompter);
    // Both items are fetched before the drag and are not used after the deletion, which rebuilds
    // the tree.
    QTreeWidgetItem* from = node(w, QStringLiteral("P"), QStringLiteral("K1"), 0);
    QTreeWidgetItem* to = node(w, QStringLiteral("P"), QStringLiteral("K1"), 1);
    shown(w);
    QWidget* area = w.tree()->viewport();
    // Item rectangles are in viewport coordinates, so the events go to the viewport. Pressing on
    // T1 and releasing on T2 moves the selection without a plain click on T2, and the labels must
    // follow.
    QTest::mousePress(area, Qt::LeftButton, {}, w.tree()->visualItemRect(from).center());
    QTest::mouseMove(area, w.tree()->visualItemRect(to).center());
    QTest::mouseRelease(area, Qt::LeftButton, {}, w.tree()->visualItemRect(to).center());
    EXPECT_EQ(w.timeLabel()->text(), QStringLiteral("2024-06-05 14:03:10"));

    prompter.clear();
    press(w.deleteButton());
    // Both questions pass unscripted. The first must name T2, where the drag ended, and afterwards
    // T1 is the only run left under K1.
    ASSERT_EQ(prompter.records().size(), 2u);
    EXPECT_TRUE(prompter.records()[0].box.text.contains(QStringLiteral("2024-06-05 14:03:10")));
    QTreeWidgetItem* k1 = node(w, QStringLiteral("P"), QStringLiteral("K1"));
    ASSERT_TRUE(k1);
    ASSERT_EQ(k1->childCount(), 1);
    EXPECT_EQ(k1->child(0)->text(0), QStringLiteral("2024-06-05 14:03:09"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GC_Information")), 3);
    EXPECT_FALSE(w.runView()->isVisibleTo(&w));
    EXPECT_FALSE(w.deleteButton()->isEnabled());
}

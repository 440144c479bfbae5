// The two pages of the expert mode, the calibration page and the loading control page,
// in the window as the program builds it: reached through the expert code, real clicks
// on grid cells and real keys on the boxes, the record saved into the unit's parameter
// database.
#include "editor/calibrationpage.h"
#include "editor/controlpage.h"
#include "editor/generalpage.h"
#include "tests/editor/framefixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

using framefixture::clickCell;
using framefixture::Installation;
using framefixture::typeKeys;
using framefixture::Window;
using platform::BoxAnswer;

namespace {

// The message is put together as kHigh, the limit, kFixed and the limit again, so the limit
// appears in it twice.
const QString kHigh = QStringLiteral("你输入的数据高于取值上限");
const QString kFixed = QStringLiteral("，系统自动修改数据为");

// Each test begins in expert mode with both pages at hand. As in any such fixture the declaration
// order counts: the window is built on install, and frame refers into the window.
struct ExpertPagesTest : ::testing::Test {
    Installation install;
    Window w{install};
    editor::ParamFrame& frame = w.frame();
    editor::CalibrationPage* calibration = nullptr;
    editor::ControlPage* control = nullptr;

    void SetUp() override
    {
        // The pages are fetched before the mode is entered, so they must exist even while the tree
        // has no node for them.
        calibration = dynamic_cast<editor::CalibrationPage*>(frame.page(QStringLiteral("CGQ_LD_XS")));
        control = dynamic_cast<editor::ControlPage*>(frame.page(QStringLiteral("JXHKZCS")));
        ASSERT_NE(calibration, nullptr);
        ASSERT_NE(control, nullptr);
        w.form->show();
        QApplication::setActiveWindow(w.form.get());
        ASSERT_TRUE(w.form->isActiveWindow());
        w.enterExpertCode();
        ASSERT_TRUE(frame.Expert_Mode());
    }
    // Asks the frame on each call, so after a unit switch it gives the record shown then and not
    // the earlier one.
    params::CS_Record& record() { return frame.shownRecord(); }
    // The cell must have an item; item() returns null for a cell without one.
    QString cell(QTableWidget* grid, int row, int column) { return grid->item(row, column)->text(); }
    // Taking the focus away is what ends an edit: the limit is applied and the text goes into its
    // final form.
    void clickElsewhere() { w.form->Tree_Select()->setFocus(Qt::MouseFocusReason); }
    // The index, 0 to 3, follows the same order as calibration->cellEditor(), so the tables below
    // use one number for the grid and its editor.
    QTableWidget* calibrationGrid(int g)
    {
        QTableWidget* const grids[] = {calibration->Grid_WYCGQLDCS, calibration->Grid_YLCGQLDCS,
                                       calibration->Grid_XBLXS, calibration->Grid_JZLXS};
        return grids[g];
    }
    // An empty text stands for no message at all; otherwise exactly one is expected. The caller
    // clears the prompter beforehand. The assertion leaves only this helper, so the calling test
    // goes on to its next row.
    void checkMessage(const QString& expected)
    {
        if (expected.isEmpty()) {
            EXPECT_TRUE(w.prompter.records().empty()) << w.prompter.messageTexts().join('|').toStdString();
        } else {
            ASSERT_EQ(w.prompter.records().size(), 1u);
            EXPECT_EQ(w.prompter.records()[0].box.text, expected);
            EXPECT_EQ(w.prompter.records()[0].box.title, QStringLiteral("提示"));
        }
    }
};

TEST_F(ExpertPagesTest, CalibrationRecordThroughFillCommitAndSave)
{
    // The record is changed directly before the page is chosen, so the page is filled from these
    // values. The column is the array index plus one: mm20[10] appears in column 11. Pressure
    // standards show one decimal, 100.26 as 100.3, the other grids three, 1.2346 as 1.235.
    record().BZ[0] = 100.26F;
    record().mm20[10] = 1.2346F;
    record().CGY2[4] = 7.5F;
    record().JZL_GY[0] = 2.0F;
    record().DY[1] = 9.0F;
    frame.pickNode(QStringLiteral("CGQ_LD_XS"));
    EXPECT_EQ(cell(calibration->Grid_YLCGQLDCS, 2, 1), QStringLiteral("100.3"));
    EXPECT_EQ(cell(calibration->Grid_WYCGQLDCS, 3, 11), QStringLiteral("1.235"));
    EXPECT_EQ(cell(calibration->Grid_XBLXS, 6, 5), QStringLiteral("7.500"));
    EXPECT_EQ(cell(calibration->Grid_JZLXS, 3, 1), QStringLiteral("2.000"));
    EXPECT_EQ(cell(calibration->Grid_XBLXS, 0, 1), QStringLiteral("悬臂梁控制系数"));
    EXPECT_EQ(cell(calibration->Grid_XBLXS, 1, 0), QStringLiteral("K值"));
    EXPECT_EQ(cell(calibration->Grid_XBLXS, 1, 11), QStringLiteral("K11"));
    EXPECT_EQ(cell(calibration->Grid_XBLXS, 5, 0), QStringLiteral("超高压1"));
    // The title cell begins in column 1 and covers K1 to K11; column 0 keeps the captions of the
    // rows.
    EXPECT_EQ(calibration->Grid_XBLXS->columnSpan(0, 1), 11);
    // A cell that lost its text (never left so by the editor) stores 0.
    calibration->Grid_XBLXS->item(2, 2)->setText(QString());

    // Leaving the page stores the shortened values without marking them unsaved.
    frame.pickNode(QStringLiteral("TYCS"));
    // The record is read back from the cell texts, so the digits beyond the shown ones are lost:
    // 100.26 comes back as 100.3. The emptied cell in row 2, column 2 belongs to DY[1] and turns
    // its 9 into 0.
    EXPECT_FLOAT_EQ(record().BZ[0], 100.3F);
    EXPECT_FLOAT_EQ(record().mm20[10], 1.235F);
    EXPECT_FLOAT_EQ(record().DY[1], 0.0F);
    EXPECT_TRUE(frame.CS_Saved());
    EXPECT_FALSE(w.toolEnabled(editor::csbar::SaveCS));

    // An edit reaches the record with the commit before the save, and then the database.
    frame.pickNode(QStringLiteral("CGQ_LD_XS"));
    const float before = record().DZY[3];
    // If the value were 3.25 already, the checks below would pass without any edit being stored.
    ASSERT_NE(before, 3.25F);
    clickCell(calibration->Grid_JZLXS, 2, 4);
    // Editor 3 belongs to Grid_JZLXS; row 2, column 4 of that grid is DZY[3].
    QLineEdit* box = calibration->cellEditor(3).box();
    ASSERT_TRUE(box->hasFocus());
    // Placing the box in a cell is no edit yet; the save button is enabled only by typing.
    EXPECT_FALSE(w.toolEnabled(editor::csbar::SaveCS));
    typeKeys(box, QStringLiteral("3.25"));
    EXPECT_TRUE(w.toolEnabled(editor::csbar::SaveCS));
    EXPECT_FLOAT_EQ(record().DZY[3], before);  // the cell only, until the commit
    EXPECT_TRUE(w.clickTool(editor::csbar::SaveCS));
    EXPECT_EQ(cell(calibration->Grid_JZLXS, 2, 4), QStringLiteral("3.250"));
    // Read from the database of unit 0, not from the frame's record. The shortened values are in
    // it too: they did not mark the record unsaved, but this save wrote them along with the edit.
    const params::CS_Record stored = install.stored(0, w.units);
    EXPECT_FLOAT_EQ(stored.DZY[3], 3.25F);
    EXPECT_FLOAT_EQ(stored.BZ[0], 100.3F);
    EXPECT_FLOAT_EQ(stored.CGY2[4], 7.5F);
    EXPECT_FLOAT_EQ(stored.DY[1], 0.0F);
}

TEST_F(ExpertPagesTest, BothBeamGridsAreShownWhateverTheApparatus)
{
    for (const std::uint8_t beam : {std::uint8_t{1}, std::uint8_t{2}}) {
        w.units.beamType[0] = beam;
        // Going to another page and back opens the calibration page anew for each beam type.
        frame.pickNode(QStringLiteral("TYCS"));
        frame.pickNode(QStringLiteral("CGQ_LD_XS"));
        for (int g = 0; g < 4; ++g)
            EXPECT_TRUE(calibrationGrid(g)->isVisible()) << int(beam) << " grid " << g;
    }
}

TEST_F(ExpertPagesTest, CalibrationBoxesHoldTheirLimitsAndMove)
{
    // One cell per row: where the box is placed, what is typed, the text the cell ends with and
    // the message expected, empty for none.
    struct Row {
        const char* what;
        int grid;
        int row;
        int column;
        QString keys;   // typed after the placement
        QString after;  // the cell left behind
        QString message;
    };
    const Row rows[] = {
        {"pressure standard above its limit", 1, 2, 1, "7000", "6553.5", kHigh + "6553.5" + kFixed + "6553.5"},
        {"displacement standard above its limit", 0, 2, 3, "70", "65.535", kHigh + "65.535" + kFixed + "65.535"},
        {"cantilever coefficient within", 2, 4, 11, "1", "1.000", ""},
        {"simple beam coefficient above", 3, 3, 1, "70", "65.535", kHigh + "65.535" + kFixed + "65.535"},
    };
    frame.pickNode(QStringLiteral("CGQ_LD_XS"));
    // The placed box has its text selected, so the keys replace the old value. In the first row
    // 7000 exceeds 6553.5, and the cell gets the limit; in the third, 1 is allowed and is only
    // brought to three decimals, 1.000.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        w.prompter.clear();
        clickCell(calibrationGrid(row.grid), row.row, row.column);
        typeKeys(calibration->cellEditor(row.grid).box(), row.keys);
        clickElsewhere();
        // Losing the focus also hides the box, and the cell alone shows the value again.
        EXPECT_TRUE(calibration->cellEditor(row.grid).box()->isHidden());
        EXPECT_EQ(cell(calibrationGrid(row.grid), row.row, row.column), row.after);
        checkMessage(row.message);
    }

    // The starting cell, the keys and the cell where the box must stand afterwards.
    struct Move {
        const char* what;
        int grid;
        int row;
        int column;
        QString keys;
        int toRow;
        int toColumn;
    };
    // The first arrow after a placement only collapses the selection.
    const Move moves[] = {
        {"Enter in column 11 wraps to column 1", 0, 3, 11, "\r", 3, 1},
        {"Right in column 11 wraps to column 1", 2, 5, 11, ">>", 5, 1},
        {"Left in column 1 wraps to column 11", 3, 2, 1, "<<", 2, 11},
        {"Up stays on the only row", 1, 2, 6, "^", 2, 6},
        {"Down stays on the only row", 1, 2, 6, "v", 2, 6},
        {"Down from the last row wraps to the first", 2, 6, 2, "v", 2, 2},
    };
    // Left and Right are typed twice, once to drop the selection and once to move, while Enter, Up
    // and Down move at the first press. The value rows begin at 2, so Down from row 6 goes to row
    // 2 and not into the headings.
    for (const Move& move : moves) {
        SCOPED_TRACE(move.what);
        clickCell(calibrationGrid(move.grid), move.row, move.column);
        typeKeys(calibration->cellEditor(move.grid).box(), move.keys);
        const editor::CellEditor& editor = calibration->cellEditor(move.grid);
        EXPECT_TRUE(editor.editing());
        EXPECT_EQ(editor.Edit_Row(), move.toRow);
        EXPECT_EQ(editor.Edit_Col(), move.toColumn);
        // Ends the edit, so that the next row begins with a fresh placement and a selected text.
        clickElsewhere();
    }
}

TEST_F(ExpertPagesTest, LoadingControlGridLayoutAndStoreAtOnce)
{
    record().DYJH_JZ[0] = 1.26F;
    record().GYXH_WTKZ[8] = -3;
    // The zeros are set here because a zero must be shown and not left blank, as 0.0 in a row with
    // a decimal and as 0 in a whole-number row.
    record().DYJH_KZWC[0] = 0.0F;
    record().DYJH_WTKZ[0] = 0;
    frame.pickNode(QStringLiteral("JXHKZCS"));
    QTableWidget* grid = control->Grid_JXHKZCS;
    EXPECT_EQ(grid->rowCount(), 13);
    EXPECT_EQ(grid->columnCount(), 11);
    // Columns 0 and 1 hold captions and the values begin at column 2, so the array index is the
    // column minus 2: GYXH_WTKZ[8] stands in column 10.
    EXPECT_EQ(cell(grid, 0, 2), QStringLiteral("12.5"));
    EXPECT_EQ(cell(grid, 0, 10), QStringLiteral("3200"));
    EXPECT_EQ(cell(grid, 1, 0), QStringLiteral("低压状态"));
    EXPECT_EQ(grid->rowSpan(1, 0), 6);
    EXPECT_EQ(cell(grid, 7, 0), QStringLiteral("高压状态"));
    EXPECT_EQ(grid->rowSpan(7, 0), 6);
    // The three quantities repeat through all twelve rows. Row 9 gives (9 - 1) % 3 = 2, the third
    // caption, so the fine-tune rows are 3, 6, 9 and 12.
    const char* const quantities[] = {"加荷校正", "控制误差", "微调控制"};
    for (int row = 1; row <= 12; ++row)
        EXPECT_EQ(cell(grid, row, 1), QString::fromUtf8(quantities[(row - 1) % 3])) << row;
    EXPECT_EQ(cell(grid, 1, 2), QStringLiteral("1.3"));
    EXPECT_EQ(cell(grid, 12, 10), QStringLiteral("-3"));
    EXPECT_EQ(cell(grid, 2, 2), QStringLiteral("0.0"));
    EXPECT_EQ(cell(grid, 3, 2), QStringLiteral("0"));

    // 7 into row 3 under "100": the record holds it before the cell is left.
    clickCell(grid, 3, 5);
    ASSERT_TRUE(control->Text_JXHKZCS->hasFocus());
    typeKeys(control->Text_JXHKZCS, QStringLiteral("7"));
    // Unlike the calibration page, which waits for the commit, this grid stores each change at
    // once. Column 5 minus 2 gives index 3.
    EXPECT_EQ(record().DYJH_WTKZ[3], 7);
    EXPECT_TRUE(w.toolEnabled(editor::csbar::SaveCS));
    clickElsewhere();
    w.form->frame().toolClicked(editor::csbar::SaveCS);
    ASSERT_TRUE(frame.CS_Saved());

    // Leaving the page stores the shown 1.3 without marking unsaved.
    frame.pickNode(QStringLiteral("TYCS"));
    EXPECT_FLOAT_EQ(record().DYJH_JZ[0], 1.3F);
    EXPECT_EQ(record().GYXH_WTKZ[8], -3);
    EXPECT_TRUE(frame.CS_Saved());
    const params::CS_Record stored = install.stored(0, w.units);
    EXPECT_EQ(stored.DYJH_WTKZ[3], 7);
}

TEST_F(ExpertPagesTest, LoadingControlCellsByRow)
{
    // The text is checked twice, in the box before it is left and in the cell afterwards, because
    // leaving may rewrite it.
    struct Row {
        const char* what;
        int row;
        QString keys;
        QString typed;  // the box's text before it is left
        QString after;
        QString message;
    };
    const Row rows[] = {
        {"a point is discarded in a fine-tune row", 3, "1.5", "15", "15", ""},
        {"fine-tune above its limit", 6, "150", "150", "99", kHigh + "99" + kFixed + "99"},
        {"fine-tune in the high loading row", 9, "42", "42", "42", ""},
        {"correction above its limit", 1, "100", "100", "99.9", kHigh + "99.9" + kFixed + "99.9"},
        {"control error within", 11, "5", "5", "5.0", ""},
        {"six characters at most", 12, "1234567", "123456", "99", kHigh + "99" + kFixed + "99"},
    };
    frame.pickNode(QStringLiteral("JXHKZCS"));
    // Fine-tune rows take whole numbers: the point in "1.5" is dropped as it is typed, which
    // leaves 15 and not 1 or 2. In row 12 the seventh digit is refused, and the remaining 123456
    // is then cut to the limit of 99.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        w.prompter.clear();
        // All rows use column 4, so the values end up at index 2 of their arrays, where they are
        // checked after the loop.
        clickCell(control->Grid_JXHKZCS, row.row, 4);
        typeKeys(control->Text_JXHKZCS, row.keys);
        EXPECT_EQ(control->Text_JXHKZCS->text(), row.typed);
        clickElsewhere();
        EXPECT_EQ(cell(control->Grid_JXHKZCS, row.row, 4), row.after);
        checkMessage(row.message);
    }
    // The limit's rewrite reaches the record like any other change.
    EXPECT_EQ(record().DYXH_WTKZ[2], 99);
    EXPECT_FLOAT_EQ(record().DYJH_JZ[2], 99.9F);
    EXPECT_EQ(record().GYJH_WTKZ[2], 42);

    // Enter in the last column wraps to column 2 of the same row.
    clickCell(control->Grid_JXHKZCS, 5, 10);
    typeKeys(control->Text_JXHKZCS, QStringLiteral("\r"));
    // Enter stays in row 5 and skips the two caption columns, which cannot be edited.
    EXPECT_EQ(control->cellEditor().Edit_Row(), 5);
    EXPECT_EQ(control->cellEditor().Edit_Col(), 2);
    clickElsewhere();
}

TEST_F(ExpertPagesTest, LoadingControlBoxes)
{
    frame.pickNode(QStringLiteral("JXHKZCS"));
    // The box is named by its key for control->box(); message only says whether one message is
    // expected, its text is not compared here.
    struct Row {
        const char* box;
        QString keys;
        QString after;
        bool message;
    };
    const Row rows[] = {
        {"Text_LDYLWTKZ_ZY", "12.5", "13", false},
        {"Text_JLDYLJZ_DY", "7000", "6553.5", true},
        {"Text_LDYLWC_GY", "2.25", "2.2", false},
        {"Text_MJYLGZJG", "1.5", "15", false},
        {"Text_DYCXHHYS", "70000", "65535", true},
        {"Text_DECXHP", "", "0.0", false},
        {"Text_YLYDDGYS", "1234567", "65535", true},  // six characters typed, then the limit
    };
    // The boxes differ in form. 12.5 becomes 13 in a whole-number box that accepts a point, while
    // "1.5" becomes 15 in one that drops it. 2.25 lies halfway between two decimals and becomes
    // 2.2. A box left empty becomes 0.0.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.box);
        w.prompter.clear();
        QLineEdit* box = control->box(row.box);
        ASSERT_NE(box, nullptr);
        box->setFocus(Qt::TabFocusReason);
        // Focus given as by Tab selects the whole text, so the one backspace empties the box
        // before the keys are typed.
        typeKeys(box, QStringLiteral("\b") + row.keys);
        clickElsewhere();
        EXPECT_EQ(box->text(), row.after);
        EXPECT_EQ(w.prompter.records().size(), row.message ? 1u : 0u);
    }

    struct Move {
        const char* from;
        QString key;
        const char* to;
    };
    const Move moves[] = {
        {"Text_DECXHP", "\r", "Text_JLDYLJZ_DY"},     {"Text_JLDYLJZ_GY", "\r", "Text_LDYLWC_DY"},
        {"Text_JLDYLJZ_DY", "^", "Text_DECXHP"},      {"Text_LDYLWTKZ_GY", "v", "Text_MJYLGZYS"},
        {"Text_LDYLWTKZ_ZY", "^", "Text_LDYLWC_ZY"},  {"Text_MJYLGZJG", "\r", "Text_YLYDDGYS"},
        {"Text_MJYLGZJG", "^", "Text_MJYLGZYS"},      {"Text_SYJSDYCXHP", "v", "Text_DYCXHHYS"},
    };
    // Enter follows the listed order and goes from the last box, Text_DECXHP, round to the first.
    // Up and Down keep to the column of the block: from Text_LDYLWTKZ_ZY, Up leads to
    // Text_LDYLWC_ZY.
    for (const Move& move : moves) {
        SCOPED_TRACE(std::string(move.from) + " " + move.key.toStdString());
        control->box(move.from)->setFocus(Qt::TabFocusReason);
        typeKeys(control->box(move.from), move.key);
        EXPECT_EQ(w.form->focusWidget(), control->box(move.to));
    }
    // Tab walks the zero-point block row by row.
    control->box("Text_JLDYLJZ_DY")->setFocus(Qt::TabFocusReason);
    framefixture::press(control->box("Text_JLDYLJZ_DY"), Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(w.form->focusWidget(), control->box("Text_JLDYLJZ_ZY"));

    // The commit stores the boxes; the save writes them.
    w.prompter.clear();
    EXPECT_TRUE(w.clickTool(editor::csbar::SaveCS));
    const params::CS_Record stored = install.stored(0, w.units);
    // The stored numbers are those the boxes showed after they were left, such as 13 for the typed
    // 12.5.
    EXPECT_EQ(stored.LDYLWTKZ_ZY, 13);
    EXPECT_FLOAT_EQ(stored.JLDYLJZ_DY, 6553.5F);
    EXPECT_FLOAT_EQ(stored.LDYLWC_GY, 2.2F);
    EXPECT_EQ(stored.MJYLGZJG, 15);
    EXPECT_EQ(stored.DYCXHHYS, 65535);
    EXPECT_FLOAT_EQ(stored.DECXHP, 0.0F);
}

TEST_F(ExpertPagesTest, TabFromTheWindowsLastStopEntersTheLoadingControlBoxesInTheirListedOrder)
{
    // Sixteen boxes in the order Tab must visit them. The numbers 16 and 17 below depend on the
    // length of this list.
    const char* const listed[] = {"Text_JLDYLJZ_DY", "Text_JLDYLJZ_ZY", "Text_JLDYLJZ_GY", "Text_LDYLWC_DY",
                                  "Text_LDYLWC_ZY",  "Text_LDYLWC_GY",  "Text_LDYLWTKZ_DY", "Text_LDYLWTKZ_ZY",
                                  "Text_LDYLWTKZ_GY", "Text_MJYLGZYS",  "Text_MJYLGZJG",   "Text_YLYDDGYS",
                                  "Text_YLYGDDYS",   "Text_SYJSDYCXHP", "Text_DYCXHHYS",   "Text_DECXHP"};
    // The handle exists because SetUp has shown the form. Keys sent to the window go through Qt's
    // own focus handling, as those of the operator do.
    QWindow* window = w.form->windowHandle();
    // The stops of the window as Tab goes round them once, from the tree.
    auto round = [&] {
        QTreeWidget* tree = w.form->Tree_Select();
        // Clicking the current item gives the tree the focus without choosing another page. There
        // must be a current item, which the pickNode calls before round() provide.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          tree->viewport()->mapTo(w.form.get(), tree->visualItemRect(tree->currentItem()).center()));
        std::vector<QWidget*> stops{QApplication::focusWidget()};
        // The bound ends the walk if Tab gets caught in a ring that never comes back to the tree.
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            if (QApplication::focusWidget() == stops.front())
                break;
            stops.push_back(QApplication::focusWidget());
        }
        return stops;
    };
    for (const char* other : {"TYCS", "HZSJ", "CGQ_LD_XS"}) {
        SCOPED_TRACE(other);
        // Another page first, as the operator goes back and forth.
        frame.pickNode(QString::fromUtf8(other));
        frame.pickNode(QStringLiteral("JXHKZCS"));
        const std::vector<QWidget*> stops = round();
        ASSERT_EQ(stops.front(), w.form->Tree_Select());
        const auto first = std::find(stops.begin(), stops.end(), control->box(listed[0]));
        ASSERT_NE(first, stops.end());
        // The sixteen boxes and the grid after them make 17, so first[0] to first[16] stay inside
        // the vector.
        ASSERT_GE(stops.end() - first, 17);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(first[i], control->box(listed[i])) << i << " " << first[i]->objectName().toStdString();
        EXPECT_EQ(first[16], control->Grid_JXHKZCS);

        // The window's own order of its stops begins with the first box, so the stop that
        // Tab takes there from is the window's last one.
        std::vector<QWidget*> chain;
        // Qt's focus chain is a ring through all widgets of the window, also those Tab passes
        // over. Only the stops found by the walk are kept, and the loop ends on coming back to the
        // form.
        for (QWidget* next = w.form->nextInFocusChain(); next != w.form.get(); next = next->nextInFocusChain())
            if (std::find(stops.begin(), stops.end(), next) != stops.end())
                chain.push_back(next);
        ASSERT_EQ(chain.size(), stops.size());
        EXPECT_EQ(chain.front(), control->box(listed[0]));
        const auto last = std::find(stops.begin(), stops.end(), chain.back());
        // The walk began at the tree, not at the first box, so the window's last stop may be
        // anywhere in it. If it is the final entry, the stop after it is the front one, because
        // the walk is a ring.
        EXPECT_EQ(last == stops.end() - 1 ? stops.front() : last[1], chain.front());
    }
}

TEST_F(ExpertPagesTest, AUnitSwitchAfterLeavingOnAHiddenPageCarriesNothingOver)
{
    frame.pickNode(QStringLiteral("CGQ_LD_XS"));
    clickCell(calibration->Grid_YLCGQLDCS, 2, 1);
    typeKeys(calibration->cellEditor(1).box(), QStringLiteral("123"));
    clickElsewhere();
    // Makes sure there is an unsaved value on the page; without it the checks at the end would
    // prove nothing.
    ASSERT_EQ(cell(calibration->Grid_YLCGQLDCS, 2, 1), QStringLiteral("123.0"));
    w.leaveExpertMode();
    ASSERT_FALSE(frame.Expert_Mode());
    EXPECT_EQ(frame.shownPanel(), QStringLiteral("CGQ_LD_XS"));

    // The answer is set beforehand because the question about the unsaved change comes up while
    // pickUnit runs.
    w.prompter.answerMessage(BoxAnswer::No);
    w.pickUnit(1);
    ASSERT_EQ(frame.selectorIndex(), 1);
    EXPECT_TRUE(frame.shownPanel().isEmpty());
    frame.pickNode(QStringLiteral("TYCS"));
    auto* general = dynamic_cast<editor::GeneralPage*>(frame.page(QStringLiteral("TYCS")));
    ASSERT_NE(general, nullptr);
    general->Text_GZCS->setFocus(Qt::TabFocusReason);
    // A real edit in unit 1 gives the save something to write. A value of 123 left over from the
    // calibration page would reach unit 1 with this save.
    typeKeys(general->Text_GZCS, QStringLiteral("\b60"));
    EXPECT_TRUE(w.clickTool(editor::csbar::SaveCS));
    EXPECT_EQ(install.stored(1, w.units).GZCS, 60);
    // The value is looked for in three places: the record now shown, the database of unit 1 and
    // that of unit 0.
    EXPECT_NE(record().BZ[0], 123.0F);
    EXPECT_NE(install.stored(1, w.units).BZ[0], 123.0F);
    EXPECT_NE(install.stored(0, w.units).BZ[0], 123.0F);  // No dropped it
}

TEST_F(ExpertPagesTest, AUnitSwitchInExpertModeRefillsTheHiddenPages)
{
    // Both values are written to the database of unit 1 before the switch, so the cells can show
    // them only if the pages were filled again from there.
    install.exec(1, "UPDATE JXHKZ SET DYJH_WTKZ = 11");
    install.exec(1, "UPDATE CGQYLBZ SET BZ = 42.5");
    frame.pickNode(QStringLiteral("JXHKZCS"));
    w.pickUnit(1);
    EXPECT_TRUE(frame.Expert_Mode());
    EXPECT_NE(w.form->node(QStringLiteral("YCCS")), nullptr);
    // With the mode still on, the node is still in the tree, so the page stays up, unlike after
    // leaving the mode on it.
    EXPECT_EQ(frame.shownPanel(), QStringLiteral("JXHKZCS"));
    EXPECT_EQ(cell(control->Grid_JXHKZCS, 3, 2), QStringLiteral("11"));
    frame.pickNode(QStringLiteral("CGQ_LD_XS"));
    // This page was not the shown one during the switch and must still come up with the values of
    // unit 1.
    EXPECT_EQ(cell(calibration->Grid_YLCGQLDCS, 2, 1), QStringLiteral("42.5"));
}

} // namespace

// The sensor parameter page, the floating cell editors of Grid_CGQCS and Grid_LDYL and
// the sensor coefficient import, in the window as the program builds it: real mouse
// clicks on grid cells, real key events on the floating boxes.
#include "editor/celleditor.h"
#include "editor/generalpage.h"
#include "editor/sensorpage.h"
#include "params/sensorimport.h"
#include "platform/codepage.h"
#include "platform/vbnum.h"
#include "tests/editor/framefixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>

#include <functional>

using framefixture::Installation;
using framefixture::Window;
using framefixture::clickCell;
using framefixture::typeKeys;

namespace {

// Runs on the program's own pages, since the window is built without a page maker. The record is
// reached through record() and changed directly, which does not touch the saved flag or the grid;
// a test that needs the grid to follow has to pick the page's node afterwards.
struct SensorPageTest : ::testing::Test {
    Installation install;
    Window w{install};
    editor::ParamFrame& frame = w.frame();
    editor::SensorPage* page = nullptr;
    editor::GeneralPage* general = nullptr;

    void SetUp() override
    {
        // The pages exist as soon as the window does, before any node is picked. A wrong type
        // would give null, and the check below stops the test before it is used.
        page = dynamic_cast<editor::SensorPage*>(frame.page(QStringLiteral("CGQ")));
        general = dynamic_cast<editor::GeneralPage*>(frame.page(QStringLiteral("TYCS")));
        ASSERT_NE(page, nullptr);
        ASSERT_NE(general, nullptr);
        w.form->show();
        QApplication::setActiveWindow(w.form.get());
        // Qt gives the keyboard focus only inside the active window. Without it the floating boxes
        // would not get their focus events, and the tests would fail for a reason that has nothing
        // to do with the editors.
        ASSERT_TRUE(w.form->isActiveWindow());
    }
    params::CS_Record& record() { return frame.shownRecord(); }
    void showSensors() { frame.pickNode(QStringLiteral("CGQ")); }
    // The general page with its zero-point grid shown (it belongs to the expert mode).
    void showZeroPressure()
    {
        frame.pickNode(QStringLiteral("TYCS"));
        general->Grid_LDYL->show();
    }
    // The cell has to hold an item: QTableWidget returns null for an empty position, and that is
    // not checked here.
    QString cell(QTableWidget* grid, int row, int column) { return grid->item(row, column)->text(); }
    // Asks for the box's own hidden state. isVisible() would also be false when merely the page
    // around an open box is out of view.
    bool boxOpen(QLineEdit* box) { return !box->isHidden(); }
    // The focus moves on to the tree: the box is left.
    void clickElsewhere() { w.form->Tree_Select()->setFocus(Qt::MouseFocusReason); }
    QString writeFile(const char* name, const QByteArray& bytes)
    {
        // A file of the same name is overwritten. The QFile is closed when the function returns,
        // so its bytes are on disk before the import opens the path.
        const QString path = QDir(install.home.path()).filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
};

TEST_F(SensorPageTest, LeavingACellHoldsItsRowAndStoresItsSlot)
{
    enum class Grid { Sensors, ZeroPressure };
    enum class Leave { Elsewhere, Enter };
    struct Row {
        const char* what;
        Grid grid;
        int row;
        int column;
        QString typed;
        Leave how;
        QString cellAfter;
        QString message;  // "" for none
        std::function<void(SensorPageTest&)> afterwards;
    };
    // The expected message names the limit twice: -40 in K13 gives the lower limit -32.768 and
    // then the value put in its place, again -32.768.
    const QString low = QStringLiteral("你输入的数据低于取值下限");
    const QString high = QStringLiteral("你输入的数据高于取值上限");
    const QString fixed = QStringLiteral("，系统自动修改数据为");
    // In the first view, grid column c shows sensor c - 1. Row 2 holds the sensor number, rows 3
    // to 13 hold K[s][0] to K[s][10], row 14 K12, row 15 K13 and row 16 f0. So row 15, column 3 is
    // K13[2], and row 3, column 4 is K[3][0]. In the zero-point grid, row 2, column c is LDYL[c].
    const Row rows[] = {
        {"K13 below its lower limit", Grid::Sensors, 15, 1, QStringLiteral("-40"), Leave::Elsewhere,
         QStringLiteral("-32.768"), low + QStringLiteral("-32.768") + fixed + QStringLiteral("-32.768"),
         [](SensorPageTest& t) { EXPECT_FLOAT_EQ(t.record().K13[0], -32.768f); }},
        {"K13 within its limits", Grid::Sensors, 15, 3, QStringLiteral("5"), Leave::Elsewhere, QStringLiteral("5.000"),
         QString(), [](SensorPageTest& t) { EXPECT_FLOAT_EQ(t.record().K13[2], 5.0f); }},
        {"K13 above its upper limit, left with Enter", Grid::Sensors, 15, 2, QStringLiteral("50"), Leave::Enter,
         QStringLiteral("32.767"), high + QStringLiteral("32.767") + fixed + QStringLiteral("32.767"),
         [](SensorPageTest& t) {
             EXPECT_FLOAT_EQ(t.record().K13[1], 32.767f);
             // Enter both ends the K13 edit and moves the box down one row. If the box were moved
             // before its value was stored, or stored again after the move, 32.767 would land in
             // the f0 slot of the same sensor.
             EXPECT_EQ(t.record().f0[1], QStringLiteral("f0-1"));
             EXPECT_EQ(t.cell(t.page->Grid_CGQCS, 16, 2), QStringLiteral("f0-1"));
             // Enter opened the f0 cell below with its own text.
             EXPECT_EQ(t.page->Text_CGQCS->text(), QStringLiteral("f0-1"));
         }},
        {"a text row takes the text as typed", Grid::Sensors, 3, 4, QStringLiteral("0012"), Leave::Elsewhere,
         QStringLiteral("0012"), QString(), [](SensorPageTest& t) { EXPECT_EQ(t.record().K[3][0], QStringLiteral("0012")); }},
        {"zero-point pressure emptied", Grid::ZeroPressure, 2, 1, QStringLiteral("\b"), Leave::Elsewhere,
         QStringLiteral("5.0"), low + QStringLiteral("5.0") + fixed + QStringLiteral("5.0"),
         [](SensorPageTest& t) { EXPECT_FLOAT_EQ(t.record().LDYL[1], 20.0f); }},
        {"zero-point pressure above its limit", Grid::ZeroPressure, 2, 0, QStringLiteral("60"), Leave::Elsewhere,
         QStringLiteral("50.0"), high + QStringLiteral("50.0") + fixed + QStringLiteral("50.0"),
         [](SensorPageTest& t) { EXPECT_FLOAT_EQ(t.record().LDYL[0], 20.0f); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        w.prompter.clear();
        // Known texts in f0 let the Enter row recognise the cell that the box moves to.
        for (std::size_t s = 0; s < 8; ++s)
            record().f0[s] = QStringLiteral("f0-%1").arg(s);
        // Picking the general page while it is already shown commits it before it is filled again.
        // In the last row the 5.0 left in column 1 by the row before therefore goes back into
        // LDYL[1]; that row checks LDYL[0], which is still 20.
        record().LDYL = {20.0f, 20.0f, 20.0f};
        QTableWidget* grid = nullptr;
        QLineEdit* box = nullptr;
        if (row.grid == Grid::Sensors) {
            showSensors();
            grid = page->Grid_CGQCS;
            box = page->Text_CGQCS;
        } else {
            showZeroPressure();
            grid = general->Grid_LDYL;
            box = general->Text_LDYL;
        }
        clickCell(grid, row.row, row.column);
        ASSERT_TRUE(boxOpen(box));
        ASSERT_TRUE(box->hasFocus());
        // The box opens with the cell's text selected, so the first key replaces it. That is why a
        // single backspace empties the zero-point cell.
        typeKeys(box, row.typed);
        if (row.how == Leave::Enter)
            typeKeys(box, QStringLiteral("\r"));
        else
            clickElsewhere();
        EXPECT_EQ(cell(grid, row.row, row.column), row.cellAfter);
        EXPECT_EQ(w.prompter.messageTexts(), row.message.isEmpty() ? QStringList{} : QStringList{row.message});
        // After Enter the box is open again, now on the next cell. Leaving for the tree closes it.
        EXPECT_EQ(boxOpen(box), row.how == Leave::Enter);
        row.afterwards(*this);
        // Comes after the row's own check, which may still look at the open box, and makes sure
        // that the next row starts without an edit.
        clickElsewhere();
    }
}

TEST_F(SensorPageTest, TypingIsFilteredByRow)
{
    struct Row {
        const char* what;
        int row;
        QString keys;
        QString text;
    };
    // The filter judges each key against what the box already holds, and a refused key does not
    // stop the ones after it. From 1.23456 the 5 and the 6 are dropped because three decimals are
    // there; from 1.5-x in a text row the point, the minus and the x are dropped and 15 remains.
    const Row rows[] = {
        {"one leading minus in K13", 15, QStringLiteral("-1.5"), QStringLiteral("-1.5")},
        {"a second minus is dropped", 15, QStringLiteral("--2"), QStringLiteral("-2")},
        {"a minus behind the start is dropped", 15, QStringLiteral("2-"), QStringLiteral("2")},
        {"three decimals at most in K13", 15, QStringLiteral("1.23456"), QStringLiteral("1.234")},
        {"digits only in a text row", 3, QStringLiteral("1.5-x"), QStringLiteral("15")},
        {"digits only in the number row", 2, QStringLiteral("-7.1"), QStringLiteral("71")},
        {"eight characters at most", 16, QStringLiteral("1234567890"), QStringLiteral("12345678")},
    };
    showSensors();
    // Counts up before each use, so the seven cases take columns 1 to 7. The grid has eight sensor
    // columns; more than eight cases would run off its edge.
    int column = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each case in a cell of its own: a "-" left in a cell keeps the next one out.
        clickCell(page->Grid_CGQCS, row.row, ++column);
        ASSERT_TRUE(boxOpen(page->Text_CGQCS));
        typeKeys(page->Text_CGQCS, row.keys);
        EXPECT_EQ(page->Text_CGQCS->text(), row.text);
        clickElsewhere();
    }
    // The zero-point box takes one decimal and four characters.
    showZeroPressure();
    clickCell(general->Grid_LDYL, 2, 0);
    typeKeys(general->Text_LDYL, QStringLiteral("12.34"));
    EXPECT_EQ(general->Text_LDYL->text(), QStringLiteral("12.3"));
    // Four backspaces clear the four characters of 12.3. The minus is then refused, and the four
    // digits just fill the box.
    typeKeys(general->Text_LDYL, QStringLiteral("\b\b\b\b-4567"));
    EXPECT_EQ(general->Text_LDYL->text(), QStringLiteral("4567"));
}

TEST_F(SensorPageTest, KeysMoveTheBoxToTheNeighbouringCell)
{
    enum class Grid { Channels, Pressure, ZeroPressure };
    struct Row {
        const char* what;
        Grid grid;
        int row;
        int column;
        QString keys;
        int rowAfter;
        int columnAfter;
    };
    // In the key strings \r is Enter, v and ^ are Down and Up, and < and > are Left and Right. The
    // moves wrap inside the editable cells: below row 16 comes row 2, because rows 0 and 1 are
    // headings, and right of column 8 comes column 1. The first Left or Right after opening is
    // used up by the selected text.
    const Row rows[] = {
        {"Enter from f0 to the sensor number", Grid::Channels, 16, 3, QStringLiteral("\r"), 2, 3},
        {"Down from f0 to the sensor number", Grid::Channels, 16, 3, QStringLiteral("v"), 2, 3},
        {"Up from the sensor number to f0", Grid::Channels, 2, 3, QStringLiteral("^"), 16, 3},
        {"the first Right only drops the selection", Grid::Channels, 4, 8, QStringLiteral(">"), 4, 8},
        {"Right wraps to the first sensor column", Grid::Channels, 4, 8, QStringLiteral(">>"), 4, 1},
        {"the first Left only drops the selection", Grid::Channels, 4, 2, QStringLiteral("<"), 4, 2},
        {"the second Left moves", Grid::Channels, 4, 2, QStringLiteral("<<"), 4, 1},
        {"Left stays on the pressure column", Grid::Pressure, 5, 1, QStringLiteral("<<"), 5, 1},
        {"Right stays on the pressure column", Grid::Pressure, 5, 1, QStringLiteral(">>"), 5, 1},
        {"Enter wraps from column 2 to 0", Grid::ZeroPressure, 2, 2, QStringLiteral("\r"), 2, 0},
        {"Up and Down stay", Grid::ZeroPressure, 2, 1, QStringLiteral("^v"), 2, 1},
    };
    // Three different values, so that the text of the box tells which column it stands on.
    record().LDYL = {10.0f, 20.0f, 30.0f};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTableWidget* grid = nullptr;
        QLineEdit* box = nullptr;
        editor::CellEditor* editor = nullptr;
        if (row.grid == Grid::ZeroPressure) {
            showZeroPressure();
            grid = general->Grid_LDYL;
            box = general->Text_LDYL;
            editor = &general->zeroPressureEditor();
        } else {
            showSensors();
            // Scroll position 8 is the view of the pressure sensor with its single sensor column;
            // 0 is the view of the first eight channels.
            page->Scroll_CGQCS->setValue(row.grid == Grid::Pressure ? 8 : 0);
            grid = page->Grid_CGQCS;
            box = page->Text_CGQCS;
            editor = &page->cellEditor();
        }
        clickCell(grid, row.row, row.column);
        ASSERT_TRUE(boxOpen(box));
        typeKeys(box, row.keys);
        EXPECT_TRUE(boxOpen(box));
        EXPECT_TRUE(box->hasFocus());
        EXPECT_EQ(editor->Edit_Row(), row.rowAfter);
        EXPECT_EQ(editor->Edit_Col(), row.columnAfter);
        // The box has to take over the text of the cell it arrives at. Its position is checked as
        // well, mapped from the grid's viewport into the parent of the box, because the two have
        // different origins.
        EXPECT_EQ(box->text(), cell(grid, row.rowAfter, row.columnAfter));
        EXPECT_EQ(box->geometry(), QRect(grid->viewport()->mapTo(box->parentWidget(),
                                                                  grid->visualItemRect(grid->item(row.rowAfter, row.columnAfter)).topLeft()),
                                         grid->visualItemRect(grid->item(row.rowAfter, row.columnAfter)).size()));
        clickElsewhere();
    }
    // The three pressures lie between the limits 5.0 and 50.0, so walking through cells without
    // typing must not bring up a limit message.
    EXPECT_TRUE(w.prompter.messageTexts().isEmpty());
}

TEST_F(SensorPageTest, OnlyTypingMarksTheParametersUnsaved)
{
    showSensors();
    ASSERT_TRUE(w.toolEnabled(editor::csbar::SendCS));
    clickCell(page->Grid_CGQCS, 3, 1);
    ASSERT_TRUE(boxOpen(page->Text_CGQCS));
    // Opening the box puts the cell's text into it. That change must not count as an edit.
    EXPECT_FALSE(w.toolEnabled(editor::csbar::SaveCS));
    EXPECT_TRUE(w.toolEnabled(editor::csbar::SendCS));
    typeKeys(page->Text_CGQCS, QStringLiteral("7"));
    EXPECT_TRUE(w.toolEnabled(editor::csbar::SaveCS));
    EXPECT_FALSE(w.toolEnabled(editor::csbar::SendCS));
    // The sensor box stores at every change, before it is left.
    EXPECT_EQ(record().K[0][0], QStringLiteral("7"));
    // The selection is gone after the first key, so the 8 is added to the 7. Row 3, column 1 is
    // K[0][0].
    typeKeys(page->Text_CGQCS, QStringLiteral("8"));
    EXPECT_EQ(record().K[0][0], QStringLiteral("78"));

    // The zero-point box reaches the record only when its page is committed.
    showZeroPressure();
    clickCell(general->Grid_LDYL, 2, 2);
    typeKeys(general->Text_LDYL, QStringLiteral("33"));
    clickElsewhere();
    EXPECT_EQ(cell(general->Grid_LDYL, 2, 2), QStringLiteral("33.0"));
    // Leaving the box has only brought the text into the grid, formatted with one decimal. Picking
    // the sensor page commits the general page, and with that the 33 reaches the record.
    EXPECT_NE(record().LDYL[2], 33.0f);
    showSensors();
    EXPECT_FLOAT_EQ(record().LDYL[2], 33.0f);

    // Saved, the sensor's edit is in the unit's database.
    EXPECT_TRUE(w.clickTool(editor::csbar::SaveCS));
    EXPECT_TRUE(frame.CS_Saved());
    // Read back from the database, so both ways of storing, at each change and at the page's
    // commit, are shown to end in the same save.
    const params::CS_Record stored = install.stored(0, w.units);
    EXPECT_EQ(stored.K[0][0], QStringLiteral("78"));
    EXPECT_FLOAT_EQ(stored.LDYL[2], 33.0f);
}

TEST_F(SensorPageTest, APageTurnEndsTheEditIntoItsOwnSensor)
{
    // The channel count decides which columns open the box. 64 channels admit all eight columns of
    // the second view, which the K13 edit below needs.
    w.units.channels[0] = 64;
    // Texts that carry the sensor's index make a value stored in the wrong slot visible.
    for (std::size_t s = 0; s < 16; ++s)
        record().K12[s] = QStringLiteral("k12-%1").arg(s);
    showSensors();
    clickCell(page->Grid_CGQCS, 14, 2);
    typeKeys(page->Text_CGQCS, QStringLiteral("99"));
    // Scroll position p shows the sensors from 8p on, so column 2 is sensor 1 before the turn and
    // sensor 9 after it. The edit has to be stored while the old position still counts; otherwise
    // 99 would go into K12[9].
    page->Scroll_CGQCS->setValue(1);
    EXPECT_FALSE(boxOpen(page->Text_CGQCS));
    EXPECT_EQ(record().K12[1], QStringLiteral("99"));
    EXPECT_EQ(record().K12[9], QStringLiteral("k12-9"));
    EXPECT_EQ(cell(page->Grid_CGQCS, 14, 2), QStringLiteral("k12-9"));
    EXPECT_EQ(cell(page->Grid_CGQCS, 1, 2), QStringLiteral("第10通道"));

    // An open K13 edit is held to its limits on the turn, into its own sensor.
    clickCell(page->Grid_CGQCS, 15, 1);
    typeKeys(page->Text_CGQCS, QStringLiteral("40"));
    w.prompter.clear();
    // Column 1 was sensor 8 and becomes sensor 64. The 40 has to be cut to 32.767 and stored in
    // K13[8], and slot 64 keeps its 0.
    page->Scroll_CGQCS->setValue(8);
    EXPECT_FLOAT_EQ(record().K13[8], 32.767f);
    EXPECT_FLOAT_EQ(record().K13[64], 0.0f);
    EXPECT_EQ(cell(page->Grid_CGQCS, 15, 1), QStringLiteral("0.000"));
    // One message for one edit: ending it on the turn must not check the value a second time when
    // the box then loses the focus.
    EXPECT_EQ(w.prompter.messageTexts().size(), 1);
    page->Scroll_CGQCS->setValue(0);
    EXPECT_EQ(cell(page->Grid_CGQCS, 14, 2), QStringLiteral("99"));
}

TEST_F(SensorPageTest, AUnitSwitchEndsTheEditIntoTheOldUnit)
{
    showSensors();
    // Taken before the switch, for comparing the second unit's values with what the window holds
    // afterwards.
    const params::CS_Record unit1 = install.stored(1, w.units);
    clickCell(page->Grid_CGQCS, 15, 1);
    typeKeys(page->Text_CGQCS, QStringLiteral("-99"));
    // The open box is ended first, which brings the limit message for -99, and the question about
    // saving follows. In the other order the unit would be saved without the corrected value.
    w.prompter.answerMessage(platform::BoxAnswer::Ok);   // the lower-limit message
    w.prompter.answerMessage(platform::BoxAnswer::Yes);  // save before the switch
    w.pickUnit(1);
    EXPECT_FALSE(boxOpen(page->Text_CGQCS));
    // -99 was cut to -32.768 and written to the first unit. The same slot of the second unit has
    // to keep its own value, and the grid has to show that one.
    EXPECT_FLOAT_EQ(install.stored(0, w.units).K13[0], -32.768f);
    EXPECT_EQ(w.frame().state().CS_Records[1].K[0][0], unit1.K[0][0]);
    EXPECT_FLOAT_EQ(w.frame().state().CS_Records[1].K13[0], unit1.K13[0]);
    EXPECT_EQ(cell(page->Grid_CGQCS, 15, 1), platform::format3(w.frame().state().CS_Records[1].K13[0]));
}

TEST_F(SensorPageTest, ChannelCountAdmitsTheColumnsOfItsChannels)
{
    struct Row {
        int channels;
        int page;
        std::vector<int> opening;  // sensor columns that open the box
    };
    // With 12 channels the first view opens all eight columns and the second opens four, for
    // channels 9 to 12. The view at position 8 holds the pressure sensor, which does not depend on
    // the channel count and opens even with 0 channels.
    const Row rows[] = {
        {12, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
        {12, 1, {1, 2, 3, 4}},
        {12, 8, {1}},
        {0, 0, {}},
        {0, 1, {}},
        {0, 8, {1}},
    };
    showSensors();
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.channels << " channels, page " << row.page);
        // The count is changed without refilling the page. If the scroll bar already stands at the
        // wanted position, setValue() signals nothing, so the count has to be looked up when a
        // cell is clicked.
        w.units.channels[0] = static_cast<std::uint8_t>(row.channels);
        page->Scroll_CGQCS->setValue(row.page);
        std::vector<int> opening;
        // The number of columns comes from the grid because the views differ: nine for channels,
        // two for the pressure sensor. Column 0 is tried too and must not open the box.
        for (int column = 0; column < page->Grid_CGQCS->columnCount(); ++column) {
            clickCell(page->Grid_CGQCS, 16, column);
            if (boxOpen(page->Text_CGQCS))
                opening.push_back(column);
            // Closes the box again. Otherwise a box left open by one column would be counted for
            // the next column that refuses.
            clickElsewhere();
        }
        EXPECT_EQ(opening, row.opening);
        // Fixed cells never open it.
        for (int r : {0, 1}) {
            clickCell(page->Grid_CGQCS, r, 1);
            EXPECT_FALSE(boxOpen(page->Text_CGQCS));
        }
    }
}

TEST_F(SensorPageTest, ShowsBothViewsFromTheRecord)
{
    // Index 8 is the ninth channel, the first sensor column at scroll position 1. Index 64 is the
    // pressure sensor at position 8.
    record().CGQ_BH[8] = QStringLiteral("A-17");
    record().K13[8] = 0.0f;
    record().K13[9] = -1.5f;
    // K holds texts: an empty one has to stay an empty cell, and 1.50 keeps its last zero. K13 is
    // a number and is shown with three decimals, so 0 appears as 0.000.
    record().K[10][4] = QString();
    record().K[10][5] = QStringLiteral("1.50");
    record().CGQ_BH[64] = QStringLiteral("P1");
    record().f0[64] = QStringLiteral("12");
    showSensors();
    QTableWidget* grid = page->Grid_CGQCS;
    EXPECT_EQ(grid->columnCount(), 9);
    EXPECT_EQ(cell(grid, 1, 0), QStringLiteral("通道号"));
    EXPECT_EQ(cell(grid, 15, 0), QStringLiteral("K13"));
    EXPECT_EQ(cell(grid, 16, 0), QStringLiteral("f0"));
    // (10500 - 1000) / 8 = 1187 twips a sensor column, the rest to column 0.
    EXPECT_EQ(grid->columnWidth(1), 79);
    // At 15 twips a pixel the 1187 twips of a sensor column make 79 pixels. Column 0 gets 10500 -
    // 8 * 1187 = 1004 twips, which rounds to 67.
    EXPECT_EQ(grid->columnWidth(0), 67);
    // The title lies in one cell spread over the eight sensor columns, so its text is found in
    // column 1.
    EXPECT_EQ(grid->columnSpan(0, 1), 8);

    page->Scroll_CGQCS->setValue(1);
    EXPECT_EQ(cell(grid, 0, 1), QStringLiteral("传感器率定参数"));
    EXPECT_EQ(cell(grid, 1, 1), QStringLiteral("第9通道"));
    EXPECT_EQ(cell(grid, 1, 8), QStringLiteral("第16通道"));
    EXPECT_EQ(cell(grid, 2, 1), QStringLiteral("A-17"));
    EXPECT_EQ(cell(grid, 15, 1), QStringLiteral("0.000"));
    EXPECT_EQ(cell(grid, 15, 2), QStringLiteral("-1.500"));
    EXPECT_EQ(cell(grid, 7, 3), QString());
    EXPECT_EQ(cell(grid, 8, 3), QStringLiteral("1.50"));

    page->Scroll_CGQCS->setValue(8);
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->columnWidth(0), 67);
    EXPECT_EQ(grid->columnWidth(1), 147);
    EXPECT_EQ(cell(grid, 0, 1), QStringLiteral("传感器率定参数"));
    EXPECT_EQ(cell(grid, 1, 0), QStringLiteral("通道号"));
    EXPECT_EQ(cell(grid, 1, 1), QStringLiteral("压力传感器"));
    EXPECT_EQ(cell(grid, 2, 1), QStringLiteral("P1"));
    EXPECT_EQ(cell(grid, 16, 1), QStringLiteral("12"));
    // Filling the grid and turning between the views sets many cells, and none of that may count
    // as an edit.
    EXPECT_TRUE(frame.CS_Saved());
}

// Builds one line of 16 fields: the sensor number, twelve texts made of the tag and 1 to 12, the
// K13 field, and two trailing fields. The number in a text tells its place: a1 belongs in K[s][0],
// a11 in K[s][10] and a12 in K12[s].
QByteArray sensorLine(const QByteArray& number, const QByteArray& tag, const QByteArray& k13)
{
    QByteArray line = number;
    for (int k = 1; k <= 12; ++k)
        line += ',' + tag + QByteArray::number(k);
    return line + ',' + k13 + ",x,y\r\n";
}

TEST_F(SensorPageTest, ImportMatchesFileLinesToSensorNumbers)
{
    struct Row {
        const char* what;
        std::function<void(params::CS_Record&)> before;
        QByteArray file;
        std::function<void(SensorPageTest&)> check;
        bool noMatchText;
    };
    const Row rows[] = {
        {"a used line with a padded number", [](params::CS_Record& r) { r.CGQ_BH[2] = QStringLiteral("123"); },
         "编号,K1\r\n" + sensorLine("  123 ", " a", "2.5 "),
         [](SensorPageTest& t) {
             // The file's fields are compared and stored without their surrounding spaces, so "
             // 123 " finds the sensor 123 and " a1" is stored as a1. The heading line has two
             // fields instead of 16 and is passed over.
             EXPECT_EQ(t.record().K[2][0], QStringLiteral("a1"));
             EXPECT_EQ(t.record().K[2][10], QStringLiteral("a11"));
             EXPECT_EQ(t.record().K12[2], QStringLiteral("a12"));
             EXPECT_FLOAT_EQ(t.record().K13[2], 2.5f);
             // The import leaves the sensor number and f0 as they were; no field of the file goes
             // to either.
             EXPECT_EQ(t.record().CGQ_BH[2], QStringLiteral("123"));
             EXPECT_EQ(t.record().f0[2], QStringLiteral("keep"));
             // The record was reset without refilling the page, so these cells can show the new
             // values only if the import refreshes the grid itself.
             EXPECT_EQ(t.cell(t.page->Grid_CGQCS, 3, 3), QStringLiteral("a1"));
             EXPECT_EQ(t.cell(t.page->Grid_CGQCS, 15, 3), QStringLiteral("2.500"));
         },
         false},
        {"a stored number with a leading space matches nothing",
         [](params::CS_Record& r) { r.CGQ_BH[2] = QStringLiteral(" 123"); }, sensorLine("123", "a", "1"),
         [](SensorPageTest& t) { EXPECT_EQ(t.record().K[2][0], QStringLiteral("old")); }, true},
        {"the later of two lines wins", [](params::CS_Record& r) { r.CGQ_BH[5] = QStringLiteral("S5"); },
         sensorLine("S5", "a", "1") + sensorLine("S5", "b", "2"),
         [](SensorPageTest& t) {
             // Both lines match sensor 5, and the second overwrites the whole first one: K[5][3]
             // is the fourth text, b4, and K13 is 2.
             EXPECT_EQ(t.record().K[5][3], QStringLiteral("b4"));
             EXPECT_FLOAT_EQ(t.record().K13[5], 2.0f);
         },
         false},
        {"two sensors of one number",
         [](params::CS_Record& r) {
             // The search does not stop at the first sensor with the number, and it includes the
             // pressure sensor at index 64.
             r.CGQ_BH[0] = QStringLiteral("77");
             r.CGQ_BH[64] = QStringLiteral("77");
         },
         sensorLine("77", "c", "3"),
         [](SensorPageTest& t) {
             EXPECT_EQ(t.record().K[0][0], QStringLiteral("c1"));
             EXPECT_EQ(t.record().K[64][0], QStringLiteral("c1"));
         },
         false},
        {"a line of 17 fields is ignored", [](params::CS_Record& r) { r.CGQ_BH[1] = QStringLiteral("9"); },
         sensorLine("9", "a", "1").chopped(2) + ",z\r\n",
         [](SensorPageTest& t) { EXPECT_EQ(t.record().K[1][0], QStringLiteral("old")); }, true},
        {"field 14 not a number keeps K13", [](params::CS_Record& r) { r.CGQ_BH[1] = QStringLiteral("9"); },
         sensorLine("9", "a", "1.2.3"),
         [](SensorPageTest& t) {
             // A bad K13 field does not reject its line: the texts are taken over, and K13 keeps
             // the 0.75 it had before the import.
             EXPECT_EQ(t.record().K[1][0], QStringLiteral("a1"));
             EXPECT_EQ(t.record().K12[1], QStringLiteral("a12"));
             EXPECT_FLOAT_EQ(t.record().K13[1], 0.75f);
         },
         false},
        {"texts keep their form", [](params::CS_Record& r) { r.CGQ_BH[1] = QStringLiteral("9"); },
         QByteArray("9,1.50,x,,4,5,6,7,8,9,10,11,0012,-1e-1,,\n"),
         [](SensorPageTest& t) {
             // The line is written out by hand, with two empty fields at its end to make up 16 and
             // with a plain line feed. The texts are not read as numbers, so 1.50 and 0012 keep
             // their zeros and the empty fourth field empties K[1][2].
             EXPECT_EQ(t.record().K[1][0], QStringLiteral("1.50"));
             EXPECT_EQ(t.record().K[1][2], QString());
             EXPECT_EQ(t.record().K12[1], QStringLiteral("0012"));
             EXPECT_FLOAT_EQ(t.record().K13[1], -0.1f);
             EXPECT_EQ(t.cell(t.page->Grid_CGQCS, 3, 2), QStringLiteral("1.50"));
         },
         false},
        {"a sensor above the channel count", [](params::CS_Record& r) { r.CGQ_BH[40] = QStringLiteral("40"); },
         sensorLine("40", "d", "1"), [](SensorPageTest& t) { EXPECT_EQ(t.record().K[40][0], QStringLiteral("d1")); },
         false},
        {"a Chinese sensor number in code page 936",
         [](params::CS_Record& r) { r.CGQ_BH[3] = QStringLiteral("位移甲"); },
         sensorLine(platform::toCp936(QStringLiteral(" 位移甲")), "e", "1"),
         [](SensorPageTest& t) { EXPECT_EQ(t.record().K[3][0], QStringLiteral("e1")); }, false},
        {"an empty number matches the sensors without one",
         [](params::CS_Record& r) {
             // Every sensor gets a number that is not in the file, and sensor 6 alone has none.
             // The line of blanks trims to an empty number and matches it, while the line of bare
             // commas has four fields and is passed over.
             for (QString& number : r.CGQ_BH)
                 number = QStringLiteral("n");
             r.CGQ_BH[6] = QString();
         },
         QByteArray(",,,\r\n") + sensorLine("   ", "f", "1"),
         [](SensorPageTest& t) {
             EXPECT_EQ(t.record().K[6][0], QStringLiteral("f1"));
             EXPECT_EQ(t.record().K[7][0], QStringLiteral("old"));
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        showSensors();
        // Each sensor starts with a number of its own, such as #0 or #1, so a file line can match
        // only what the row's own preparation sets.
        for (std::size_t s = 0; s < params::kSensors; ++s) {
            record().CGQ_BH[s] = QStringLiteral("#%1").arg(s);
            record().K[s].fill(QStringLiteral("old"));
            record().K12[s] = QStringLiteral("old");
            record().K13[s] = 0.75f;
            record().f0[s] = QStringLiteral("keep");
        }
        row.before(record());
        // The import of the row before left the flag unsaved. Saving here gives each row the same
        // start, so that the cleared flag after the import can only come from the import.
        if (!frame.CS_Saved()) {
            ASSERT_TRUE(w.clickTool(editor::csbar::SaveCS));
        }
        ASSERT_TRUE(frame.CS_Saved());
        w.prompter.clear();
        // The file is written and its path queued before the click, because the dialog is answered
        // inside click().
        w.prompter.answerFile(writeFile("sensors.dat", row.file));
        page->Command_ReadCGQ->click();
        row.check(*this);
        // Holds for all rows, also those in which no line matched: a file with lines in it clears
        // the flag. The empty file in the next test leaves it set.
        EXPECT_FALSE(frame.CS_Saved());
        EXPECT_TRUE(w.toolEnabled(editor::csbar::SaveCS));
        const QStringList texts = w.prompter.messageTexts();
        EXPECT_EQ(texts.size(), row.noMatchText ? 1 : 0);
        if (row.noMatchText && !texts.isEmpty()) {
            EXPECT_EQ(texts.front(), QStringLiteral("文件中没有与传感器编号相符的数据，传感器参数没有改变。"));
        }
    }
    // The dialog as the operator sees it.
    ASSERT_FALSE(w.prompter.records().empty());
    // The prompter is cleared for each row, so this is the dialog of the last import. It comes
    // before any message of that import.
    const platform::FileDialogSpec& dialog = w.prompter.records().front().dialog;
    EXPECT_EQ(dialog.title, QStringLiteral("打开传感器参数文件"));
    EXPECT_EQ(dialog.filter, QStringLiteral("传感器参数文件(*.dat)"));
    EXPECT_EQ(dialog.defaultSuffix, QStringLiteral(".dat"));
}

TEST_F(SensorPageTest, AnImportThatReadsNothingChangesNothing)
{
    struct Row {
        const char* what;
        // A function instead of a finished path, so that each file is made when its row runs. An
        // empty optional means that the operator cancelled the dialog.
        std::function<std::optional<QString>(SensorPageTest&)> path;
        QString message;  // "" for none
        platform::BoxIcon icon;
    };
    const QString noMatch = QStringLiteral("文件中没有与传感器编号相符的数据，传感器参数没有改变。");
    const Row rows[] = {
        {"Cancel", [](SensorPageTest&) { return std::optional<QString>(); }, QString(), platform::BoxIcon::None},
        {"an empty file", [](SensorPageTest& t) { return std::optional(t.writeFile("empty.dat", {})); }, noMatch,
         platform::BoxIcon::Information},
        {"a directory", [](SensorPageTest& t) { return std::optional(t.install.home.path()); },
         QStringLiteral("传感器参数文件") + QFileInfo(install.home.path()).fileName() + QStringLiteral("无法读取：不是普通文件"),
         platform::BoxIcon::Critical},
        {"a named pipe",
         [](SensorPageTest& t) {
             // Opening a named pipe for reading waits until something writes to it. The import has
             // to look at the kind of file before it opens it, or the window would hang here.
             const QString path = t.install.home.file(QStringLiteral("pipe.dat"));
             testsupport::makeNonRegular(path, testsupport::NonRegular::Fifo);
             return std::optional(path);
         },
         QStringLiteral("传感器参数文件pipe.dat无法读取：不是普通文件"), platform::BoxIcon::Critical},
        {"a file above 1 MiB",
         [](SensorPageTest& t) {
             // One such line is 49 bytes long, so a fortieth of the limit in lines comes to about
             // 1.2 times the limit. The lines are well formed and name a sensor that exists, so
             // reading even part of the file would change the record.
             return std::optional(t.writeFile("big.dat", sensorLine("#0", "z", "1").repeated(params::kSensorFileLimit / 40)));
         },
         QStringLiteral("传感器参数文件big.dat无法读取："), platform::BoxIcon::Critical},
    };
    showSensors();
    clickCell(page->Grid_CGQCS, 3, 1);
    typeKeys(page->Text_CGQCS, QStringLiteral("5"));
    ASSERT_TRUE(w.clickTool(editor::csbar::SaveCS));
    // Gives sensor 0 the number used in the oversized file. The direct change does not clear the
    // saved flag, which the loop expects to stay set.
    record().CGQ_BH[0] = QStringLiteral("#0");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        w.prompter.clear();
        // A full copy taken before each attempt, so that even a partly applied import would show
        // in the comparison.
        const params::CS_Record before = record();
        w.prompter.answerFile(row.path(*this));
        page->Command_ReadCGQ->click();
        EXPECT_EQ(record().K, before.K);
        EXPECT_EQ(record().K13, before.K13);
        EXPECT_TRUE(frame.CS_Saved());
        EXPECT_EQ(cell(page->Grid_CGQCS, 3, 1), QStringLiteral("5"));
        const platform::MessageBoxSpec* box = w.prompter.lastMessage();
        if (row.message.isEmpty()) {
            EXPECT_EQ(box, nullptr);
            // Cancel brings up no message, so there is no box to look at further down.
            continue;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title, QStringLiteral("提示"));
        EXPECT_EQ(box->icon, row.icon);
        if (row.icon == platform::BoxIcon::Critical) {
            // For a file that cannot be read only the beginning is compared, because the reason
            // that follows may be longer. The message gives the file's name without its directory.
            EXPECT_TRUE(box->text.startsWith(row.message)) << box->text.toStdString();
            EXPECT_FALSE(box->text.endsWith(QStringLiteral("无法读取："))) << "the reason is told";
        } else {
            EXPECT_EQ(box->text, row.message);
        }
    }
}

TEST(SensorCoefficient, ReadsOnlyAWholeNumberInSinglePrecision)
{
    struct Row {
        const char* field;
        std::optional<float> value;
    };
    // The whole field has to be one decimal number. Spaces around it are dropped but a tab is not.
    // 1e39 is a valid number that exceeds the largest single-precision value of about 3.4e38, so
    // it yields nothing, and neither hexadecimal digits nor inf are taken.
    const Row rows[] = {
        {" 1.5 ", 1.5f}, {"-0.25", -0.25f}, {"+3", 3.0f}, {".5", 0.5f}, {"2.", 2.0f}, {"1e3", 1000.0f},
        {"-1.5E-2", -0.015f}, {"", std::nullopt}, {"-", std::nullopt}, {"1.2.3", std::nullopt},
        {"12abc", std::nullopt}, {"1 2", std::nullopt}, {"1e", std::nullopt}, {"1e39", std::nullopt},
        {"0x10", std::nullopt}, {"inf", std::nullopt}, {"\t1", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        // The comparison is exact, so the result has to be the same single-precision value as the
        // literal in the table, and a field that is refused has to give an empty optional and not
        // 0.
        EXPECT_EQ(params::sensorCoefficient(QString::fromUtf8(row.field)), row.value);
    }
}

} // namespace

/*
 * Drives the raw data window with scripted dialog answers and synthetic input, then reads the
 * outcome back from its widgets, its session and the list of boxes asked for. Files come from the
 * byte builders, are written to a temporary program folder and reach the window through the open
 * action, so a scripted answer has to be queued before the action runs. A counting clock shows how
 * often a run was decoded and stamps each decode with its own second. Further tests cover the
 * check at program start and the optional skin library, and two disabled tests serve as child
 * processes of their neighbours.
 */
#include "rawtool/rawdatawindow.h"
#include "platform/installation.h"
#include "platform/prompter.h"
#include "records/stagetexts.h"
#include "tests/rawtool/rawfilebuilder.h"
#include "tests/support/gridcolumns.h"
#include "tests/support/screenchild.h"
#include "tests/support/testsupport.h"
#include "tests/support/textink.h"
#include "tests/support/unprivileged.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QFile>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

using namespace records;
using platform::FakePrompter;
using rawtool::RawDataWindow;

namespace {

// Row 0 holds the headings as ordinary cells, so data starts at row 1. Each cell of the row needs
// an item: QTableWidget returns null for a cell that was not filled, and the text is read without
// a check.
QStringList rowTexts(const QTableWidget& grid, int row)
{
    QStringList out;
    for (int c = 0; c < grid.columnCount(); ++c)
        out << grid.item(row, c)->text();
    return out;
}

QStringList comboItems(const QComboBox& combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out << combo.itemText(i);
    return out;
}

// Compares pixel by pixel with an image of the same size and format holding only the background,
// so a single drawn dot or axis makes the picture count as not blank.
bool blank(const PlotPicture& picture)
{
    QImage filled(picture.image.size(), picture.image.format());
    // A QImage made from size and format has undefined pixels until it is filled.
    filled.fill(picture.background);
    return picture.image == filled;
}

// Delivers the events straight to the widget, so it works whether or not the window is active.
// sendEvent returns after the handlers have run, so a decode caused by the key is already counted.
// A line edit inserts the text, not the key code; keys such as Backspace need none.
void type(QWidget* w, Qt::Key key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// A window over a temporary program folder with the small run on disk. Every decode
// asks the clock once, one second later each time.
struct WindowTest : ::testing::Test {
    // Declared first, so the folder is set up before the window is built and outlives it; members
    // are destroyed in reverse order.
    testsupport::TempHome home;
    FakePrompter prompter;
    // Stands before the window because the window's clock writes to it.
    int decodes = 0;
    RawDataWindow window{prompter, [this] {
                             // Counted before the time is made: the first decode is stamped
                             // 10:20:01, the fourth 10:20:04. A stamp therefore tells which decode
                             // produced the records.
                             ++decodes;
                             return QDateTime(QDate(2026, 12, 16), QTime(10, 20, 0)).addSecs(decodes);
                         }};
    QString smallPath;

    void SetUp() override
    {
        smallPath = home.file(QStringLiteral("small.cjq"));
        testsupport::writeBytes(smallPath, testsupport::rawDataFile(testsupport::smallRun().image, testsupport::smallRunHeaders()));
    }
    QString write(const QString& name, const platform::Bytes& file)
    {
        const QString path = home.file(name);
        testsupport::writeBytes(path, file);
        return path;
    }
    // Takes the same path as a user's choice in the file dialog. The answer is queued first
    // because openClicked asks for it at once; nullopt stands for a cancelled dialog.
    void open(const std::optional<QString>& path)
    {
        prompter.answerFile(path);
        window.openClicked();
    }
    // True only when all four are enabled, so a false result says that at least one is disabled.
    // The save action is not part of it and is checked on its own.
    bool controlsEnabled() const
    {
        return window.strideField()->isEnabled() && window.strideSpin()->isEnabled() && window.sampleCombo()->isEnabled() &&
               window.stageGrid()->isEnabled();
    }
};

} // namespace

TEST_F(WindowTest, StartsWithEmptyGridsAndDisabledControls)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Rondix"));
    EXPECT_EQ(window.openAction()->text(), QStringLiteral("打开采集器数据文件(&O)"));
    EXPECT_EQ(window.saveAction()->text(), QStringLiteral("存入数据库(&S)"));
    EXPECT_EQ(window.exitAction()->text(), QStringLiteral("退出(&X)"));
    EXPECT_FALSE(window.saveAction()->isEnabled());
    EXPECT_FALSE(window.strideField()->isEnabled());
    // The stage grid is enabled before the first file, unlike after a cancelled or failed open,
    // which disables it.
    EXPECT_TRUE(window.stageGrid()->isEnabled());
    EXPECT_EQ(rowTexts(*window.stageGrid(), 0), records::stageHeadings());
    EXPECT_EQ(rowTexts(*window.readingGrid(), 0), records::readingHeadings());
    // Six empty strings, one per column: the cells exist and are empty.
    EXPECT_EQ(rowTexts(*window.stageGrid(), 1), QStringList(6, QString()));
}

// Run only as the child of the test below, on the screen it names, with the program's
// faces: every text of the window shows whole, the fixed captions and the project's name
// and number once a file is open (a name holding "<" shown as it is).
TEST(RondixTexts, DISABLED_ShowWholeOnTheScreenGiven)
{
    screenchild::expectGivenScreen();
    // Comes before the window is built, so that its widgets are created with the substituted faces
    // and measured with them.
    rawtool::installFontSubstitutes();
    testsupport::TempHome home;
    FakePrompter prompter;
    RawDataWindow window(prompter, &QDateTime::currentDateTime);
    const QString path = home.file(QStringLiteral("named.cjq"));
    // A label left to detect the format itself would take the tag for rich text and swallow it,
    // which the comparison of the label's text with this name and the search in the seen texts are
    // there to notice.
    const QString name = QStringLiteral("软土<b>试验");
    testsupport::writeBytes(path, testsupport::rawDataFile(testsupport::smallRun().image,
                                                           {testsupport::nulPaddedHeader(name, QStringLiteral("GC<01>"),
                                                                                         QStringLiteral("A-1"), 1, 2, 3)}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Collects the texts the check came across. Without it an empty list of cut texts could also
    // mean that nothing was looked at.
    QStringList seen;
    EXPECT_EQ(textink::textsNotWhole(window, &seen).join(QStringLiteral(" | ")).toStdString(), "");
    for (const char* caption : {"通道数据长度", "工程名称", "工程编号", "通道号：土样编号"})
        EXPECT_TRUE(seen.contains(QString::fromUtf8(caption))) << caption;

    prompter.answerFile(path);
    // Clicks the entry in the menu bar itself, with the place taken from its geometry, so the
    // action has to be reachable on the screen given.
    QTest::mouseClick(window.menuBar(), Qt::LeftButton, {}, window.menuBar()->actionGeometry(window.openAction()).center());
    // Trimmed because the label pads the name with blanks to its field width.
    ASSERT_EQ(window.projectNameLabel()->text().trimmed(), name);
    // Emptied so that the second pass has to find the project's texts itself.
    seen.clear();
    EXPECT_EQ(textink::textsNotWhole(window, &seen).join(QStringLiteral(" | ")).toStdString(), "");
    EXPECT_TRUE(seen.contains(window.projectNameLabel()->text()));
    EXPECT_TRUE(seen.contains(window.projectNumberLabel()->text()));
}

TEST(RondixTexts, ShowWholeOnALargeAndASmallScreen)
{
    // The string must match the suite and test name above exactly. The DISABLED_ prefix keeps that
    // test out of an ordinary run, where no screen has been chosen for it.
    screenchild::expectPassesOnScreens(QStringLiteral("RondixTexts.DISABLED_ShowWholeOnTheScreenGiven"));
}

TEST_F(WindowTest, OpeningDecodesTheWholeFileAndShowsTheFirstSampleAndStage)
{
    open(smallPath);
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.records()[0].kind, FakePrompter::Kind::OpenFile);
    EXPECT_EQ(prompter.records()[0].dialog.title, QStringLiteral("打开"));
    EXPECT_TRUE(prompter.records()[0].dialog.filter.contains(QStringLiteral("*.cjq")));
    // Filling the stride field, the sample list and the grids after the decode must not start
    // another one.
    EXPECT_EQ(decodes, 1);

    EXPECT_EQ(window.strideField()->text(), QStringLiteral("60"));  // the channel data length, not the need (40)
    EXPECT_TRUE(controlsEnabled());
    EXPECT_TRUE(window.saveAction()->isEnabled());
    // Each entry is the channel number, a colon and the sample number padded to 20 characters, so
    // "A-1" is followed by 17 blanks.
    EXPECT_EQ(comboItems(*window.sampleCombo()),
              (QStringList{QStringLiteral("1:") + QStringLiteral("A-1").leftJustified(20),
                           QStringLiteral("2:") + QStringLiteral("A-2").leftJustified(20)}));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Rondix 第2台 北京地区P0试验"));
    // The first header holds the name with two leading blanks. They are gone here, and the four
    // characters are padded to 30.
    EXPECT_EQ(window.projectNameLabel()->text(), QStringLiteral("试验工程").leftJustified(30));
    EXPECT_EQ(window.projectNumberLabel()->text(), QStringLiteral("GC-01").leftJustified(20));

    const QTableWidget& stages = *window.stageGrid();
    EXPECT_EQ(rowTexts(stages, 0), (QStringList{QStringLiteral("压力级"), QStringLiteral("试验特征"), QStringLiteral("荷重"),
                                                QStringLiteral("判稳间隔"), QStringLiteral("稳定次数"), QStringLiteral("稳定值")}));
    // Raw 1000 shows as 100.0, the 120 s interval as 2.0 minutes and the stable value 35 as 0.035.
    EXPECT_EQ(rowTexts(stages, 1), (QStringList{QStringLiteral("第1级"), QStringLiteral("CTP"), QStringLiteral("100.0"),
                                                QStringLiteral("2.0"), QStringLiteral("3"), QStringLiteral("0.035")}));
    // The reading is stored as 0x8005: the top bit is the sign and the rest is 5 thousandths,
    // which gives -0.005. Its interval of 90 s shows as 1.5 minutes.
    EXPECT_EQ(rowTexts(stages, 2), (QStringList{QStringLiteral("第2级"), QStringLiteral("C"), QStringLiteral("200.0"),
                                                QStringLiteral("1.5"), QStringLiteral("0"), QStringLiteral("-0.005")}));
    for (int r = 3; r < stages.rowCount(); ++r)
        EXPECT_EQ(rowTexts(stages, r), QStringList(6, QString())) << r;
    // Row 1 is the first stage, since row 0 is taken by the headings.
    EXPECT_EQ(stages.currentRow(), 1);

    const QTableWidget& readings = *window.readingGrid();
    EXPECT_EQ(rowTexts(readings, 0), (QStringList{QStringLiteral("采集次数"), QStringLiteral("采集值"), QStringLiteral("采集时间")}));
    // The schedule 6, 9, 45 holds the gaps between readings, so the times add up: 6 s, then 15 s,
    // then 60 s, shown as 00:01:00.
    EXPECT_EQ(rowTexts(readings, 1), (QStringList{QStringLiteral("第1次"), QStringLiteral("0.010"), QStringLiteral("00:00:06")}));
    EXPECT_EQ(rowTexts(readings, 2), (QStringList{QStringLiteral("第2次"), QStringLiteral("0.020"), QStringLiteral("00:00:15")}));
    EXPECT_EQ(rowTexts(readings, 3), (QStringList{QStringLiteral("第3次"), QStringLiteral("0.030"), QStringLiteral("00:01:00")}));
    EXPECT_EQ(rowTexts(readings, 4), QStringList(3, QString()));
    EXPECT_FALSE(blank(window.hpPicture()));
    EXPECT_FALSE(blank(window.t90Picture()));  // the first stage is a t90 stage

    // The plain stage: one reading at its collection time, no t90 curve.
    emit window.stageGrid()->cellClicked(2, 3);
    // 1800 s is shown as 00:30:00. The reference still names the same grid, which is refilled in
    // place.
    EXPECT_EQ(rowTexts(readings, 1), (QStringList{QStringLiteral("第1次"), QStringLiteral("-0.005"), QStringLiteral("00:30:00")}));
    // The former stage had three readings, so this row held text a moment ago; showing a shorter
    // stage has to clear what the longer one left.
    EXPECT_EQ(rowTexts(readings, 2), QStringList(3, QString()));
    EXPECT_TRUE(blank(window.t90Picture()));

    // A row below the last stage: an empty reading grid.
    emit window.stageGrid()->cellClicked(8, 0);
    EXPECT_EQ(rowTexts(readings, 1), QStringList(3, QString()));

    // The empty second channel: labels and caption, no stages, no readings.
    window.sampleCombo()->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the signal is sent by hand after the index is in place.
    emit window.sampleCombo()->activated(1);
    EXPECT_EQ(rowTexts(stages, 1), QStringList(6, QString()));
    EXPECT_EQ(rowTexts(readings, 1), QStringList(3, QString()));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Rondix 第2台 北京地区P0试验"));
    // The t90 picture was already blank after the plain stage and has to stay so for a channel
    // without stages.
    EXPECT_TRUE(blank(window.t90Picture()));
    EXPECT_FALSE(blank(window.hpPicture()));  // the single point (0, 0) with its axes
    EXPECT_TRUE(prompter.messageTexts().isEmpty());
}

// The grids of the shown window show every column whole, the readings' time included.
TEST_F(WindowTest, EveryColumnOfTheGridsLiesInsideTheWindow)
{
    open(smallPath);
    window.show();
    // Lets the pending show and layout events run, because column widths and positions count only
    // once the layout is settled.
    QApplication::processEvents();
    // Makes sure the time column is filled before it is measured; empty cells would fit any width.
    ASSERT_EQ(rowTexts(*window.readingGrid(), 3)[2], QStringLiteral("00:01:00"));
    for (const QTableWidget* grid : {window.stageGrid(), window.readingGrid()})
        EXPECT_EQ(testsupport::columnsNotWhole(*grid).join(QStringLiteral(" | ")).toStdString(), "") << grid->objectName().toStdString();
}

TEST_F(WindowTest, TypingDecodesAtEachKeystrokeAndTakesDigitsOnly)
{
    open(smallPath);
    ASSERT_EQ(decodes, 1);
    QLineEdit* field = window.strideField();
    window.show();
    field->setFocus();
    // The event is sent by hand so that the selection does not depend on the platform making the
    // window active.
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(field, &focus);
    EXPECT_EQ(field->selectedText(), QStringLiteral("60"));  // the whole text, so typing replaces it

    type(field, Qt::Key_5, QStringLiteral("5"));
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    // One key, one decode: "5" replaces the selected "60" and is decoded at once as stride 5.
    EXPECT_EQ(decodes, 2);
    for (const auto& [key, text] : {std::pair{Qt::Key_A, "a"}, std::pair{Qt::Key_Minus, "-"}, std::pair{Qt::Key_Period, "."},
                                    std::pair{Qt::Key_Plus, "+"}, std::pair{Qt::Key_Space, " "}})
        type(field, key, QString::fromLatin1(text));
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    // The count shows that a refused key does not decode the old stride again either.
    EXPECT_EQ(decodes, 2);

    type(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(decodes, 2);  // an empty field is 0: nothing decodes, the records stay
    // The records of stride 5 stay: channel 1's first stage does not fit a 5-byte block.
    EXPECT_EQ(window.session().run()->channels[0].steps.size(), 0u);
    EXPECT_EQ(rowTexts(*window.stageGrid(), 1), QStringList(6, QString()));

    type(field, Qt::Key_6, QStringLiteral("6"));
    type(field, Qt::Key_0, QStringLiteral("0"));
    // The field goes through 6 and then 60 and each value is decoded, so the count rises from 2 to
    // 4.
    EXPECT_EQ(decodes, 4);
    EXPECT_EQ(rowTexts(*window.stageGrid(), 1)[1], QStringLiteral("CTP"));
    // The stamp of the fourth decode: the records shown belong to stride 60 and not to the 6 on
    // the way there.
    EXPECT_EQ(window.session().run()->channels[0].project.BCSJ, QStringLiteral("2026-12-16 10:20:04"));

    // Eleven digits set from code, so that the next key gives the twelfth, which is accepted, and
    // the one after it meets the limit.
    field->setText(QStringLiteral("99999999999"));
    type(field, Qt::Key_9, QStringLiteral("9"));
    type(field, Qt::Key_9, QStringLiteral("9"));  // a thirteenth digit
    EXPECT_EQ(field->text(), QStringLiteral("999999999999"));
    EXPECT_TRUE(prompter.messageTexts().isEmpty());  // nothing pops up while typing
}

TEST_F(WindowTest, AClickIntoTheStrideFieldSelectsItsTextAndALaterClickPlacesTheCaret)
{
    window.show();
    // Keys and clicks sent to the window handle go through Qt's own focus handling, which needs an
    // active window.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(window.isActiveWindow());
    open(smallPath);
    QLineEdit* field = window.strideField();
    // If opening left the focus in the field, the next click would not be the one that brings it
    // there and the selection would go untested.
    ASSERT_NE(QApplication::focusWidget(), field);
    QWindow* handle = window.windowHandle();
    // The handle takes positions in window coordinates, so the field's own point is mapped first.
    const QPoint middle = field->mapTo(&window, field->rect().center());

    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, middle);
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->selectedText(), QStringLiteral("60"));
    QTest::keyClick(handle, '4');
    // The selected "60" is replaced as a whole; a click that only placed the caret would have left
    // its digits in the field.
    EXPECT_EQ(field->text(), QStringLiteral("4"));

    // Once the field has the focus a click puts the caret where it lands: behind the
    // centred text here, so the digit goes at its end.
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, field->mapTo(&window, QPoint(field->width() - 4, 4)));
    EXPECT_FALSE(field->hasSelectedText());
    QTest::keyClick(handle, '0');
    EXPECT_EQ(field->text(), QStringLiteral("40"));
    EXPECT_TRUE(prompter.messageTexts().isEmpty());
}

TEST_F(WindowTest, SpinStepsTheStrideAndNeverBelowZero)
{
    open(smallPath);
    QLineEdit* field = window.strideField();
    QScrollBar* spin = window.strideSpin();
    // The scroll bar serves as a pair of arrows: its value is only the direction of the step, and
    // up lowers the stride by one.
    spin->setValue(-1);  // upper arrow
    EXPECT_EQ(field->text(), QStringLiteral("59"));
    // The bar has to return to 0 after each step. Setting a value it already has emits no signal,
    // so a second press of the same arrow would otherwise do nothing.
    EXPECT_EQ(spin->value(), 0);
    spin->setValue(1);  // lower arrow
    EXPECT_EQ(field->text(), QStringLiteral("60"));
    EXPECT_EQ(decodes, 3);

    field->setText(QStringLiteral("0"));
    // At 0 the step down is refused and nothing is decoded, so the count stays at 3.
    spin->setValue(-1);
    EXPECT_EQ(field->text(), QStringLiteral("0"));
    EXPECT_EQ(decodes, 3);
    spin->setValue(1);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    EXPECT_EQ(decodes, 4);

    field->setText(QStringLiteral("999999999999"));
    spin->setValue(1);  // a thirteenth digit does not fit the field
    // One more would be 1000000000000 with thirteen digits; the step is dropped and the text is
    // neither cut nor wrapped.
    EXPECT_EQ(field->text(), QStringLiteral("999999999999"));
}

TEST_F(WindowTest, TheSameFileTwiceDecodesOnceEachTime)
{
    open(smallPath);
    open(smallPath);
    // Choosing the same path again reads and decodes it anew, and only once: the window neither
    // skips a known file nor decodes twice while it refills the stride field.
    EXPECT_EQ(decodes, 2);
    EXPECT_EQ(window.session().run()->channels[0].project.BCSJ, QStringLiteral("2026-12-16 10:20:02"));
}

TEST_F(WindowTest, ACancelledOpenDisablesTheControlsAndKeepsTheGrids)
{
    open(smallPath);
    open(std::nullopt);
    EXPECT_TRUE(prompter.messageTexts().isEmpty());
    EXPECT_FALSE(window.saveAction()->isEnabled());
    EXPECT_FALSE(window.strideField()->isEnabled());
    EXPECT_FALSE(window.strideSpin()->isEnabled());
    EXPECT_FALSE(window.sampleCombo()->isEnabled());
    EXPECT_FALSE(window.stageGrid()->isEnabled());
    // The sample list is emptied while the grids keep the former run on display, so what is seen
    // no longer has a channel to choose from.
    EXPECT_EQ(window.sampleCombo()->count(), 0);
    EXPECT_EQ(rowTexts(*window.stageGrid(), 1)[1], QStringLiteral("CTP"));
    EXPECT_EQ(rowTexts(*window.readingGrid(), 1)[1], QStringLiteral("0.010"));
    // The reading grid is left out of the disabling.
    EXPECT_TRUE(window.readingGrid()->isEnabled());

    open(smallPath);  // a new file brings everything back
    EXPECT_TRUE(controlsEnabled());
    EXPECT_EQ(window.sampleCombo()->count(), 2);
}

TEST_F(WindowTest, ABadFileIsAnOpenErrorWithItsReason)
{
    open(smallPath);
    platform::Bytes bad = testsupport::rawDataFile(testsupport::smallRun().image, testsupport::smallRunHeaders());
    // Ten bytes go from the image while the trailer still states the old image size, so the two no
    // longer agree. The box has to name that mismatch.
    bad.erase(bad.begin() + 100, bad.begin() + 110);  // truncated inside the image
    open(write(QStringLiteral("bad.cjq"), bad));
    const platform::MessageBoxSpec* box = prompter.lastMessage();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, QStringLiteral("提示"));
    EXPECT_EQ(box->icon, platform::BoxIcon::Critical);
    EXPECT_EQ(box->buttons, platform::BoxButtons::Ok);
    // The first line is fixed and the reason follows after the line break.
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("文件打开错误!\r\n")));
    EXPECT_TRUE(box->text.contains(QStringLiteral("不符"))) << box->text.toStdString();
    EXPECT_FALSE(controlsEnabled());
    EXPECT_EQ(window.sampleCombo()->count(), 0);

    open(home.file(QStringLiteral("missing.cjq")));
    // Only the presence of a reason is checked, by comparing lengths, since its wording is not
    // fixed here.
    EXPECT_GT(prompter.lastMessage()->text.size(), QStringLiteral("文件打开错误!\r\n").size());
    // The count is still that of the good file: neither refused file got as far as a decode.
    EXPECT_EQ(decodes, 1);
}

// Opening a pipe for reading blocks until something opens its other end, so the type of the file
// has to be known before it is opened. One fixed reason covers each kind.
TEST_F(WindowTest, APipeFolderOrSocketWithARawFileNameIsRefusedWithoutWaiting)
{
    open(smallPath);
    for (const testsupport::NonRegular kind : testsupport::kNonRegularKinds) {
        SCOPED_TRACE(testsupport::nonRegularName(kind));
        const QString path = home.file(QStringLiteral("thing%1.cjq").arg(static_cast<int>(kind)));
        testsupport::makeNonRegular(path, kind);
        // Drops the boxes of the former kind, so the last message can only come from this one.
        prompter.clear();
        open(path);
        const platform::MessageBoxSpec* box = prompter.lastMessage();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon, platform::BoxIcon::Critical);
        EXPECT_EQ(box->text, QStringLiteral("文件打开错误!\r\n不是普通文件"));
        EXPECT_FALSE(controlsEnabled());
    }
    EXPECT_EQ(decodes, 1);
}

TEST_F(WindowTest, AFirstFileWithoutAStrideIsReadButNotDecoded)
{
    testsupport::ImageBuilder b = testsupport::smallRun();
    // Both the data need and the channel data length are set to 0, so neither can supply a stride.
    b.put16(259, 0);
    b.put16(261, 0);
    open(write(QStringLiteral("nostride.cjq"), testsupport::rawDataFile(b.image, testsupport::smallRunHeaders())));
    EXPECT_TRUE(prompter.messageTexts().isEmpty());
    EXPECT_EQ(decodes, 0);
    EXPECT_EQ(window.strideField()->text(), QStringLiteral("0"));
    // The file is accepted without a box, yet the field stays disabled, so a stride cannot be
    // typed in for it.
    EXPECT_FALSE(window.strideField()->isEnabled());
    EXPECT_FALSE(window.saveAction()->isEnabled());
}

TEST_F(WindowTest, APartlyDecodedRunListsOnlyTheDecodedChannels)
{
    // Three channels announced, two headers: channel 3 never decodes.
    testsupport::ImageBuilder b = testsupport::smallRun();
    b.image[257] = 3;
    // Adds a whole block of 60 bytes for channel 3. The image is then long enough, and the lacking
    // header is the one thing that stops the channel.
    b.image.resize(b.image.size() + 60, 0);
    auto headers = testsupport::smallRunHeaders();
    open(write(QStringLiteral("partly.cjq"), testsupport::rawDataFile(b.image, headers)));
    EXPECT_TRUE(prompter.messageTexts().isEmpty());
    EXPECT_EQ(comboItems(*window.sampleCombo()).size(), 2);
    EXPECT_FALSE(window.session().run()->complete());
    // A run that is only partly decoded can still be saved.
    EXPECT_TRUE(window.saveAction()->isEnabled());
}

TEST_F(WindowTest, ChannelsThatDoNotDecodeAtTheStrideAreExplainedInTheHintPaneWithoutABox)
{
    open(smallPath);
    ASSERT_TRUE(window.session().run()->complete());
    EXPECT_EQ(window.statusBar()->currentMessage(), QString());

    // A stride that puts channel 2's block beyond the image: channel 1 decodes.
    window.strideField()->setFocus();
    window.strideField()->selectAll();
    type(window.strideField(), Qt::Key_2, QStringLiteral("2"));
    type(window.strideField(), Qt::Key_0, QStringLiteral("0"));
    type(window.strideField(), Qt::Key_0, QStringLiteral("0"));
    EXPECT_TRUE(prompter.messageTexts().isEmpty());
    ASSERT_FALSE(window.session().run()->complete());
    // The pane repeats the run's own failure text unchanged, and that text names the channel.
    EXPECT_EQ(window.statusBar()->currentMessage(), window.session().run()->failure);
    EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("2"))) << window.statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(window.strideField()->isEnabled());

    // Back to the right stride: the hint goes.
    type(window.strideField(), Qt::Key_Backspace);
    type(window.strideField(), Qt::Key_Backspace);
    type(window.strideField(), Qt::Key_Backspace);
    type(window.strideField(), Qt::Key_6, QStringLiteral("6"));
    type(window.strideField(), Qt::Key_0, QStringLiteral("0"));
    EXPECT_TRUE(window.session().run()->complete());
    EXPECT_EQ(window.statusBar()->currentMessage(), QString());
    EXPECT_TRUE(prompter.messageTexts().isEmpty());
}

TEST_F(WindowTest, AFileWithoutChannelHeadersIsRefusedOnceWhenOpened)
{
    open(write(QStringLiteral("none.cjq"), testsupport::rawDataFile(testsupport::smallRun().image, {})));
    // Exactly one box: the refusal must not be told a second time by a later step of the same
    // opening.
    ASSERT_EQ(prompter.messageTexts().size(), 1);
    EXPECT_TRUE(prompter.messageTexts()[0].startsWith(QStringLiteral("文件打开错误!\r\n")));
    EXPECT_TRUE(prompter.messageTexts()[0].contains(QStringLiteral("没有可以解码的通道")));
    EXPECT_EQ(prompter.lastMessage()->title, QStringLiteral("提示"));
    EXPECT_FALSE(controlsEnabled());
    // The clock was not asked, so the file was turned down before any decode was stamped.
    EXPECT_EQ(decodes, 0);
}

TEST_F(WindowTest, ExitEndsWithoutAskingAboutAnUnsavedRun)
{
    open(smallPath);
    window.show();
    // Without this check the later one would also pass for a window that had not been shown at
    // all.
    ASSERT_TRUE(window.isVisible());
    window.exitAction()->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(prompter.messageTexts().isEmpty());
}

// Rondix started with a settings.ini that cannot be read tells it at once, with the reason
// and what lies there.
TEST(RondixStart, ASettingsFileThatCannotBeReadIsToldAtOnce)
{
    // One way of making settings.ini unreadable: what to put at the path and the reason the box
    // has to give for it.
    struct Case {
        std::string name;
        std::function<void(const QString&)> make;
        QString reason;
    };
    std::vector<Case> cases;
    for (const testsupport::Unreadable kind : testsupport::kUnreadableKinds)
        cases.push_back({testsupport::unreadableName(kind), [kind](const QString& p) { testsupport::makeUnreadable(p, kind); },
                         testsupport::kindNamed(kind) + testsupport::unreadableReason(kind)});
    cases.push_back({"a folder", [](const QString& p) { testsupport::makeNonRegular(p, testsupport::NonRegular::Directory); },
                     QStringLiteral("它是文件夹，不是普通文件")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so nothing from the former one lies at the path.
        testsupport::TempHome home;
        const QString path = home.file("settings.ini");
        c.make(path);
        testsupport::PipeReleaser releaser(path);
        FakePrompter prompter;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(rawtool::checkInstallationAtStart(prompter));
        // The check must not hang on what lies there, a pipe above all; the clock runs only around
        // the call and both it and the releaser are consulted.
        EXPECT_TRUE(testsupport::tookNoWait(clock, releaser));
        ASSERT_EQ(prompter.records().size(), 1u);
        // Both values go into one arg call, which fills the places in a single pass, so a percent
        // sign in the path is not taken for a place of its own.
        EXPECT_EQ(prompter.lastMessage()->text, QStringLiteral("设置文件%1无法读取：%2，数据库无法打开。")
                                                    .arg(QDir::toNativeSeparators(path), c.reason));
    }
}

// Rondix's start check, run by the parent below as a user who may not read settings.ini:
// it ends the start with the settings box, which names the file and the reason.
TEST(RondixStart, DISABLED_StartAsAUserWhoMayNotReadTheSettings)
{
    // No temporary home is made here: the child works on the program folder its surroundings give
    // it.
    FakePrompter prompter;
    EXPECT_FALSE(rawtool::checkInstallationAtStart(prompter));
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.lastMessage()->icon, platform::BoxIcon::Exclamation);
    EXPECT_EQ(prompter.lastMessage()->text.toStdString(), unprivileged::expected().toStdString());
}

TEST(RondixStart, ASettingsFileTheUserCannotReadIsToldWithItsReason)
{
    UNPRIVILEGED_OR_STOP(QCoreApplication::applicationFilePath());
    // The name has to match the disabled test above, which runs the check itself in the child.
    unprivileged::expectSettingsBoxAsUser(QStringLiteral("RondixStart.DISABLED_StartAsAUserWhoMayNotReadTheSettings"), true);
}

// Rondix started on a program folder without an installation says so with Kavrel's text
// and leaves the folder as it was (or missing).
TEST(RondixStart, AFolderWithoutAnInstallationIsToldInOneBoxAndLeftAsItWas)
{
    struct Case {
        const char* name;
        bool folder;           // the program folder exists
        const char* settings;  // settings.ini; null: none
    };
    const Case cases[] = {
        {"empty folder", true, nullptr},
        {"no folder", false, nullptr},
        {"an installation", true, "[Database]\nPassword=lighthouse\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome home;
        // The second case points to a path inside the temporary folder that is not created, so the
        // check meets a program folder that is missing.
        const QString folder = c.folder ? home.path() : home.file("gone");
        qputenv("KAVREL_HOME", QFile::encodeName(folder));  // TempHome puts the old value back
        if (c.settings) {
            QFile file(home.file("settings.ini"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.settings);
        }
        // Taken before the check and with hidden entries, so that a dot file left behind would
        // show. For the missing folder the list is empty both times.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        FakePrompter prompter;
        // Only the case with a settings file lets the start go on, and it does so without a box.
        EXPECT_EQ(rawtool::checkInstallationAtStart(prompter), c.settings != nullptr);
        if (c.settings) {
            EXPECT_TRUE(prompter.records().empty());
        } else {
            ASSERT_EQ(prompter.records().size(), 1u);
            const platform::MessageBoxSpec& box = *prompter.lastMessage();
            // The settings are read again under the same KAVREL_HOME, and the box must carry that
            // problem text unchanged.
            EXPECT_EQ(box.text, platform::readSettings().problem) << "Kavrel's text";
            EXPECT_TRUE(box.text.contains(QStringLiteral("不存在"))) << box.text.toStdString();
            EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(platform::settingsPath())));
            // Which folder is looked in, how to name the installation's own, and how to make
            // one in a folder of its own (a bare kavrel-setup would make it beside the program).
            EXPECT_TRUE(box.text.contains(QStringLiteral("由环境变量KAVREL_HOME指定"))) << box.text.toStdString();
            EXPECT_TRUE(box.text.contains(QStringLiteral("在程序所在的文件夹以外建立安装（例如~/kavrel）：\n"
                                                         "kavrel-setup --home <文件夹>\n再以KAVREL_HOME=<文件夹>启动")))
                << box.text.toStdString();
            EXPECT_EQ(box.icon, platform::BoxIcon::Exclamation);
        }
        // Catches a check that creates the missing folder while looking for the settings; the
        // lists alone would be empty in either case.
        EXPECT_EQ(QFileInfo::exists(folder), c.folder);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
}

namespace {

// The window with the skin library of the build tree is kept on top before it shows;
// without a usable library it starts as ever, with one line on standard error that
// names the file and the reason, and no box.
TEST(RondixOnTop, TheSkinLibraryKeepsTheWindowOnTop)
{
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    // Sends user settings in INI format to a temporary folder, which keeps the test off the real
    // ones and gives the last check a known place to look.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    FakePrompter prompter;
    {
        RawDataWindow window(prompter, &QDateTime::currentDateTime, nullptr, QStringLiteral(VORNFORM_MODULE));
        // Tested before show, since changing the flags of a visible window would hide it again.
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowTitleHint));
        EXPECT_FALSE(window.isVisible());
        // The control is hidden and the window keeps its own menu bar.
        int controls = 0;
        for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The control's class comes from a library loaded at run time, so it is recognised by
            // its name. The QByteArray makes this a comparison of contents and not of pointers.
            if (child->metaObject()->className() == QByteArray("vornform::VornForm")) {
                ++controls;
                EXPECT_TRUE(child->isHidden());
            }
        }
        EXPECT_EQ(controls, 1);
        EXPECT_EQ(window.menuBar()->actions().size(), 3);
        window.show();
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString empty = bin.filePath(QStringLiteral("VornForm.so"));
    // The temporary QFile creates the file and closes it at the end of the statement, leaving it
    // with no bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString text = bin.filePath(QStringLiteral("text/VornForm.so"));
    ASSERT_TRUE(QDir().mkpath(bin.filePath(QStringLiteral("text"))));
    testsupport::writeBytes(text, std::vector<std::uint8_t>(4096, 'x'));
    // A module path that gives no usable skin. An empty reason is found in any text, so for those
    // cases only the form of the line and the file name are checked.
    struct Case {
        const char* name;
        QString module;
        const char* reason;  // a part of the line
    };
    std::vector<Case> cases = {
        {"missing", settings.path() + QStringLiteral("/VornForm.so"), ""},
        {"empty", empty, "the file is empty"},
        {"not a library", text, ""},  // Qt's reason; its own warning is left out
        {"a Qt plugin of another kind", QStringLiteral(OTHER_PLUGIN), "a Qt plugin of another kind (OtherPlugin)"},
    };
    for (const testsupport::NonRegular kind : testsupport::kNonRegularKinds) {
        const QString module = bin.filePath(QStringLiteral("%1/VornForm.so").arg(static_cast<int>(kind)));
        testsupport::makeNonRegular(module, kind);
        cases.push_back({testsupport::nonRegularName(kind), module, "不是普通文件"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::PipeReleaser releaser(c.module);
        QElapsedTimer clock;
        clock.start();
        // Capture starts right before the construction and ends right after it, so the line
        // counted below can come only from the constructor.
        testing::internal::CaptureStderr();
        RawDataWindow plain(prompter, &QDateTime::currentDateTime, nullptr, c.module);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(testsupport::tookNoWait(clock, releaser));
        EXPECT_FALSE(plain.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // One line in all: a further warning from Qt about the same library would raise the count.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the line.
        EXPECT_EQ(said.rfind("rondix: the window is not kept on top: ", 0), 0u) << said;
        EXPECT_NE(said.find(c.module.toStdString()), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        // This is Qt's filler for an error without a text, which would tell the user nothing.
        EXPECT_EQ(said.find("Unknown error"), std::string::npos) << said;
        // The prompter is shared by all the windows of this test, so an empty list here also
        // covers the ones before.
        EXPECT_TRUE(prompter.records().empty());
    }
    // Nothing was stored: the window never asked for a skin.
    EXPECT_FALSE(QFile::exists(settings.path() + QStringLiteral("/VornForm/VornForm.ini")));
}

} // namespace

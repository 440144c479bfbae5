/*
 * Checks two prompters that take the same box specifications. FakePrompter opens no window: a test
 * queues answers first, then asks, then reads records(), where requests of different kinds sit in
 * one list in call order. QtPrompter turns a specification into a real dialog, which the test owns
 * through a unique_ptr and reads back as widget properties without running it, so nothing waits
 * for a user. The dialogs are widgets, so a QApplication must exist before those tests run. The
 * translation test also changes process-wide state, the default locale and the installed
 * translator, and sets the locale back at its end.
 */
#include "platform/prompter.h"
#include "platform/qttranslation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

#include <memory>

using namespace platform;

// The four convenience calls differ only in the icon they record; the buttons are Ok each time.
// The empty title of the last one is recorded as empty, whereas QtPrompter puts the application's
// name in its place.
TEST(FakePrompter, RecordsEveryBoxWithItsTitleTextIconAndButtons)
{
    FakePrompter prompter;
    prompter.information(QStringLiteral("提示"), QStringLiteral("保存完毕"));
    prompter.critical(QStringLiteral("错误"), QStringLiteral("与采集器通讯失败！"));
    prompter.exclamation(QStringLiteral("警告"), QStringLiteral("注意"));
    prompter.plain(QString(), QStringLiteral("全自动Kavrel已经启动"));

    // Fatal on purpose: the loop below indexes entries 0 to 3 and would read past the end of a
    // shorter list.
    ASSERT_EQ(prompter.records().size(), 4u);
    struct Expected { const char* title; BoxIcon icon; };
    const Expected expected[] = {
        {"提示", BoxIcon::Information}, {"错误", BoxIcon::Critical},
        {"警告", BoxIcon::Exclamation}, {"", BoxIcon::None},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const FakePrompter::Record& r = prompter.records()[i];
        EXPECT_EQ(r.kind, FakePrompter::Kind::Message);
        // The expected titles are narrow literals, so they are decoded as UTF-8 before the
        // comparison.
        EXPECT_EQ(r.box.title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(r.box.icon, expected[i].icon);
        EXPECT_EQ(r.box.buttons, BoxButtons::Ok);
    }
    EXPECT_EQ(prompter.messageTexts(),
              (QStringList{QStringLiteral("保存完毕"), QStringLiteral("与采集器通讯失败！"),
                           QStringLiteral("注意"), QStringLiteral("全自动Kavrel已经启动")}));
    // lastMessage() is null when no message has been recorded, and the next check dereferences it.
    ASSERT_NE(prompter.lastMessage(), nullptr);
    EXPECT_EQ(prompter.lastMessage()->text, QStringLiteral("全自动Kavrel已经启动"));
}

// Answers are queued per kind, so the calls below can interleave kinds without taking each other's
// answers. Messages take No then Cancel, and inputs take 1234 then nothing. Opening and saving
// share one file queue: openFile gets a.da, and the later saveFile gets b.cjq.
TEST(FakePrompter, AnswersFromTheScriptInOrderPerKind)
{
    FakePrompter prompter;
    prompter.answerMessage(BoxAnswer::No);
    prompter.answerMessage(BoxAnswer::Cancel);
    prompter.answerInput(QStringLiteral("1234"));
    // A queued nullopt plays a cancelled input box, which is also what an input with no script
    // returns.
    prompter.answerInput(std::nullopt);
    prompter.answerFile(QStringLiteral("/tmp/a.da"));
    prompter.answerFile(QStringLiteral("/tmp/b.cjq"));

    // question() draws on the message queue and reduces the answer to a bool, so the queued No
    // comes back as false.
    EXPECT_FALSE(prompter.question(QStringLiteral("t"), QStringLiteral("继续吗？")));
    EXPECT_EQ(prompter.input({QStringLiteral("t"), QStringLiteral("口令"), QString(), true}),
              std::optional<QString>(QStringLiteral("1234")));
    EXPECT_EQ(prompter.openFile({QStringLiteral("打开"), QStringLiteral("/tmp"), QStringLiteral("数据文件 (*.da)"), {}, {}}),
              std::optional<QString>(QStringLiteral("/tmp/a.da")));
    EXPECT_EQ(prompter.message({QStringLiteral("t"), QStringLiteral("x"), BoxIcon::Question, BoxButtons::YesNoCancel, 2}),
              BoxAnswer::Cancel);
    EXPECT_EQ(prompter.input({}), std::nullopt);
    EXPECT_EQ(prompter.saveFile({QStringLiteral("保存"), {}, {}, QStringLiteral("b.cjq"), {}}),
              std::optional<QString>(QStringLiteral("/tmp/b.cjq")));

    // The indexes follow call order across the kinds: 0 is the question, 1 the masked input, 2 the
    // open dialog, 3 the three-button message, 4 the cancelled input and 5 the save dialog.
    const auto& r = prompter.records();
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].kind, FakePrompter::Kind::Message);
    EXPECT_EQ(r[0].box.buttons, BoxButtons::YesNo);
    EXPECT_EQ(r[0].box.icon, BoxIcon::Question);
    EXPECT_EQ(r[0].box.defaultButton, 0);
    EXPECT_EQ(r[1].kind, FakePrompter::Kind::Input);
    EXPECT_EQ(r[1].inputBox.prompt, QStringLiteral("口令"));
    EXPECT_TRUE(r[1].inputBox.masked);
    EXPECT_EQ(r[2].kind, FakePrompter::Kind::OpenFile);
    EXPECT_EQ(r[2].dialog.filter, QStringLiteral("数据文件 (*.da)"));
    EXPECT_EQ(r[3].box.defaultButton, 2);
    EXPECT_EQ(r[5].kind, FakePrompter::Kind::SaveFile);
    EXPECT_EQ(r[5].dialog.defaultName, QStringLiteral("b.cjq"));
}

// With nothing queued, a message gets the first button of its set, while inputs and file dialogs
// come back as cancelled. Code under test that asks an unexpected question therefore goes down the
// accepting path unless the test scripts a refusal.
TEST(FakePrompter, UnscriptedBoxesTakeTheFirstButtonOrCancel)
{
    FakePrompter prompter;
    struct Case { BoxButtons buttons; BoxAnswer answer; };
    const Case cases[] = {
        {BoxButtons::Ok, BoxAnswer::Ok},
        {BoxButtons::OkCancel, BoxAnswer::Ok},
        {BoxButtons::YesNo, BoxAnswer::Yes},
        {BoxButtons::YesNoCancel, BoxAnswer::Yes},
        {BoxButtons::RetryCancel, BoxAnswer::Retry},
        {BoxButtons::AbortRetryIgnore, BoxAnswer::Abort},
    };
    for (const Case& c : cases) {
        MessageBoxSpec box;
        box.buttons = c.buttons;
        EXPECT_EQ(prompter.message(box), c.answer);
    }
    // The third argument moves the default to the second button, index 1, yet the unscripted
    // answer is still Yes: the fake goes by button order, not by the default.
    EXPECT_TRUE(prompter.question(QStringLiteral("t"), QStringLiteral("q"), true));
    EXPECT_EQ(prompter.records().back().box.defaultButton, 1);  // defaultNo is recorded
    EXPECT_EQ(prompter.input({}), std::nullopt);
    EXPECT_EQ(prompter.openFile({}), std::nullopt);
    EXPECT_EQ(prompter.saveFile({}), std::nullopt);
    // Six messages from the loop, one question, one input and two file dialogs make ten;
    // unscripted calls are recorded like scripted ones.
    EXPECT_EQ(prompter.records().size(), 10u);
}

TEST(FakePrompter, ClearForgetsRecordsAndPendingAnswers)
{
    FakePrompter prompter;
    prompter.answerMessage(BoxAnswer::No);
    prompter.plain(QString(), QStringLiteral("x"));  // takes the No
    prompter.answerMessage(BoxAnswer::Cancel);
    prompter.clear();
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_EQ(prompter.lastMessage(), nullptr);
    MessageBoxSpec box;
    box.buttons = BoxButtons::OkCancel;
    // Had the queued Cancel outlived clear(), it would be returned here. Ok shows that the queue
    // is empty and the first button is used again.
    EXPECT_EQ(prompter.message(box), BoxAnswer::Ok);
}

// The order matters beyond display, because a specification's defaultButton is an index in this
// same order: 2 with AbortRetryIgnore selects Ignore.
TEST(BoxAnswers, ButtonsInTheOrderTheirNamesGive)
{
    EXPECT_EQ(boxAnswers(BoxButtons::AbortRetryIgnore),
              (std::vector<BoxAnswer>{BoxAnswer::Abort, BoxAnswer::Retry, BoxAnswer::Ignore}));
    EXPECT_EQ(boxAnswers(BoxButtons::YesNoCancel),
              (std::vector<BoxAnswer>{BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Cancel}));
}

// QtPrompter's dialogs are built and inspected, not shown.
TEST(QtPrompter, BuildsTheMessageBoxAsSpecified)
{
    QtPrompter prompter;
    struct Case {
        BoxIcon icon; QMessageBox::Icon qtIcon; BoxButtons buttons;
        QMessageBox::StandardButtons qtButtons; int defaultButton; QMessageBox::StandardButton qtDefault;
    };
    // The default button is given as an index and expected as a Qt button: 1 in a YesNo box is No.
    // An index outside the set, such as -1 or 5 with two buttons, gives a box without an explicit
    // default rather than the nearest button.
    const Case cases[] = {
        {BoxIcon::None, QMessageBox::NoIcon, BoxButtons::Ok, QMessageBox::Ok, -1, QMessageBox::NoButton},
        {BoxIcon::Information, QMessageBox::Information, BoxButtons::OkCancel, QMessageBox::Ok | QMessageBox::Cancel, 1, QMessageBox::Cancel},
        {BoxIcon::Question, QMessageBox::Question, BoxButtons::YesNo, QMessageBox::Yes | QMessageBox::No, 1, QMessageBox::No},
        {BoxIcon::Exclamation, QMessageBox::Warning, BoxButtons::YesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, 0, QMessageBox::Yes},
        {BoxIcon::Critical, QMessageBox::Critical, BoxButtons::RetryCancel, QMessageBox::Retry | QMessageBox::Cancel, 0, QMessageBox::Retry},
        {BoxIcon::Critical, QMessageBox::Critical, BoxButtons::AbortRetryIgnore, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, 2, QMessageBox::Ignore},
        {BoxIcon::None, QMessageBox::NoIcon, BoxButtons::YesNo, QMessageBox::Yes | QMessageBox::No, 5, QMessageBox::NoButton},
    };
    for (const Case& c : cases) {
        // The text holds markup so that the format check means something: left to detect the
        // format itself, Qt would show it in bold and drop the tags.
        const MessageBoxSpec spec{QStringLiteral("标题"), QStringLiteral("<b>正文</b>"), c.icon, c.buttons, c.defaultButton};
        std::unique_ptr<QMessageBox> box(prompter.createMessageBox(spec));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("标题"));
        EXPECT_EQ(box->text(), QStringLiteral("<b>正文</b>"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);  // texts are shown as they are
        EXPECT_EQ(box->icon(), c.qtIcon);
        EXPECT_EQ(box->standardButtons(), c.qtButtons);
        // The pointer is null when no default was set, so that case is mapped to NoButton before
        // comparing.
        QPushButton* def = box->defaultButton();
        EXPECT_EQ(def ? box->standardButton(def) : QMessageBox::NoButton, c.qtDefault);
        EXPECT_FALSE(box->isVisible());
    }
}

// Callers may pass an empty title and still get a named window.
TEST(QtPrompter, EmptyTitleShowsTheApplicationName)
{
    QtPrompter prompter;
    std::unique_ptr<QMessageBox> box(prompter.createMessageBox({}));
    EXPECT_EQ(box->windowTitle(), QGuiApplication::applicationDisplayName());
}

// The last member of the specification chooses between the two boxes: true hides the typed
// characters, false shows them.
TEST(QtPrompter, BuildsPlainAndMaskedInputBoxes)
{
    QtPrompter prompter;
    std::unique_ptr<QInputDialog> plain(
        prompter.createInputDialog({QStringLiteral("输入"), QStringLiteral("试样编号"), QStringLiteral("A1"), false}));
    EXPECT_EQ(plain->windowTitle(), QStringLiteral("输入"));
    EXPECT_EQ(plain->labelText(), QStringLiteral("试样编号"));
    EXPECT_EQ(plain->textValue(), QStringLiteral("A1"));
    EXPECT_EQ(plain->textEchoMode(), QLineEdit::Normal);

    std::unique_ptr<QInputDialog> masked(
        prompter.createInputDialog({QStringLiteral("口令"), QStringLiteral("请输入口令"), QString(), true}));
    EXPECT_EQ(masked->textEchoMode(), QLineEdit::Password);
}

// One specification serves both dialogs; the second argument of createFileDialog decides between
// opening (false) and saving (true).
TEST(QtPrompter, BuildsOpenAndSaveFileDialogs)
{
    QtPrompter prompter;
    const FileDialogSpec spec{QStringLiteral("打开"), QStringLiteral("/tmp"), QStringLiteral("数据文件 (*.da);;所有文件 (*)"),
                              QStringLiteral("run1.da"), {}};
    std::unique_ptr<QFileDialog> open(prompter.createFileDialog(spec, false));
    EXPECT_EQ(open->windowTitle(), QStringLiteral("打开"));
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    // Two semicolons separate the filters in the specification, so one string becomes two entries,
    // in the same order.
    EXPECT_EQ(open->nameFilters(), (QStringList{QStringLiteral("数据文件 (*.da)"), QStringLiteral("所有文件 (*)")}));
    EXPECT_EQ(open->directory().absolutePath(), QStringLiteral("/tmp"));

    std::unique_ptr<QFileDialog> save(prompter.createFileDialog(spec, true));
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    // Saving has to accept a name that does not exist yet, while opening above insists on an
    // existing file.
    EXPECT_EQ(save->fileMode(), QFileDialog::AnyFile);
}

TEST(QtPrompter, AnswerOfAFinishedBox)
{
    QtPrompter prompter;
    const MessageBoxSpec spec{QStringLiteral("t"), QStringLiteral("x"), BoxIcon::Question, BoxButtons::YesNoCancel, 0};
    std::unique_ptr<QMessageBox> box(prompter.createMessageBox(spec));
    // The default button here is Yes, but a box closed without a click must not count as consent,
    // so the answer is Cancel.
    EXPECT_EQ(QtPrompter::answerOf(*box, spec.buttons), BoxAnswer::Cancel);  // left without a button
    // click() works on a box that was never shown, and the box remembers the button, which then
    // takes precedence over the fallback.
    box->button(QMessageBox::No)->click();
    EXPECT_EQ(QtPrompter::answerOf(*box, spec.buttons), BoxAnswer::No);

    const MessageBoxSpec yesNo{QStringLiteral("t"), QStringLiteral("x"), BoxIcon::Question, BoxButtons::YesNo, 0};
    std::unique_ptr<QMessageBox> other(prompter.createMessageBox(yesNo));
    // This set has no Cancel, so a box left without a click answers No, the declining button it
    // does have.
    EXPECT_EQ(QtPrompter::answerOf(*other, yesNo.buttons), BoxAnswer::No);
    const MessageBoxSpec ari{QStringLiteral("t"), QStringLiteral("x"), BoxIcon::None, BoxButtons::AbortRetryIgnore, 0};
    std::unique_ptr<QMessageBox> third(prompter.createMessageBox(ari));
    third->button(QMessageBox::Ignore)->click();
    EXPECT_EQ(QtPrompter::answerOf(*third, ari.buttons), BoxAnswer::Ignore);
}

// The prompter is given a child widget, so the flag has to be found on the top-level window around
// it. It is looked up when a dialog is created: the box built before the flag was set lacks it,
// and those built afterwards have it.
TEST(QtPrompter, DialogsOfAWindowKeptOnTopAreOnTopToo)
{
    // Declared before the dialogs so that it is destroyed after them. A parent deletes the
    // children it still has, and a dialog parented here would then be deleted a second time by its
    // unique_ptr.
    QWidget window;
    QWidget* field = new QWidget(&window);
    QtPrompter prompter(field);
    std::unique_ptr<QMessageBox> plain(prompter.createMessageBox({}));
    EXPECT_FALSE(plain->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    std::unique_ptr<QMessageBox> box(prompter.createMessageBox({}));
    std::unique_ptr<QInputDialog> input(prompter.createInputDialog({}));
    std::unique_ptr<QFileDialog> file(prompter.createFileDialog({}, false));
    // The casts give the list a single element type; three different pointer types would not
    // compile here.
    for (QWidget* dialog : {static_cast<QWidget*>(box.get()), static_cast<QWidget*>(input.get()),
                            static_cast<QWidget*>(file.get())}) {
        EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << dialog->metaObject()->className();
        // Replacing the flags of a widget that has a parent can turn it into an embedded child, so
        // the window type must survive the added flag.
        EXPECT_TRUE(dialog->isWindow());
    }
}

// A standard text of Qt's dialogs, in Qt's Chinese translation and in Qt's own English.
template <class Key>
struct StandardText {
    Key key;
    QString chinese;
    QString english;
};

// The programs install Qt's Chinese translation at start; the standard texts of the
// boxes and file dialogs follow it whatever the locale, and are Qt's English without it.
TEST(QtPrompter, StandardTextsAreQtsChineseOnceTheProgramsTranslationIsInstalled)
{
    const QLocale before;
    // With an English default locale, Chinese texts in the first pass can only come from the
    // installed translation.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QtPrompter prompter;
    const MessageBoxSpec spec{QStringLiteral("t"), QStringLiteral("继续吗？"), BoxIcon::Question, BoxButtons::YesNoCancel, 0};
    const StandardText<QMessageBox::StandardButton> buttons[] = {
        {QMessageBox::Yes, QStringLiteral("是(&Y)"), QStringLiteral("&Yes")},
        {QMessageBox::No, QStringLiteral("否(&N)"), QStringLiteral("&No")},
        {QMessageBox::Cancel, QStringLiteral("取消"), QStringLiteral("Cancel")},
    };
    const StandardText<QFileDialog::DialogLabel> labels[] = {
        {QFileDialog::LookIn, QStringLiteral("查找范围："), QStringLiteral("Look in:")},
        {QFileDialog::FileName, QStringLiteral("文件名称(&N)："), QStringLiteral("File &name:")},
    };
    const FileDialogSpec fileSpec{QStringLiteral("打开"), QStringLiteral("/tmp"), QStringLiteral("数据文件 (*.da)"), {}, {}};
    // The installed pass can safely come first because destroying a QTranslator removes it from
    // the application, so the second pass starts with Qt's built-in English.
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "installed" : "not installed");
        // Declared before the dialogs in the loop body, so the translator stays installed until
        // they are gone.
        const std::unique_ptr<QTranslator> translation = installed ? installQtTranslation("prompter_test") : nullptr;
        ASSERT_EQ(translation != nullptr, installed);
        std::unique_ptr<QMessageBox> box(prompter.createMessageBox(spec));
        for (const auto& b : buttons) {
            // button() gives null for a button the box does not have, and the next line
            // dereferences it.
            ASSERT_NE(box->button(b.key), nullptr);
            EXPECT_EQ(box->button(b.key)->text(), installed ? b.chinese : b.english);
        }
        std::unique_ptr<QFileDialog> open(prompter.createFileDialog(fileSpec, false));
        for (const auto& l : labels)
            EXPECT_EQ(open->labelText(l.key), installed ? l.chinese : l.english);
    }
    QLocale::setDefault(before);
}

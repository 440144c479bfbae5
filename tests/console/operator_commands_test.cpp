// The operator's commands: what each button and menu tool of a unit panel queues after
// its boxes, channels and files; the service mode.
#include "console/commandcode.h"
#include "console/operatorcommands.h"
#include "params/accesscode.h"
#include "tests/console/operator_fakeconsole.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using console::OperatorCommands;
using consoletest::FakeConsole;
using consoletest::ScriptedChannels;
using platform::BoxAnswer;
using platform::BoxButtons;
using platform::BoxIcon;

// The data of a command that carries no block: a single zero byte, not an empty vector.
const platform::Bytes kEmpty{0};

// Drives OperatorCommands against a scripted console. Answers to boxes, channels and file dialogs
// are laid down first, then a button, tool or label is clicked, and the test looks at what was
// queued and which boxes were recorded. Nothing is sent to a unit.
class OperatorCommandsTest : public ::testing::Test {
protected:
    OperatorCommandsTest()
    {
        // The self-check's reference blocks lie in this folder, and the tests that write them need
        // it to exist.
        QDir(home.path()).mkpath(QStringLiteral("ini"));
    }

    // The one command queued, or a failure.
    consoletest::Queued only()
    {
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        // With an empty queue a default command is returned, so front() is never called on an
        // empty container and the caller's checks fail normally.
        EXPECT_EQ(console.queued.size(), 1u);
        return console.queued.empty() ? consoletest::Queued{} : console.queued.front();
    }

    testsupport::TempHome home;
    FakeConsole console;
    ScriptedChannels channels;
    QString serviceHash = *params::hashAccessCode(params::AccessCode::Service, QStringLiteral("QZWMB"), 1000);
    // The hash is handed over as a function and read from the member when it is asked for, so a
    // test can change serviceHash after the fixture is built.
    OperatorCommands commands{console, channels, [this] { return serviceHash; }};
};

// One row of the table: the key clicked, the answers given to its boxes in order, and the command
// expected.
struct CommandCase {
    const char* key;
    // True sends the key through buttonClicked, false through toolClicked. The two differ in their
    // effect on Menu_Unit.
    bool button;
    std::vector<BoxAnswer> answers;
    std::int32_t code;  // 0: nothing queued
    std::int32_t para1;
    std::int32_t para2;
};

class CommandTable : public OperatorCommandsTest, public ::testing::WithParamInterface<CommandCase> {};

// Every row clicks on unit 1, so a command queued for unit 0 by default would be noticed.
TEST_P(CommandTable, QueuesItsCommandForThePanelsUnitAfterItsBoxes)
{
    const CommandCase& c = GetParam();
    for (BoxAnswer a : c.answers)
        console.fake.answerMessage(a);
    // Set to the other unit beforehand, so that a tool's change to 1 and a button's leaving it
    // alone can be told apart.
    console.menuUnit = 0;
    const QString key = QString::fromUtf8(c.key);
    const bool queued = c.button ? commands.buttonClicked(1, key) : commands.toolClicked(1, key);

    EXPECT_EQ(console.menuUnit, c.button ? 0 : 1) << "only menu tools set Menu_Unit";
    // Counts in both directions: a box too many fails, and so does a scripted answer that no box
    // asked for. After a Cancel at the first of two boxes, one record is expected and the second
    // box must not appear.
    EXPECT_EQ(console.fake.records().size(), c.answers.size()) << "one box per scripted answer";
    // Code 0 covers a refused confirmation, the disabled unit reset and keys that only name a
    // menu, such as Menu_Command. All of them must return false and leave the queue empty.
    if (c.code == 0) {
        EXPECT_FALSE(queued);
        EXPECT_TRUE(console.queued.empty());
        return;
    }
    EXPECT_TRUE(queued);
    const auto q = only();
    EXPECT_EQ(q.index, 1);
    EXPECT_EQ(q.code, c.code);
    EXPECT_EQ(q.para1, c.para1);
    EXPECT_EQ(q.para2, c.para2);
    EXPECT_EQ(q.data, kEmpty);
}

// A key stands here once for each way through its boxes: SubMenu_SenorFix queues 18 after Ok, Ok
// but nothing after Ok, Cancel or after Cancel alone. A button and the menu tool for the same
// action share a code, as Command_AddP0 and SubMenu_AddP0 both give 5. A new tool or button needs
// a row here or a test of its own, or the completeness test below fails.
const CommandCase kCommandCases[] = {
    {"Command_StartupCKQ", true, {}, 2, 0, 0},
    {"Command_Statusinitialization", true, {}, 3, 0, 0},
    {"Command_SenorZero_YL", true, {}, 4, 0, 0},
    {"Command_AddP0", true, {}, 5, 0, 0},
    {"Command_SenorZero_WY", true, {}, 6, 0, 0},
    {"Command_TestBegin", true, {BoxAnswer::Ok}, 7, 0, 0},
    {"Command_TestBegin", true, {BoxAnswer::Cancel}, 0, 0, 0},
    {"Menu_SaveData", false, {BoxAnswer::Yes}, 33, 0, 0},
    {"Menu_SaveData", false, {BoxAnswer::No}, 0, 0, 0},
    {"Menu_Save_f0", false, {}, 109, 0, 0},
    {"SubMenu_StartupCJQ", false, {}, 2, 0, 0},
    {"SubMenu_StatusInitialization", false, {}, 3, 0, 0},
    {"SubMenu_SenorZero_YL", false, {}, 4, 0, 0},
    {"SubMenu_SenorZero_WY", false, {}, 6, 0, 0},
    {"SubMenu_AddP0", false, {}, 5, 0, 0},
    {"SubMenu_TestBegin", false, {BoxAnswer::Ok}, 7, 0, 0},
    {"SubMenu_TestBegin", false, {BoxAnswer::Cancel}, 0, 0, 0},
    {"SubMenu_CursorFixed", false, {}, 8, 0, 0},
    {"SubMenu_ExitCursorFixed", false, {}, 10, 0, 0},
    {"SubMenu_ProgressOver", false, {}, 16, 0, 0},
    {"SubMenu_ChangeLoessStandard", false, {}, 108, 0, 0},
    {"SubMenu_CJQRestore", false, {}, 0, 0, 0},
    {"SubMenu_SenorFix", false, {BoxAnswer::Ok, BoxAnswer::Ok}, 18, 0, 0},
    {"SubMenu_SenorFix", false, {BoxAnswer::Ok, BoxAnswer::Cancel}, 0, 0, 0},
    {"SubMenu_SenorFix", false, {BoxAnswer::Cancel}, 0, 0, 0},
    {"SubMenu_Show_Change", false, {}, 13, 0, 0},
    {"SubMenu_ForceInitialization", false, {}, 59, 0, 0},
    {"SubMenu_ReadPort", false, {}, 0, 0, 0},
    {"SubMenu_ForceUnloadPressure", false, {}, 37, 0, 0},
    {"SubMenu_ManualPlusPressure", false, {}, 40, 0, 0},
    {"SubMenu_ManualUnloadPressure", false, {}, 41, 0, 0},
    {"SubMenu_StopPlusOrUnloadPressure", false, {}, 42, 0, 0},
    {"SubMenu_CloseAllNetValve", false, {}, 43, 0, 0},
    {"SubMenu_OpenAllNetValve", false, {}, 44, 0, 0},
    {"SubMenu_OpenNetValve1", false, {}, 45, 0, 0},
    {"SubMenu_OpenNetValve2", false, {}, 46, 0, 0},
    {"SubMenu_OpenNetValve3", false, {}, 47, 0, 0},
    {"SubMenu_OpenNetValve4", false, {}, 48, 0, 0},
    {"SubMenu_OpenNetValve5", false, {}, 49, 0, 0},
    {"SubMenu_OpenNetValve6", false, {}, 50, 0, 0},
    {"SubMenu_OpenNetValve7", false, {}, 51, 0, 0},
    {"SubMenu_OpenNetValve8", false, {}, 52, 0, 0},
    {"SubMenu_CloseExhaustValve", false, {}, 53, 0, 0},
    {"SubMenu_OpenExhaustValve", false, {}, 54, 0, 0},
    {"SubMenu_OpenLowPressureValve", false, {}, 55, 0, 0},
    {"SubMenu_OpenHighPressureValve", false, {}, 56, 0, 0},
    {"SubMenu_OpenHighPressureProtectValve", false, {}, 57, 0, 0},
    {"SubMenu_CloseHighPressureProtectValve", false, {}, 58, 0, 0},
    {"SubMenu_ShowNextTime", false, {}, 29, 0, 0},
    {"SubMenu_ShowPlusPressure", false, {}, 30, 0, 0},
    {"SubMenu_ShowData", false, {}, 32, 1, 0},
    {"SubMenu_CheckParameter", false, {}, 26, 0, 0},
    {"SubMenu_ReadGoing", false, {}, 39, 4290, 16656},
    {"SubMenu_ReadData", false, {}, 38, 42541, 20946},
    {"Menu_Command", false, {}, 0, 0, 0},
    {"Test_Command", false, {}, 0, 0, 0},
};

// googletest finds this overload by the argument's type and prints a failing row by its key and
// number of answers, instead of dumping the bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.key << " with " << c.answers.size() << " answers"; }

// The row's index is added to the key because test names must be unique and some keys occur more
// than once, such as Command_TestBegin with Ok and with Cancel.
INSTANTIATE_TEST_SUITE_P(EveryButtonAndTool, CommandTable, ::testing::ValuesIn(kCommandCases),
                         [](const ::testing::TestParamInfo<CommandCase>& info) {
                             return std::string(info.param.key) + "_" + std::to_string(info.index);
                         });

// Compares the keys the class itself announces with those tested, so a tool added to the program
// without a test is reported by name.
TEST_F(OperatorCommandsTest, EveryToolOfTheTableIsKnownAndTheUnitResetStaysDisabled)
{
    QStringList tested;
    for (const CommandCase& c : kCommandCases)
        tested << QString::fromUtf8(c.key);
    // These keys need channels, files or a question answered with data, which a table row cannot
    // express, so they have their own tests below.
    const QStringList special{"SubMenu_ChangeFixedChannel", "SubMenu_CollectionOnce", "SubMenu_LoessFounder",
                              "SubMenu_JXPressureCheck",   "SubMenu_SendApplication", "SubMenu_ReadComm",
                              "SubMenu_Comm",              "SubMenu_SendGoing",      "SubMenu_SendData"};
    for (const QString& key : OperatorCommands::toolKeys() + OperatorCommands::buttonKeys())
        EXPECT_TRUE(tested.contains(key) || special.contains(key)) << key.toStdString();
    EXPECT_TRUE(OperatorCommands::alwaysDisabled(QStringLiteral("SubMenu_CJQRestore")));
    EXPECT_FALSE(OperatorCommands::alwaysDisabled(QStringLiteral("SubMenu_ForceInitialization")));
}

// State 7 is the last one tried without a question and 8 the first with two. Both sides of the
// limit are checked, so a shift by one is noticed.
TEST_F(OperatorCommandsTest, StatusInitialisationAsksTwiceOnlyOnceTheTestHasBegun)
{
    console.state[0] = 7;
    EXPECT_TRUE(commands.buttonClicked(0, QStringLiteral("Command_Statusinitialization")));
    EXPECT_TRUE(console.fake.records().empty());

    console.state[0] = 8;
    // Refusing at either box must stop the command: Cancel at the first, or Ok at the first and
    // Cancel at the second.
    for (auto answers : {std::vector<BoxAnswer>{BoxAnswer::Cancel}, std::vector<BoxAnswer>{BoxAnswer::Ok, BoxAnswer::Cancel}}) {
        // Boxes and commands add up in the fake console, so both are cleared before each round.
        // Otherwise records()[0] and only() would speak of an earlier one.
        console.queued.clear();
        console.fake.clear();
        for (BoxAnswer a : answers)
            console.fake.answerMessage(a);
        EXPECT_FALSE(commands.toolClicked(0, QStringLiteral("SubMenu_StatusInitialization")));
        EXPECT_TRUE(console.queued.empty());
    }

    console.fake.clear();
    console.queued.clear();
    console.fake.answerMessage(BoxAnswer::Ok);
    console.fake.answerMessage(BoxAnswer::Ok);
    EXPECT_TRUE(commands.buttonClicked(0, QStringLiteral("Command_Statusinitialization")));
    ASSERT_EQ(console.fake.records().size(), 2u);
    const auto& first = console.fake.records()[0].box;
    const auto& second = console.fake.records()[1].box;
    EXPECT_EQ(first.text, QStringLiteral("状态初始化后试验将被终止，确定要状态初始化吗？"));
    EXPECT_EQ(first.icon, BoxIcon::Question);
    EXPECT_EQ(first.buttons, BoxButtons::OkCancel);
    EXPECT_EQ(second.text, QStringLiteral("请再次确定状态初始化\r\n状态初始化后，未保存试验数据将会丢失！！\r\n确定初始化吗?"));
    EXPECT_EQ(second.icon, BoxIcon::Exclamation);
    EXPECT_EQ(only().code, console::Comm_StatusInitialization);
}

// Runs three confirmed commands without clearing between them, so the records lie in the order of
// the clicks: 0 is the saving, 1 the start of the test, 2 and 3 the two sensor boxes. Unit index 1
// appears in the text as the second unit, since units are counted from 1 for the operator.
TEST_F(OperatorCommandsTest, ConfirmationTextsAreTheSystems)
{
    console.fake.answerMessage(BoxAnswer::Yes);
    commands.toolClicked(1, QStringLiteral("Menu_SaveData"));
    console.fake.answerMessage(BoxAnswer::Ok);
    commands.buttonClicked(0, QStringLiteral("Command_TestBegin"));
    console.fake.answerMessage(BoxAnswer::Ok);
    console.fake.answerMessage(BoxAnswer::Ok);
    commands.toolClicked(0, QStringLiteral("SubMenu_SenorFix"));
    EXPECT_EQ(console.fake.messageTexts(),
              (QStringList{QStringLiteral("确定要保存第2台采集器的数据吗？"), QStringLiteral("确定要开始试验吗？"),
                           QStringLiteral("请将位移传感器导杆全部放出"),
                           QStringLiteral("请再次确认导杆已经全部放出并开始对传感器零点校正")}));
    EXPECT_EQ(console.fake.records()[0].box.buttons, BoxButtons::YesNo);
    EXPECT_EQ(console.fake.records()[2].box.icon, BoxIcon::Information);
    for (const auto& r : console.fake.records())
        EXPECT_EQ(r.box.title, QStringLiteral("提示"));
}

// ---- channels

TEST_F(OperatorCommandsTest, ChannelRangeThreeToTenQueuesCountTimes256PlusFirst)
{
    channels.answers = {QStringLiteral("3"), QStringLiteral("10")};
    EXPECT_TRUE(commands.toolClicked(1, QStringLiteral("SubMenu_CollectionOnce")));
    const auto q = only();
    EXPECT_EQ(q.code, console::Comm_CollectionOnce);
    // Channels 3 to 10 are eight channels, and 8 * 256 + 3 = 2051: the count is in the high byte
    // and the first channel in the low byte.
    EXPECT_EQ(q.para1, 2051);
    ASSERT_EQ(channels.requests.size(), 2u);
    EXPECT_EQ(channels.requests[0].caption, QStringLiteral("输入起始通道号"));
    EXPECT_EQ(channels.requests[0].label, QStringLiteral("起始通道号"));
    EXPECT_EQ(channels.requests[0].text, QStringLiteral("1"));
    EXPECT_EQ(channels.requests[1].caption, QStringLiteral("输入结束通道号"));
    EXPECT_EQ(channels.requests[1].label, QStringLiteral("结束通道号"));
    // The second box proposes 16 as the last channel, which is also the highest it accepts here.
    EXPECT_EQ(channels.requests[1].text, QStringLiteral("16"));
    EXPECT_EQ(channels.requests[1].highest, 16);

    // only() demands exactly one command, so the first must go before the second is queued.
    console.queued.clear();
    channels.answers = {QStringLiteral("5"), QStringLiteral("5")};
    EXPECT_TRUE(commands.toolClicked(0, QStringLiteral("SubMenu_LoessFounder")));
    EXPECT_EQ(only().code, console::Comm_LoessFounder);
    // The same number twice is a valid range of one channel: 1 * 256 + 5 = 261.
    EXPECT_EQ(only().para1, 256 + 5);
}

TEST_F(OperatorCommandsTest, OneChannelForTheFixedCursor)
{
    channels.answers = {QStringLiteral("12")};
    EXPECT_TRUE(commands.toolClicked(0, QStringLiteral("SubMenu_ChangeFixedChannel")));
    EXPECT_EQ(only().code, console::Comm_ChangeFixedChannel);
    // A single channel is sent as its plain number, without the count that a range carries in its
    // high byte.
    EXPECT_EQ(only().para1, 12);
    ASSERT_EQ(channels.requests.size(), 1u);
    EXPECT_EQ(channels.requests[0].caption, QStringLiteral("输入通道号"));
    EXPECT_EQ(channels.requests[0].label, QStringLiteral("通道号"));
}

// Separates the two ways of refusing. Closing a channel box is the operator's own choice and
// passes silently, while a number that cannot be used, or a unit without channels, is explained in
// one message.
TEST_F(OperatorCommandsTest, ChannelCommandsAreRefusedWithoutAValidChannel)
{
    struct Case {
        const char* what;
        std::uint8_t inUse;
        // Answers to the channel boxes in order. Once they run out, the next box counts as closed,
        // so a lone 3 means the first box was answered and the last one closed.
        std::vector<std::optional<QString>> answers;
        bool message;
    };
    const Case cases[] = {
        {"no channel in use", 0, {}, true},
        {"first box closed by its frame", 16, {}, false},
        {"last box closed by its frame", 16, {QStringLiteral("3")}, false},
        {"last below first", 16, {QStringLiteral("10"), QStringLiteral("3")}, true},
        {"channel 0", 16, {QStringLiteral("0"), QStringLiteral("3")}, true},
        {"beyond the channels", 16, {QStringLiteral("1"), QStringLiteral("17")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console.queued.clear();
        console.fake.clear();
        console.inUse[1] = c.inUse;
        // Replaces whatever the previous case left over: a refusal at the first box would leave
        // the second answer waiting for the next case.
        channels.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_FALSE(commands.toolClicked(1, QStringLiteral("SubMenu_CollectionOnce")));
        EXPECT_TRUE(console.queued.empty());
        EXPECT_EQ(console.fake.records().size(), c.message ? 1u : 0u);
    }
    console.inUse[1] = 0;
    console.fake.clear();
    // The requests of the cases above are dropped, so the empty list below proves that no channel
    // box was opened here.
    channels.requests.clear();
    EXPECT_FALSE(commands.toolClicked(1, QStringLiteral("SubMenu_ChangeFixedChannel")));
    EXPECT_TRUE(channels.requests.empty()) << "no box for a unit without channels";
    EXPECT_EQ(console.fake.messageTexts(), QStringList{QStringLiteral("第2台采集器没有使用的通道，命令没有发出。")});
}

// The unit's total limits the channels as well as the number in use: with 32 in use and a total of
// 16, the box offers at most 16 and a typed 20 is refused.
TEST_F(OperatorCommandsTest, TheChannelsStayWithinTheUnitsOwnChannels)
{
    console.inUse[1] = 32;
    console.channelTotal[1] = 16;
    channels.answers = {QStringLiteral("20")};
    EXPECT_FALSE(commands.toolClicked(1, QStringLiteral("SubMenu_ChangeFixedChannel")));
    EXPECT_EQ(channels.requests.at(0).highest, 16);
    EXPECT_TRUE(console.queued.empty());
}

// ---- self-check

void writeFile(const QString& path, const platform::Bytes& bytes) { testsupport::writeBytes(path, bytes); }

// Test data that can be told apart: the seed is the first byte and each further byte is 7 more,
// wrapping at 256, so seed 1 gives 1, 8, 15. Blocks of one size with different seeds differ in
// every byte, so sending the wrong file or shifting the data is noticed.
platform::Bytes pattern(std::size_t size, std::uint8_t seed)
{
    platform::Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

// The file is chosen from two things: the answer gives the method, Yes for GJ and No for HT, and
// the unit gives the digit, its index plus one. Unit 1 therefore reads GJ2 or HT2.
TEST_F(OperatorCommandsTest, SelfCheckSendsTheReferenceBlockOfTheMenusUnitAndMethod)
{
    const platform::Bytes gj2 = pattern(2435, 1);
    const platform::Bytes ht2 = pattern(2435, 2);
    // A decoy for the first unit. If the wrong unit were used, this block would be found and sent,
    // and the comparison with gj2 would fail.
    writeFile(home.file("ini/PressureCheckData_GJ1.dat"), pattern(2435, 3));
    writeFile(home.file("ini/PressureCheckData_GJ2.dat"), gj2);
    writeFile(home.file("ini/PressureCheckData_HT2.dat"), ht2);

    // This leaves Menu_Unit at 0, so the self-check passes only if it goes by the panel clicked
    // now and not by the one used last.
    commands.toolClicked(0, QStringLiteral("SubMenu_ShowData"));  // a menu action on the first panel before
    console.queued.clear();
    console.fake.answerMessage(BoxAnswer::Yes);
    EXPECT_TRUE(commands.toolClicked(1, QStringLiteral("SubMenu_JXPressureCheck")));
    EXPECT_EQ(only().index, 1);
    EXPECT_EQ(only().code, console::Comm_WriteParameter);
    EXPECT_EQ(only().data, gj2);
    const auto& box = console.fake.records().at(0).box;
    EXPECT_EQ(box.text, QStringLiteral("是否采用固结试验方法进行检测？\r\n单击‘是’，采用固结试验方法检测。\r\n"
                                       "单击‘否’，采用黄土试验方法检测。\r\n单击‘取消’，退出检测程序。"));
    EXPECT_EQ(box.buttons, BoxButtons::YesNoCancel);

    console.queued.clear();
    console.fake.answerMessage(BoxAnswer::No);
    EXPECT_TRUE(commands.toolClicked(1, QStringLiteral("SubMenu_JXPressureCheck")));
    EXPECT_EQ(only().data, ht2);

    console.queued.clear();
    console.fake.answerMessage(BoxAnswer::Cancel);
    EXPECT_FALSE(commands.toolClicked(1, QStringLiteral("SubMenu_JXPressureCheck")));
    EXPECT_TRUE(console.queued.empty());
}

// Two ways of having no usable block: the HT1 file does not exist, or GJ1 is one byte short of
// 2435. The question comes before the file is read, so an answer is scripted in both.
TEST_F(OperatorCommandsTest, SelfCheckWithoutAWholeBlockSendsNothing)
{
    console.fake.answerMessage(BoxAnswer::No);
    EXPECT_FALSE(commands.toolClicked(0, QStringLiteral("SubMenu_JXPressureCheck")));
    EXPECT_EQ(console.fake.lastMessage()->text,
              QStringLiteral("黄土方法检测程序初始化失败，请重新传送参数到采集器后在运行此程序！"));
    EXPECT_EQ(console.fake.lastMessage()->icon, BoxIcon::Critical);

    writeFile(home.file("ini/PressureCheckData_GJ1.dat"), pattern(2434, 1));
    console.fake.answerMessage(BoxAnswer::Yes);
    EXPECT_FALSE(commands.toolClicked(0, QStringLiteral("SubMenu_JXPressureCheck")));
    EXPECT_TRUE(console.fake.lastMessage()->text.contains(QStringLiteral("PressureCheckData_GJ1.dat")));
    EXPECT_TRUE(console.queued.empty());
}

// ---- block files

TEST_F(OperatorCommandsTest, BlockFilesAreSentWithTheWordsOfTheirHeader)
{
    // A block file is a header of two words, low byte first, and then the data: 2D A6 is 0xA62D =
    // 42541 and D2 51 is 0x51D2 = 20946. They become para1 and para2, and the header itself is not
    // sent.
    platform::Bytes file{0x2D, 0xA6, 0xD2, 0x51};
    const platform::Bytes data = pattern(300, 9);
    file.insert(file.end(), data.begin(), data.end());
    writeFile(home.file("data.da"), file);
    writeFile(home.file("site.dot"), file);

    console.fake.answerFile(home.file("data.da"));
    EXPECT_TRUE(commands.toolClicked(0, QStringLiteral("SubMenu_SendData")));
    EXPECT_EQ(only().code, console::Comm_SendData);
    EXPECT_EQ(only().para1, 42541);
    EXPECT_EQ(only().para2, 20946);
    // All 300 bytes after the header go out although the first word says 42541: it is passed on as
    // a parameter, and the amount of data comes from the file.
    EXPECT_EQ(only().data, data);
    EXPECT_EQ(console.fake.records().at(0).dialog.title, QStringLiteral("打开要发送的数据文件"));
    EXPECT_TRUE(console.fake.records().at(0).dialog.filter.contains(QStringLiteral("*.da")));

    console.queued.clear();
    console.fake.clear();
    console.fake.answerFile(home.file("site.dot"));
    EXPECT_TRUE(commands.toolClicked(1, QStringLiteral("SubMenu_SendGoing")));
    EXPECT_EQ(only().code, console::Comm_SendGoing);
    EXPECT_EQ(only().data, data);
    EXPECT_EQ(console.fake.records().at(0).dialog.title, QStringLiteral("打开要发送的现场文件"));
    EXPECT_TRUE(console.fake.records().at(0).dialog.filter.contains(QStringLiteral("*.dot")));

    console.queued.clear();
    console.fake.clear();
    // With no file scripted, the dialog counts as cancelled, which queues nothing.
    EXPECT_FALSE(commands.toolClicked(1, QStringLiteral("SubMenu_SendGoing"))) << "dialog cancelled";
    EXPECT_TRUE(console.queued.empty());

    // Three bytes cannot hold the four-byte header, so the file is refused with a message that
    // names it.
    writeFile(home.file("short.da"), {1, 2, 3});
    console.fake.answerFile(home.file("short.da"));
    EXPECT_FALSE(commands.toolClicked(1, QStringLiteral("SubMenu_SendData")));
    EXPECT_TRUE(console.queued.empty());
    EXPECT_TRUE(console.fake.lastMessage()->text.contains(QStringLiteral("short.da")));
}

// Opening a pipe for reading normally blocks until somebody writes to it, which would freeze the
// console. The kind of file has to be settled before any read, and the refusal must name the path.
TEST_F(OperatorCommandsTest, APipeFolderOrSocketChosenToSendIsRefusedWithoutWaiting)
{
    for (const testsupport::NonRegular kind : testsupport::kNonRegularKinds) {
        for (const char* tool : {"SubMenu_SendData", "SubMenu_SendGoing"}) {
            SCOPED_TRACE(std::string(testsupport::nonRegularName(kind)) + " for " + tool);
            // Tool and kind are both part of the name, so each round makes its object at a fresh
            // path.
            const QString path = home.file(QStringLiteral("%1-%2.da").arg(tool).arg(static_cast<int>(kind)));
            testsupport::makeNonRegular(path, kind);
            console.fake.clear();
            console.fake.answerFile(path);
            EXPECT_FALSE(commands.toolClicked(0, QString::fromUtf8(tool)));
            EXPECT_TRUE(console.queued.empty());
            // Stops here when no box was shown, since the next lines read through the pointer.
            ASSERT_NE(console.fake.lastMessage(), nullptr);
            EXPECT_EQ(console.fake.lastMessage()->icon, BoxIcon::Critical);
            EXPECT_EQ(console.fake.lastMessage()->text,
                      QStringLiteral("文件%1无法读取：不是普通文件，没有发送。").arg(path));
        }
    }
}

// ---- application download

TEST_F(OperatorCommandsTest, ApplicationSendsTheLengthItsHeaderGivesAndMarksTheDownload)
{
    // The first word, E8 03, is 0x03E8 = 1000 and is the length of the image. The second, 34 12,
    // is 0x1234 and goes out as para2.
    platform::Bytes file{0xE8, 0x03, 0x34, 0x12};  // 1000 bytes, p2 0x1234
    const platform::Bytes image = pattern(3000, 5);
    file.insert(file.end(), image.begin(), image.end());
    writeFile(home.file("KVT31.GH"), file);

    EXPECT_TRUE(commands.toolClicked(1, QStringLiteral("SubMenu_SendApplication")));
    EXPECT_EQ(only().code, console::Comm_SendApplication);
    EXPECT_EQ(only().para1, 1000);
    EXPECT_EQ(only().para2, 0x1234);
    // The file holds 3000 bytes after its header, but only the 1000 it announces are sent. Unlike
    // the block files, the length word here decides how much is taken.
    EXPECT_EQ(only().data, platform::Bytes(image.begin(), image.begin() + 1000));
    EXPECT_EQ(only().kind, console::CommandKind::Download);
}

// Each case has a single reason for refusal, so a pass shows that this very check works. Nothing
// may be queued, and the message names the file or, for the last case, the unit that is not
// online.
TEST_F(OperatorCommandsTest, ARefusedApplicationLeavesTheDownloadUnmarked)
{
    struct Case {
        const char* what;
        // No value means that no file is written, which differs from an empty file.
        std::optional<platform::Bytes> file;
        bool online;
    };
    // The header announces 16 bytes and 15 follow, so the file is short by exactly one.
    platform::Bytes tooShort{0x10, 0x00, 0, 0};
    tooShort.resize(4 + 15);
    // 01 80 is 0x8001 = 32769, and that many bytes really follow. The file is complete, and only
    // the limit on the length can refuse it.
    platform::Bytes tooLong{0x01, 0x80, 0, 0};  // 32769
    tooLong.resize(4 + 32769);
    // A valid file with length 2 and two bytes of image, so being offline is the only reason left
    // to refuse it.
    platform::Bytes fine{0x02, 0x00, 0, 0, 1, 2};
    const Case cases[] = {
        {"no file", std::nullopt, true},
        {"empty file", platform::Bytes{}, true},
        {"shorter than its header", platform::Bytes{5, 0, 0}, true},
        {"length word 0", platform::Bytes{0, 0, 0, 0, 1, 2}, true},
        {"shorter than its length word", tooShort, true},
        {"beyond the link's limit", tooLong, true},
        {"unit not online", fine, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file of the previous case must go first, or the case without a file would find one.
        QFile::remove(home.file("KVT31.GH"));
        if (c.file)
            writeFile(home.file("KVT31.GH"), *c.file);
        console.online[0] = c.online;
        console.fake.clear();
        EXPECT_FALSE(commands.toolClicked(0, QStringLiteral("SubMenu_SendApplication")));
        EXPECT_TRUE(console.queued.empty());
        ASSERT_NE(console.fake.lastMessage(), nullptr);
        EXPECT_TRUE(console.fake.lastMessage()->text.contains(c.online ? QStringLiteral("KVT31.GH")
                                                                        : QStringLiteral("第1台采集器没有联机!")));
    }
}

// ---- raw commands

TEST_F(OperatorCommandsTest, RawCommandFileQueuesItsCodeInRawMode)
{
    // Three lines give the code and its two parameters, here 27, 0 and 0. These lines end in CR
    // LF, and the next test's file ends them in LF alone.
    testsupport::writeBytes(home.file("tempCommand.txt"), {'2', '7', '\r', '\n', '0', '\r', '\n', '0', '\r', '\n'});
    EXPECT_TRUE(commands.toolClicked(1, QStringLiteral("SubMenu_Comm")));
    EXPECT_EQ(only().code, console::Comm_ReadStatus);
    EXPECT_EQ(only().data, kEmpty);
    EXPECT_EQ(only().kind, console::CommandKind::Raw);

    // The command file is still there with 27 in it, yet this tool queues its own code and
    // parameters. Both tools mark their command as raw.
    console.queued.clear();
    EXPECT_TRUE(commands.toolClicked(1, QStringLiteral("SubMenu_ReadComm")));
    EXPECT_EQ(only().code, console::Comm_ReadData);
    EXPECT_EQ(only().para1, 21);
    EXPECT_EQ(only().para2, 16608);
    EXPECT_EQ(only().kind, console::CommandKind::Raw);
}

TEST_F(OperatorCommandsTest, RawCommandFileReadFailureQueuesNothing)
{
    EXPECT_FALSE(commands.toolClicked(0, QStringLiteral("SubMenu_Comm")));
    EXPECT_EQ(console.fake.lastMessage()->text, QStringLiteral("命令文件读取失败"));
    EXPECT_EQ(console.fake.lastMessage()->icon, BoxIcon::Critical);
    EXPECT_TRUE(console.queued.empty());

    // The file is now readable, so the refusals that follow can only come from the unit being
    // offline.
    testsupport::writeBytes(home.file("tempCommand.txt"), {'2', '7', '\n', '0', '\n', '0', '\n'});
    console.online[0] = false;
    EXPECT_FALSE(commands.toolClicked(0, QStringLiteral("SubMenu_Comm")));
    EXPECT_FALSE(commands.toolClicked(0, QStringLiteral("SubMenu_ReadComm")));
    EXPECT_TRUE(console.queued.empty()) << "a raw command goes out only to an online unit";
}

// ---- the console's fixed files: a pipe or a huge file under their names

TEST_F(OperatorCommandsTest, FixedFilesUnderAPipeOrBeyondWhatTheirReaderTakesNeverHoldTheConsole)
{
    // A reader that took in the whole file would need a gigabyte of memory and noticeable time, so
    // the file tests that no more is read than is needed.
    constexpr qint64 kHuge = 1LL << 30;  // sparse: costs no disk
    // E8 03 announces 1000 bytes and exactly 1000 bytes of 0x5A follow. In the huge file
    // everything behind them is filler that must not be sent.
    const QByteArray application = QByteArray("\xE8\x03\x34\x12", 4) + QByteArray(1000, '\x5A');
    struct Case {
        const char* tool;
        const char* file;
        BoxAnswer answer;       // to the self-check's question (Ok: none is asked)
        bool pipe;              // else a sparse file of kHuge bytes starting with `start`
        QByteArray start;
        const char* refusal;    // the box's text ("%1": the file), or nullptr: sent
    };
    const Case cases[] = {
        {"SubMenu_JXPressureCheck", "ini/PressureCheckData_GJ1.dat", BoxAnswer::Yes, true, {}, "文件%1无法读取：不是普通文件，没有发送。"},
        {"SubMenu_JXPressureCheck", "ini/PressureCheckData_HT1.dat", BoxAnswer::No, true, {}, "文件%1无法读取：不是普通文件，没有发送。"},
        {"SubMenu_JXPressureCheck", "ini/PressureCheckData_GJ1.dat", BoxAnswer::Yes, false, QByteArray(2435, 1), "文件%1不是2435字节，没有发送。"},
        {"SubMenu_SendApplication", "KVT31.GH", BoxAnswer::Ok, true, {}, "文件%1无法读取：不是普通文件，没有发送。"},
        {"SubMenu_SendApplication", "KVT31.GH", BoxAnswer::Ok, false, application, nullptr},
        {"SubMenu_Comm", "tempCommand.txt", BoxAnswer::Ok, true, {}, "命令文件读取失败"},
        {"SubMenu_Comm", "tempCommand.txt", BoxAnswer::Ok, false, "27\n0\n5\n", nullptr},
    };
    for (const Case& c : cases) {
        const QString path = home.file(QString::fromUtf8(c.file));
        SCOPED_TRACE(std::string(c.tool) + (c.pipe ? " with a pipe at " : " with a huge ") + c.file);
        QFile::remove(path);
        if (c.pipe)
            testsupport::makeNonRegular(path, testsupport::NonRegular::Fifo);
        else
            testsupport::makeSparseFile(path, kHuge, c.start);
        // Made before the click and handed to tookNoWait afterwards, so it has to live through the
        // whole call.
        testsupport::PipeReleaser releaser(path);
        console.fake.clear();
        console.queued.clear();
        // Ok stands for a tool that asks nothing, so no answer is scripted for it.
        if (c.answer != BoxAnswer::Ok)
            console.fake.answerMessage(c.answer);
        QElapsedTimer clock;
        clock.start();
        const bool sent = commands.toolClicked(0, QString::fromUtf8(c.tool));
        EXPECT_TRUE(testsupport::tookNoWait(clock, releaser));
        // A case without a refusal text expects the command to be sent. This covers a huge
        // application or command file, whose beginning is enough, while a huge reference block is
        // refused because its size must be exactly 2435.
        EXPECT_EQ(sent, c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_TRUE(console.queued.empty());
            ASSERT_NE(console.fake.lastMessage(), nullptr);
            EXPECT_EQ(console.fake.lastMessage()->icon, BoxIcon::Critical);
            const QString text = QString::fromUtf8(c.refusal);
            // The path is filled in only where the text has a place for it: QString::arg warns
            // when there is no marker to replace.
            EXPECT_EQ(console.fake.lastMessage()->text, text.contains(QLatin1String("%1")) ? text.arg(path) : text);
        }
    }
    // What was sent: the image its header announces and the raw command's three lines,
    // the rest of the huge files unread.
    QFile::remove(home.file("KVT31.GH"));
    testsupport::makeSparseFile(home.file("KVT31.GH"), kHuge, application);
    console.queued.clear();
    ASSERT_TRUE(commands.toolClicked(0, QStringLiteral("SubMenu_SendApplication")));
    EXPECT_EQ(only().para1, 1000);
    EXPECT_EQ(only().para2, 0x1234);
    EXPECT_EQ(only().data, platform::Bytes(1000, 0x5A));
    console.queued.clear();
    // Uses the huge command file left by the last case of the loop, whose lines are 27, 0 and 5.
    // The third line becomes para2.
    ASSERT_TRUE(commands.toolClicked(0, QStringLiteral("SubMenu_Comm")));
    EXPECT_EQ(only().code, 27);
    EXPECT_EQ(only().para2, 5);
}

// ---- service mode

TEST_F(OperatorCommandsTest, ServiceModeTakesTheAccessCodeInAnyCaseThroughAMaskedBox)
{
    console.fake.answerInput(QStringLiteral("qzwmb"));
    commands.labelDoubleClicked(1);
    EXPECT_TRUE(console.serviceMode);
    ASSERT_EQ(console.fake.records().size(), 1u);
    const auto& box = console.fake.records()[0].inputBox;
    EXPECT_TRUE(box.masked);
    EXPECT_EQ(box.prompt, QStringLiteral("请输入密码"));
    EXPECT_EQ(box.title, QStringLiteral("密码"));
    EXPECT_TRUE(box.defaultText.isEmpty());
    EXPECT_EQ(console.menuUnit, 1);
    EXPECT_EQ(console.refreshed, std::vector<std::int16_t>{1});

    console.fake.clear();
    // Leaving needs no code: no answer is scripted and no box may appear. The other label is used
    // to show that the mode belongs to the whole console and not to one panel.
    commands.labelDoubleClicked(0);
    EXPECT_FALSE(console.serviceMode) << "a second double-click on either label switches it off";
    EXPECT_TRUE(console.fake.records().empty());
    EXPECT_EQ(console.menuUnit, 0);
}

TEST_F(OperatorCommandsTest, AWrongOrMissingAccessCodeChangesNothingAndShowsNothing)
{
    // A wrong code and a closed input box must end alike: the mode stays off, and no message tells
    // the operator which it was.
    for (std::optional<QString> typed : {std::optional<QString>(QStringLiteral("QZWMC")), std::optional<QString>()}) {
        console.fake.clear();
        console.fake.answerInput(typed);
        commands.labelDoubleClicked(0);
        EXPECT_FALSE(console.serviceMode);
        EXPECT_EQ(console.fake.records().size(), 1u) << "the input box only";
    }
    // Takes effect at once because the commands fetch the hash through the fixture's function. The
    // code typed next is the one accepted before, so only the missing hash can make it fail.
    serviceHash.clear();
    console.fake.answerInput(QStringLiteral("QZWMB"));
    commands.labelDoubleClicked(0);
    EXPECT_FALSE(console.serviceMode) << "no stored code: nothing opens service mode";
}

} // namespace

// Kavrel asked by the system to end (SIGTERM, SIGHUP, SIGINT) as the program wires it: the
// console's parts on the main window over the in-process bench, Qt's own boxes and dialogs
// (QtPrompter), and the signal raised in this process while the operator has a dialog
// open, or while the exit waits. The poll loop and the link run on manual ticks.
#include "bench/benchset.h"
#include "console/commandcode.h"
#include "console/systemend.h"
#include "editor/csform.h"
#include "platform/safefile.h"
#include "tests/console/consoleprogram.h"
#include "tests/editor/framefixture.h"
#include "tests/support/modalcloser.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <sys/stat.h>

namespace {

using Program = consoletest::BasicConsoleProgram<platform::QtPrompter>;

// Watches the modal dialogs shown: runs `inside` once, on the next one shown after it was
// set, from within that dialog's own event loop (where the operator is when the signal
// comes). A dialog left open fails the test and is closed, rather than hold it for good.
class DialogWatch : public QObject {
public:
    DialogWatch() { qApp->installEventFilter(this); }
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    void onNext(std::function<void(QDialog&)> inside)
    {
        inside_ = std::move(inside);
        ran_ = false;
    }
    bool ran() const { return ran_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() != QEvent::Show || !dialog || dialog->windowModality() == Qt::NonModal)
            return false;
        const QPointer<QDialog> shown(dialog);
        QTimer::singleShot(60000, dialog, [shown] {
            ADD_FAILURE() << "a dialog is still open: " << shown->windowTitle().toStdString();
            shown->done(0);
        });
        if (inside_) {
            QMetaObject::invokeMethod(
                dialog,
                [this, shown, inside = std::exchange(inside_, {})] {
                    if (shown)
                        inside(*shown);
                    ran_ = true;
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void(QDialog&)> inside_;
    bool ran_ = false;
};

// Kavrel on a parameter installation and the bench's two default units, its window loaded
// and its units probed, the end asked for by a signal as in the program.
struct Kavrel {
    DialogWatch dialogs;
    framefixture::Installation install;
    Program program;
    bench::BenchSet set{program.chips};
    QStringList closedBoxes;
    console::SystemEnd end{[this](const QString&, const QString& text) { closedBoxes << text; }};
    int ended = 0;

    Kavrel()
    {
        EXPECT_TRUE(bench::writeDefaultInstallation(install.home.path(), false));
        // A parameter block sent earlier: unit 1 uses 16 channels.
        platform::Bytes sent(console::kParamImageBytes, 0);
        sent[2429] = 16;
        testsupport::writeBytes(install.home.file(QStringLiteral("ini/SendCS1.dat")), sent);
        QString error;
        EXPECT_TRUE(set.open(&error)) << error.toStdString();
        program.form.endProgram = [this] { ++ended; };
    }
    console::PollLoop& loop() { return program.form.loop(); }

    // The window loaded, the units probed, unit 1 started and initialised (state 3); the
    // operator answers the boxes of the start.
    void start()
    {
        const testsupport::ModalCloser operatorAnswers;
        ASSERT_TRUE(program.form.load());
        end.setWindow(&program.form);
        for (int i = 0; i < 20000 && (loop().Probing || loop().Reinit_Requested); ++i)
            program.step(1);
        ASSERT_TRUE(loop().Unit_Online[0]);
        program.form.panel(0).Command_StartupCKQ->click();
        for (int i = 0; i < 20000 && loop().Unit_State[0] != 2; ++i)
            program.step(1);
        program.form.panel(0).Command_Statusinitialization->click();
        for (int i = 0; i < 20000 && loop().Unit_State[0] != 3; ++i)
            program.step(1);
        ASSERT_EQ(loop().Unit_State[0], 3);
    }
    // Runs the loop until the program ends, at most `ms` of its time.
    void runToEnd(int ms = 20000)
    {
        for (int i = 0; i < ms && ended == 0; ++i)
            program.step(1);
    }
    unsigned modeOf(const char* name) const
    {
        struct stat st {};
        return ::stat(QFile::encodeName(install.home.file(QString::fromLatin1(name))).constData(), &st) == 0
                   ? st.st_mode & 07777
                   : 0u;
    }
};

// The signal comes now; the event loop takes it, and runs what it asked for.
void signalNow(int signal)
{
    ASSERT_EQ(::raise(signal), 0);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

editor::CSForm& parameterWindow(QDialog& dialog)
{
    auto* window = dynamic_cast<editor::CSForm*>(&dialog);
    EXPECT_NE(window, nullptr) << "the parameter window is open";
    return *window;
}

struct Row {
    const char* name;
    int signal;
    // The operator's action that shows the dialog; it returns once the dialog is gone.
    std::function<void(Kavrel&)> open;
    // In the dialog: what the operator did before the signal, the signal, and what the
    // program does meanwhile.
    std::function<void(Kavrel&, QDialog&, int signal)> inside;
    QStringList told;  // the texts of the message boxes closed
    // After the program has ended: nothing chosen in the dialog was carried out.
    std::function<void(Kavrel&)> nothingCarriedOut;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

void justTheSignal(Kavrel&, QDialog&, int signal) { signalNow(signal); }

// What the operator picks on unit 1's menu bar: the dialog shows at once.
std::function<void(Kavrel&)> unitTool(const char* band, const char* tool)
{
    return [band, tool](Kavrel& k) {
        ASSERT_TRUE(k.program.form.panel(0).Show_Bar->click(QString::fromLatin1(band), QString::fromLatin1(tool)));
        // The dialog asked nothing of the unit: only the exit is queued.
        EXPECT_EQ(k.loop().Pending_Command[0].Comm_Code, console::Comm_Exit);
    };
}

// "参数设置": the poll loop's next tick shows the parameter window.
void parameterTool(Kavrel& k)
{
    ASSERT_TRUE(k.program.form.Main_Bar().click(QStringLiteral("ToolBar"), QStringLiteral("Set_Parameter")));
    k.program.step(20);
}

const Row kRows[] = {
    {"AQuestionBox", SIGTERM, unitTool("MainMenu", "Menu_SaveData"), justTheSignal,
     {QStringLiteral("确定要保存第1台采集器的数据吗？")},
     [](Kavrel& k) { EXPECT_TRUE(QDir(k.install.home.file(QStringLiteral("DataBak"))).isEmpty()); }},
    {"AFileDialog", SIGHUP, unitTool("SubMenu_Show_Information", "SubMenu_SendData"), justTheSignal, {},
     [](Kavrel& k) { EXPECT_EQ(k.set.unit(0).state(), 3); }},
    {"TheChannelInputBox", SIGINT, unitTool("SubMenu_Progress_Control", "SubMenu_CollectionOnce"), justTheSignal,
     {}, [](Kavrel& k) { EXPECT_EQ(k.set.unit(0).state(), 3); }},
    // Edited and not saved: the window closes without asking and saves nothing.
    {"TheParameterWindowWithEdits", SIGTERM, parameterTool,
     [](Kavrel&, QDialog& dialog, int signal) {
         editor::CSForm& window = parameterWindow(dialog);
         window.frame().operatorEdited();
         ASSERT_FALSE(window.frame().CS_Saved());
         signalNow(signal);
     },
     {}, {}},
    // A download under way ends first; then the window closes.
    {"TheParameterWindowSending", SIGHUP, parameterTool,
     [](Kavrel& k, QDialog& dialog, int signal) {
         editor::CSForm& window = parameterWindow(dialog);
         ASSERT_TRUE(window.ActiveBar21().click(editor::csbar::ToolBar, editor::csbar::SendCS));
         ASSERT_TRUE(window.download().Download_Running());
         signalNow(signal);
         EXPECT_TRUE(window.isVisible()) << "not while it sends";
         for (int i = 0; i < 60000 && window.download().Download_Running(); ++i)
             k.program.step(1);
     },
     {QStringLiteral("参数发送完毕")},
     [](Kavrel& k) {
         const std::vector<std::uint8_t> sent = testsupport::readBytes(k.install.home.file(QStringLiteral("ini/SendCS1.dat")));
         ASSERT_EQ(sent.size(), console::kParamImageBytes);
         EXPECT_EQ(k.set.unit(0).parameterBlock(), platform::Bytes(sent.begin(), sent.end() - 1)) << "sent whole";
     }},
};

class EndWithADialogOpen : public ::testing::TestWithParam<Row> {};

TEST_P(EndWithADialogOpen, ItClosesAsEscClosesItNothingInItIsCarriedOutAndKavrelEndsInOrder)
{
    const Row& row = GetParam();
    Kavrel k;
    ASSERT_NO_FATAL_FAILURE(k.start());
    const auto databases = [&k] {
        auto files = testsupport::snapshotOf(k.install.home.file(QStringLiteral("ini")));
        files.erase(k.install.home.file(QStringLiteral("ini/SendCS1.dat")).toStdString());
        return files;
    };
    const auto before = databases();

    k.dialogs.onNext([&](QDialog& dialog) { row.inside(k, dialog, row.signal); });
    ASSERT_NO_FATAL_FAILURE(row.open(k));
    ASSERT_TRUE(k.dialogs.ran()) << "the dialog showed";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "it is closed";

    k.runToEnd();
    EXPECT_EQ(k.ended, 1);
    EXPECT_EQ(k.closedBoxes.join(QLatin1Char('|')).toStdString(), row.told.join(QLatin1Char('|')).toStdString());
    for (const char* name : {"pz1.sys", "pz2.sys"})
        EXPECT_EQ(k.modeOf(name), 0444u) << name << " written back";
    EXPECT_FALSE(k.loop().holdsPort());
    if (row.nothingCarriedOut) {
        row.nothingCarriedOut(k);
    } else {
        EXPECT_EQ(databases(), before) << "no parameter saved";
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, EndWithADialogOpen, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A device notice while the exit waits queues its refresh over it, as it would over a
// close of the window; the end the system asked for is queued again and taken, and the
// notice's box closes without waiting for the operator.
TEST(EndAsked, ANoticeThatOverwritesTheExitDoesNotKeepKavrelRunning)
{
    Kavrel k;
    ASSERT_NO_FATAL_FAILURE(k.start());
    ASSERT_NO_FATAL_FAILURE(signalNow(SIGTERM));
    ASSERT_EQ(k.loop().Pending_Command[0].Comm_Code, console::Comm_Exit);
    // The notice comes before the loop's next tick.
    k.loop().TimerRun().suspend();
    k.set.pull(1);
    k.program.step(1);
    ASSERT_EQ(k.loop().Pending_Command[0].Comm_Code, console::Comm_Refresh_Communication) << "the exit was overwritten";
    k.loop().TimerRun().resume();

    k.runToEnd();
    EXPECT_EQ(k.ended, 1);
    EXPECT_EQ(k.closedBoxes, QStringList{QStringLiteral("第1台采控器联机卡已拔出！")});
    EXPECT_EQ(k.modeOf("pz1.sys"), 0444u);
}

// A box shown after the end was asked closes as soon as it shows, and what it said is
// handed on: a record that cannot be written back is not lost with its box.
TEST(EndAsked, ABoxShownAfterwardsClosesAtOnceAndWhatItSaidIsHandedOn)
{
    Kavrel k;
    ASSERT_NO_FATAL_FAILURE(k.start());
    const platform::WriteFaultScope full(platform::WriteFault::DiskFull, QStringLiteral("pz1.sys"));
    ASSERT_NO_FATAL_FAILURE(signalNow(SIGINT));
    k.runToEnd();
    EXPECT_EQ(k.ended, 1);
    ASSERT_EQ(k.closedBoxes.size(), 1);
    EXPECT_TRUE(k.closedBoxes[0].startsWith(QStringLiteral("采集器配置文件没有保存："))) << k.closedBoxes[0].toStdString();
    EXPECT_TRUE(k.closedBoxes[0].contains(QStringLiteral("No space left on device"))) << k.closedBoxes[0].toStdString();
    EXPECT_EQ(k.modeOf("pz2.sys"), 0444u);
}

} // namespace

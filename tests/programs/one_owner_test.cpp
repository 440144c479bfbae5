// Each piece of state has one running owner at a time. The bench's units are run by one
// bench at a time, Kavrel's own (settings.ini [Link] Chip=bench) or one kavrel-bench, and
// no file that a running Kavrel or Rondix holds is made or replaced underneath it: what
// comes second refuses at once, changes nothing and names what runs; handed over in turn,
// each goes on from the state the other left. The built programs run as the unprivileged
// user, Kavrel and Rondix on a virtual X server; the first program is held (SIGSTOP)
// while the second runs, so that a file that changed was changed by the second.
#include "params/installsetup.h"
#include "tests/params/pathkinds.h"
#include "tests/params/setuprun.h"
#include "tests/programs/builtprograms.h"
#include "tests/support/killedpasswordchange.h"
#include "tests/support/programrun.h"
#include "tests/support/realinput.h"
#include "tests/support/testsupport.h"
#include "tests/support/unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace builtprograms;

// Where the operator meets a program's boxes: a window manager that gives a new box the keys.
const virtualx::Options kDesktop{{1024, 768}, QStringLiteral("openbox")};

// Rewrites settings.ini of `folder` in place (its inode, owner and mode kept) as `edit`
// changes its text.
void editSettings(const QString& folder, const std::function<void(QByteArray&)>& edit)
{
    QFile file(QDir(folder).filePath(QStringLiteral("settings.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    edit(text);
    ASSERT_TRUE(file.resize(0) && file.seek(0));
    ASSERT_EQ(file.write(text), text.size());
}

// --- The table: what runs, what starts second ---

enum class Second { Kavrel, Bench, Setup };

// What is changed in the folder while the first program runs, before the second starts.
enum class Meanwhile {
    Nothing,
    NoPz1,        // pz1.sys removed: a plain kavrel-setup would make it
    OtherSocket,  // settings.ini names another bench socket: a second kavrel-bench serves elsewhere
};

struct Row {
    const char* name;
    Built first;
    Second second;
    int exitCode;
    const char* options = "";                 // kavrel-setup's, split at spaces
    const char* input = "";                   // kavrel-setup's standard input
    Meanwhile meanwhile = Meanwhile::Nothing;
    const char* changed = nullptr;            // the one file the second may change
    // The first, a kavrel-bench, started as `nohup kavrel-bench &` from a terminal leaves it:
    // its standard input cannot be read, it takes no commands.
    bool firstTakesNoCommands = false;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// kavrel-setup while Kavrel or Rondix runs: only a code option changes a file, and only
// settings.ini; what would make, replace or re-key any other file is refused.
#define SETUP_ROWS(first, label)                                                                              \
    Row{label "_Force", first, Second::Setup, 1, "--force"},                                                  \
        Row{label "_ForceOtherUnitNumbers", first, Second::Setup, 1, "--force --unit-numbers 7,8"},            \
        Row{label "_PlainMakingPz1", first, Second::Setup, 1, "", "", Meanwhile::NoPz1},                      \
        Row{label "_ServiceCode", first, Second::Setup, 0, "--service-code", "ABCDE\n", Meanwhile::Nothing,  \
            "settings.ini"},                                                                                  \
        Row{label "_PlainMakingNothing", first, Second::Setup, 0},                                            \
        Row{label "_DatabasePassword", first, Second::Setup, 1, "--database-password", "harbourmole1618\n"}

const Row kRows[] = {
    {"KavrelThenKavrel", Built::Kavrel, Second::Kavrel, 0},
    {"KavrelThenBench", Built::Kavrel, Second::Bench, 1},
    {"BenchThenKavrel", Built::Bench, Second::Kavrel, 1},
    {"BenchThenBenchOnAnotherSocket", Built::Bench, Second::Bench, 1, "", "", Meanwhile::OtherSocket},
    {"BenchWithoutCommandsThenKavrel", Built::Bench, Second::Kavrel, 1, "", "", Meanwhile::Nothing, nullptr, true},
    {"BenchWithoutCommandsThenBench", Built::Bench, Second::Bench, 1, "", "", Meanwhile::OtherSocket, nullptr, true},
    SETUP_ROWS(Built::Kavrel, "Kavrel"),
    SETUP_ROWS(Built::Rondix, "Rondix"),
};

// The boxes a program shows as the operator meets them, until it ends: each answered with
// Return once the server gives it the keys, or, with `signal`, the first closed by that
// signal sent to the program. `whileFirstShown` runs while the first box is on the screen.
struct Boxes {
    std::optional<int> exitCode;
    QStringList titles;  // of each box, in turn
};

Boxes answerEachBox(Program& program, Stage& stage, int signal = 0, const std::function<void()>& whileFirstShown = {})
{
    Boxes boxes;
    realinput::RealInput input(stage.server.display);
    std::set<xcb_window_t> met;
    for (xcb_window_t box = XCB_WINDOW_NONE; boxes.titles.size() < 5;) {
        const bool shown = program.waitUntil(
            [&] {
                for (const xcb_window_t w : program.windows(*stage.x))
                    if (!met.count(w))
                        return (box = w) != XCB_WINDOW_NONE;
                return false;
            },
            kStartCeilingMs);
        if (!shown)
            break;  // ended
        met.insert(box);
        boxes.titles << stage.x->text(box, "_NET_WM_NAME");
        if (boxes.titles.size() == 1 && whileFirstShown)
            whileFirstShown();
        if (signal != 0 && boxes.titles.size() == 1) {
            EXPECT_EQ(::kill(pid_t(program.pid()), signal), 0);
            continue;
        }
        EXPECT_TRUE(program.waitUntil([&] { return stage.x->keysGoTo() == box; }, 30000)) << "the box has the keys";
        EXPECT_TRUE(input.type(realinput::key::Return));
    }
    boxes.exitCode = program.waitForExit(kStartCeilingMs);
    return boxes;
}

struct SecondRun {
    std::optional<int> exitCode;
    QString said;       // what it wrote
    QString saidFirst;  // the line it begins its message with ("kavrel-bench: "); empty: any
};

SecondRun runSecond(const Row& row, const QString& folder, Stage& stage)
{
    SecondRun run;
    switch (row.second) {
    case Second::Setup: {
        const QString options = QString::fromUtf8(row.options);
        const setuprun::SetupRun setup =
            setuprun::runSetup(folder, options.split(QLatin1Char(' '), Qt::SkipEmptyParts), row.input, true);
        run.exitCode = setup.exitCode;
        run.said = setup.output;
        return run;
    }
    case Second::Bench: {
        const auto bench = stage.start(Built::Bench, folder);
        // One that serves is told to quit, as the operator would.
        if (bench->waitForOutput(kBenchGreeting, kStartCeilingMs))
            bench->write("quit\n");
        run.exitCode = bench->waitForExit(kStartCeilingMs);
        run.said = bench->errors();
        run.saidFirst = QStringLiteral("kavrel-bench: ");
        return run;
    }
    case Second::Kavrel: {
        const auto kavrel = stage.start(Built::Kavrel, folder);
        const Boxes boxes = answerEachBox(*kavrel, stage);
        EXPECT_EQ(boxes.titles, QStringList{row.exitCode == 0 ? QStringLiteral("提示") : QStringLiteral("Kavrel")})
            << "one box";
        run.exitCode = boxes.exitCode;
        run.said = kavrel->errors();
        run.saidFirst = QStringLiteral("kavrel: ");
        return run;
    }
    }
    return run;
}

// A line of `text` that begins with `start` and names `what`.
bool aLineNames(const QString& text, const QString& start, const QString& what)
{
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(start) && line.contains(what))
            return true;
    return false;
}

class OneOwner : public ::testing::TestWithParam<Row> {};

TEST_P(OneOwner, WhatStartsSecondRefusesAtOnceOrChangesOnlyWhatItMay)
{
    const Row& row = GetParam();
    Stage stage;
    STAGE_WITH_OR_STOP(stage, kDesktop);
    testsupport::TempHome home;
    const QString folder = installationIn(home);
    ASSERT_FALSE(folder.isEmpty()) << "the installation to start from could not be made";

    std::function<void()> inChild;
    if (row.firstTakesNoCommands)
        inChild = [] {
            const int unreadable = ::open("/dev/null", O_WRONLY);
            ::dup2(unreadable, STDIN_FILENO);
        };
    const auto first = stage.start(row.first, folder, inChild);
    ASSERT_TRUE(untilRunning(*first, row.first, folder, stage)) << first->errors().toStdString();
    ASSERT_TRUE(first->hold());
    switch (row.meanwhile) {
    case Meanwhile::Nothing: break;
    case Meanwhile::NoPz1: ASSERT_TRUE(QFile::remove(QDir(folder).filePath(QStringLiteral("pz1.sys")))); break;
    case Meanwhile::OtherSocket:
        ASSERT_NO_FATAL_FAILURE(editSettings(folder, [](QByteArray& text) {
            const qsizetype link = text.indexOf("[Link]\n");
            text = link < 0 ? text + "\n[Link]\nBenchSocket=run/other.sock\n"
                            : text.insert(link + 7, "BenchSocket=run/other.sock\n");
        }));
        break;
    }
    auto before = testsupport::snapshotOf(folder);

    const SecondRun second = runSecond(row, folder, stage);
    EXPECT_EQ(second.exitCode, row.exitCode) << second.said.toStdString();
    auto after = testsupport::snapshotOf(folder);
    if (row.changed) {
        const std::string changed = QDir(folder).filePath(QLatin1String(row.changed)).toStdString();
        EXPECT_TRUE(after.count(changed) && after[changed] != before[changed]) << row.changed << " was written";
        before.erase(changed);
        after.erase(changed);
    }
    EXPECT_TRUE(pathkinds::sameTree(before, after));
    if (row.exitCode != 0) {
        const QString holder = QStringLiteral("%1（进程%2）").arg(QLatin1String(nameOf(row.first))).arg(first->pid());
        EXPECT_TRUE(aLineNames(second.said, second.saidFirst, holder)) << "names " << holder.toStdString() << ": "
                                                                       << second.said.toStdString();
        if (row.second != Second::Setup) {
            EXPECT_TRUE(second.said.contains(QStringLiteral("Chip=socket"))) << "the way out: " << second.said.toStdString();
        }
        // A kavrel-bench that takes no commands is ended with a signal: the way out names
        // its process, at the end of the line.
        if (row.first == Built::Bench) {
            const QString kill = QStringLiteral("kill %1").arg(first->pid());
            const QRegularExpression named(QStringLiteral("^%1.*%2\\b").arg(QRegularExpression::escape(second.saidFirst), kill),
                                           QRegularExpression::MultilineOption);
            EXPECT_TRUE(named.match(second.said).hasMatch()) << "the way out " << kill.toStdString() << ": "
                                                             << second.said.toStdString();
        }
    }

    // The first goes on and ends as ever: with the signal the way out names when it takes
    // no commands.
    ASSERT_TRUE(first->letGo());
    if (row.firstTakesNoCommands) {
        ASSERT_EQ(::kill(pid_t(first->pid()), SIGTERM), 0);
        EXPECT_EQ(first->waitForExit(kStartCeilingMs), 0) << first->errors().toStdString();
    } else {
        EXPECT_EQ(end(*first, row.first, stage), 0) << first->errors().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, OneOwner, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// --- Handing over ---

// Unit 1 as kavrel-bench's `units` last told it.
UnitTold lastToldOfUnitOne(const QString& output)
{
    return lastToldUnits(output)[1];
}

// kavrel-bench and Kavrel's own bench in turn on one folder: each goes on from the state
// and the clock of unit 1 that the other left, and the clock runs while Kavrel does.
TEST(Handover, EachBenchGoesOnFromTheUnitsTheOtherLeft)
{
    Stage stage;
    STAGE_OR_STOP(stage);
    testsupport::TempHome home;
    const QString folder = installationIn(home);
    ASSERT_FALSE(folder.isEmpty()) << "the installation to start from could not be made";

    UnitTold left;
    {
        const auto bench = stage.start(Built::Bench, folder);
        ASSERT_TRUE(untilRunning(*bench, Built::Bench, folder, stage)) << bench->errors().toStdString();
        ASSERT_NO_FATAL_FAILURE(commandUnitOne(folder, {2}));
        ASSERT_EQ(end(*bench, Built::Bench, stage, "units\n"), 0) << bench->errors().toStdString();
        left = lastToldOfUnitOne(bench->output());
        ASSERT_EQ(left.state, 2) << bench->output().toStdString();
    }
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("Kavrel's run " + std::to_string(round));
        {
            const auto kavrel = stage.start(Built::Kavrel, folder);
            ASSERT_TRUE(untilRunning(*kavrel, Built::Kavrel, folder, stage)) << kavrel->errors().toStdString();
            // Its bench runs the units a few seconds: 60 unit seconds a second.
            QElapsedTimer running;
            running.start();
            kavrel->waitUntil([&] { return running.hasExpired(3000); }, 60000);
            EXPECT_EQ(end(*kavrel, Built::Kavrel, stage), 0) << kavrel->errors().toStdString();
        }
        // Asked at once, before its clock has run a tick of its own.
        const auto bench = stage.start(Built::Bench, folder);
        bench->write("units\n");
        ASSERT_TRUE(bench->waitForOutput(QStringLiteral("unit 1:"), kStartCeilingMs)) << bench->errors().toStdString();
        const UnitTold found = lastToldOfUnitOne(bench->output());
        EXPECT_EQ(found.state, 2);
        EXPECT_GE(found.clockSeconds, left.clockSeconds + 90) << "Kavrel's bench ran unit 1 on from " << left.clockSeconds;
        ASSERT_EQ(end(*bench, Built::Bench, stage, "units\n"), 0) << bench->errors().toStdString();
        left = lastToldOfUnitOne(bench->output());
    }
}

// --- A folder without an installation ---

// One box names the way to an installation outside the build tree; the start ends with
// status 1 whether the box is answered or a signal closes it, its text written once, and
// the folder is left empty as it was, also while the box shows (no kavrel.lock, no write
// check).
TEST(KavrelOnAnEmptyFolder, ItSaysWhyInOneBoxAndEndsLeavingTheFolderAsItWas)
{
    for (const auto& [windowManager, signal] : {std::pair{"openbox", 0}, std::pair{"openbox", SIGTERM},
                                                std::pair{"icewm", 0}, std::pair{"icewm", SIGTERM}}) {
        SCOPED_TRACE(std::string(windowManager) + (signal == 0 ? ", answered" : ", closed by SIGTERM"));
        Stage stage;
        STAGE_WITH_OR_STOP(stage, (virtualx::Options{kDesktop.screen, QLatin1String(windowManager)}));
        testsupport::TempHome home;
        const QString folder = home.file(QStringLiteral("empty"));
        ASSERT_TRUE(QDir().mkpath(folder) && unprivileged::giveAway(home.path()));
        const auto before = testsupport::snapshotOf(home.path());

        const auto kavrel = stage.start(Built::Kavrel, folder);
        const Boxes boxes = answerEachBox(*kavrel, stage, signal, [&] {
            EXPECT_TRUE(pathkinds::sameTree(before, testsupport::snapshotOf(home.path())));
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                      QStringList());
        });
        EXPECT_EQ(boxes.exitCode, 1) << kavrel->errors().toStdString();
        EXPECT_EQ(boxes.titles.size(), 1) << boxes.titles.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(pathkinds::sameTree(before, testsupport::snapshotOf(home.path())));
        const QString said = kavrel->errors();
        const QString settingsIni = QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("settings.ini")));
        EXPECT_EQ(said.count(settingsIni), 1) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("bench.ini"))) << said.toStdString();
        // The way out: an installation outside the build tree.
        EXPECT_EQ(said.count(QStringLiteral("kavrel-setup --home <文件夹>")), 1) << said.toStdString();
    }
}

// --- A password change killed midway, put right as Kavrel or Rondix starts ---

QStringList keptOldFiles(const QString& folder)
{
    QStringList kept;
    for (QDirIterator it(folder, {QStringLiteral("*.old")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        kept << it.next();
    return kept;
}

// The installation is judged as a whole, whatever settings.ini holds: with its password,
// else the default one. Where that password opens every database with the kept files put
// back, they go back and the program runs. Where no password decides, or another program
// holds the folder so that the change cannot be judged alone, the program shows one box
// with the way out and ends with status 1, however the box is closed, having changed
// nothing: the databases, the kept files, the keyed copies and the prepared settings.ini,
// settings.ini, the unit records and the bench's state all stay as they were, and no lock
// is left.
TEST(KavrelAndRondixStart, AKilledPasswordChangeIsJudgedForTheWholeInstallation)
{
    Stage stage;
    STAGE_WITH_OR_STOP(stage, kDesktop);
    const QString kDefault = params::defaultDatabasePassword();
    const QString kCustom = QStringLiteral("seawallbeacon2718");
    const QString kOther = QStringLiteral("harbourmole1618");
    enum class Box { None, Answered, Sigterm };
    const struct {
        const char* name;
        Built program;
        QString keyedWith;        // the databases' password before the change
        QString changedTo;        // the change's new password
        std::optional<QString> settingsHolds;  // settings.ini's password after the kill; empty: its line removed
        bool held;                // another program holds the folder as the program starts
        Box box;                  // None: put right, the program runs
    } rows[] = {
        {"Rondix, no password, from the default", Built::Rondix, kDefault, kOther, QString(), false, Box::None},
        {"Rondix, no password, to the default", Built::Rondix, kCustom, kDefault, QString(), false, Box::Answered},
        {"Rondix, settings.ini holding the new password", Built::Rondix, kCustom, kOther, kOther, false, Box::Answered},
        {"Rondix, the folder held", Built::Rondix, kDefault, kOther, std::nullopt, true, Box::Answered},
        {"Kavrel, no password, to the default", Built::Kavrel, kCustom, kDefault, QString(), false, Box::Answered},
        {"Kavrel, settings.ini holding the new password", Built::Kavrel, kCustom, kOther, kOther, false, Box::Answered},
        {"Kavrel, settings.ini holding the new password, SIGTERM", Built::Kavrel, kCustom, kOther, kOther, false,
         Box::Sigterm},
        {"Kavrel, the folder held", Built::Kavrel, kDefault, kOther, std::nullopt, true, Box::Answered},
        {"Kavrel, no password, from the default", Built::Kavrel, kDefault, kOther, QString(), false, Box::None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempHome home;
        ASSERT_TRUE(unprivileged::giveAway(home.path()));
        const QString folder = setuprun::makeKeyedInstallation(home.file(QStringLiteral("box")), row.keyedWith);
        ASSERT_FALSE(folder.isEmpty()) << "the installation to start from could not be made";
        // The units' state of a bench run, which a start that cannot go on leaves as it is.
        ASSERT_FALSE(pathkinds::copyOf(QDir(pristine()).filePath(QStringLiteral("bench")),
                                       QDir(folder).filePath(QStringLiteral("bench")))
                         .isEmpty());
        // Killed where it swaps the fourth database: three swapped, each old file kept.
        const QString fourth = params::installationDatabases(folder).at(3).path;
        ASSERT_NO_FATAL_FAILURE(testsupport::killPasswordChangeAt(folder, row.changedTo, params::RekeyStep::Swap, fourth));
        ASSERT_EQ(keptOldFiles(folder).size(), 4);
        ASSERT_EQ(testsupport::passwordChangeLeftovers(folder).size(), 7) << "six keyed copies, the new settings.ini";
        if (row.settingsHolds) {
            ASSERT_NO_FATAL_FAILURE(editSettings(folder, [&](QByteArray& text) {
                const qsizetype start = text.indexOf("Password=");
                ASSERT_GE(start, 0);
                text.replace(start, text.indexOf('\n', start) + 1 - start,
                             row.settingsHolds->isEmpty() ? QByteArray() : "Password=" + row.settingsHolds->toUtf8() + '\n');
            }));
        }
        ASSERT_TRUE(unprivileged::giveAway(home.path()));  // as if the user's own run had been killed
        QString why;
        const auto holder =
            row.held ? platform::FolderLock::take(folder, platform::FolderLock::Kind::Shared, why) : nullptr;
        ASSERT_EQ(holder != nullptr, row.held) << why.toStdString();
        const auto before = testsupport::snapshotOf(folder);

        const auto program = stage.start(row.program, folder);
        if (row.box == Box::None) {
            EXPECT_EQ(program->closeUntilEnded(*stage.x, kStartCeilingMs), 0) << program->errors().toStdString();
            EXPECT_TRUE(setuprun::everyDatabaseOpensWith(folder, kDefault));
            const QStringList kept = keptOldFiles(folder);
            EXPECT_TRUE(kept.isEmpty()) << kept.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(testsupport::passwordChangeLeftovers(folder), QStringList());
            continue;
        }
        const Boxes boxes = answerEachBox(*program, stage, row.box == Box::Sigterm ? SIGTERM : 0);
        EXPECT_EQ(boxes.exitCode, 1) << program->errors().toStdString();
        EXPECT_EQ(boxes.titles.size(), 1) << boxes.titles.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(pathkinds::sameTree(before, testsupport::snapshotOf(folder)));
        EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("kavrel.lock"))));
        if (row.program != Built::Kavrel)
            continue;
        // Kavrel writes the box's text to standard error, once.
        const QString said = program->errors();
        EXPECT_EQ(said.count(QDir::toNativeSeparators(fourth) + QStringLiteral("和另存的旧文件")), 1) << said.toStdString();
        if (row.held) {
            const QString self = QStringLiteral("（进程%1）").arg(QCoreApplication::applicationPid());
            EXPECT_TRUE(said.contains(QStringLiteral("请等")) && said.contains(self)) << said.toStdString();
        }
    }
}

} // namespace

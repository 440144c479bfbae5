// kavrel: the acquisition console. The chip library is chosen by settings.ini:
// [Link] Chip = bench (the simulated units of the program folder, in this process),
// socket (a bench program on the bench socket) or ch341 (the real interface chip).
#include "bench/benchset.h"
#include "console/kavrelparts.h"
#include "console/mainform.h"
#include "console/systemend.h"
#include "platform/benchsocketchiplibrary.h"
#include "platform/ch341chiplibrary.h"
#include "platform/folderlock.h"
#include "platform/desktopinput.h"
#include "platform/dialogrim.h"
#include "platform/display.h"
#include "platform/exithook.h"
#include "platform/installation.h"
#include "platform/prompter.h"
#include "platform/qttranslation.h"
#include "platform/simulatedchiplibrary.h"
#include "platform/ticksource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QLockFile>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (const QString why = platform::missingDisplay(); !why.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", "kavrel", qPrintable(why));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavrel"));
    const auto qtTranslation = platform::installQtTranslation("kavrel");
    platform::outlineDialogsWithoutFrame(app);
    platform::installDesktopInput(app);
    for (const char* windowsFont : {"宋体", "MS Sans Serif"})
        QFont::insertSubstitution(QString::fromUtf8(windowsFont), QStringLiteral("Noto Sans CJK SC"));

    platform::QtPrompter prompter;
    const QString title = QStringLiteral("Kavrel");
    // The text of a refused start, written to standard error as its box shows.
    QString refusalTold;
    // SIGTERM, SIGHUP and SIGINT ask for the orderly exit; what a box closed by it said
    // goes to standard error (a refusal's text is there already).
    console::SystemEnd systemEnd([&refusalTold](const QString& boxTitle, const QString& text) {
        if (text != refusalTold)
            std::fprintf(stderr, "kavrel: %s: %s\n", qPrintable(boxTitle), qPrintable(text));
    });

    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<platform::ChipLibrary> chips;
    std::unique_ptr<bench::BenchSet> benchSet;  // destroyed before the chips it is plugged into
    console::MainForm* window = nullptr;
    // Qt ends the process itself (exit(1)) when the X server goes away: what the exit leaves
    // is still written. No transaction can be finished then, so the chip library's thread
    // (the link's, and the in-process bench's) is stopped first; nothing shown, no widget touched.
    const platform::ExitHook lastWords([&] {
        if (chips)
            chips->stop();
        QStringList failed;
        if (window)
            failed = window->endWithoutWindow();
        else
            lock.reset();
        if (QString error; benchSet && !benchSet->saveState(&error))
            failed << QStringLiteral("模拟试验台的状态没有保存：\n") + error;
        for (const QString& text : failed)
            std::fprintf(stderr, "kavrel: %s\n", qPrintable(text));
    });

    // A start that is refused makes no file of its own in the folder and reads no unit's
    // state: the bench (and a folder bench/ it made) and the folder's lock are let go before
    // its one box shows. The text goes to standard error too, once, for whoever started
    // the program from a terminal; it ends with 1 however the box is closed.
    const auto refuse = [&](const QString& text, const QString& boxTitle = QStringLiteral("Kavrel")) {
        benchSet.reset();
        lock.reset();
        refusalTold = text;
        std::fprintf(stderr, "kavrel: %s\n", qPrintable(text));
        prompter.critical(boxTitle, text);
        return 1;
    };

    // A second instance ends before it touches any file of the folder (the in-process
    // bench keeps its units' state there); so does a start without an installation, with
    // a killed password change still unjudged, or on a folder that cannot take files.
    console::FolderStart start = console::startInProgramFolder(prompter);
    if (start.anotherKavrel) {
        console::tellAlreadyRunning(prompter);
        return 0;
    }
    if (!start.lock)
        return refuse(start.refusal, QStringLiteral("提示"));
    lock = std::move(start.lock);
    console::checkSettingsAtStart(prompter);

    const platform::Settings settings = platform::readSettings();
    if (!settings.chipProblem.isEmpty())
        return refuse(settings.chipProblem);

    // The in-process bench takes the units first (one bench at a time runs them) and reads
    // its description before folder.lock is made, so that neither a bench already running
    // them nor a folder without an installation gets a file from this start.
    bench::BenchDescription description;
    if (settings.chip == platform::ChipKind::Bench) {
        auto simulated = std::make_unique<platform::SimulatedChipLibrary>();
        benchSet = std::make_unique<bench::BenchSet>(*simulated);
        chips = std::move(simulated);
        QString error;
        if (!benchSet->lock(&error))
            return refuse(error);
        if (!bench::readBenchDescription(platform::programPath(QStringLiteral("bench.ini")), &description, &error))
            return refuse(QStringLiteral("模拟试验台无法启动：%1").arg(error));
    }

    // Held while Kavrel runs: kavrel-setup changes no database password and replaces no
    // file of the installation meanwhile.
    QString sharedProblem;
    const auto folderLock =
        platform::FolderLock::take(platform::programFolder(), platform::FolderLock::Kind::Shared, sharedProblem);
    if (!folderLock)
        return refuse(sharedProblem);

    platform::QtTickerFactory tickers;
    std::unique_ptr<platform::Ticker> benchClock;
    QElapsedTimer benchElapsed;
    switch (settings.chip) {
    case platform::ChipKind::Bench: {
        QString error;
        if (!benchSet->open(description, &error))
            return refuse(QStringLiteral("模拟试验台无法启动：%1").arg(error));
        for (const QString& problem : benchSet->problems())
            prompter.exclamation(title, problem);
        benchClock = tickers.create(100);
        benchElapsed.start();
        benchClock->setHandler([&] { benchSet->elapse(benchElapsed.restart()); });
        benchClock->start();
        break;
    }
    case platform::ChipKind::Socket:
        chips = std::make_unique<platform::BenchSocketChipLibrary>(settings.benchSocket.toStdString());
        break;
    case platform::ChipKind::Ch341:
        chips = std::make_unique<platform::Ch341ChipLibrary>();
        break;
    }

    int result = 0;
    // An end asked for during the start's boxes: the window is not shown.
    if (!systemEnd.asked()) {
        console::KavrelParts parts(prompter);
        console::MainForm form(*chips, tickers, prompter, parts);
        parts.attach(form);
        struct Detach {
            console::KavrelParts& parts;
            ~Detach() { parts.detach(); }
        } detach{parts};
        struct Running {
            console::SystemEnd& end;
            console::MainForm*& window;
            ~Running()
            {
                end.setWindow(nullptr);
                window = nullptr;
            }
        } running{systemEnd, window};
        prompter.setParent(&form);
        if (!form.load(std::move(lock)))
            return 0;
        window = &form;
        systemEnd.setWindow(&form);
        form.show();
        result = QApplication::exec();
        prompter.setParent(nullptr);
    }
    // The bench keeps its units until this last save is done (and again as it goes), also
    // while kavrel.lock is already free: another bench waits for it.
    if (benchClock) {
        benchClock->stop();
        QString error;
        if (!benchSet->saveState(&error))
            prompter.critical(title, QStringLiteral("模拟试验台的状态没有保存：\n") + error);
    }
    return result;
}

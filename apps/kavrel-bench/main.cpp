// kavrel-bench: the simulated bench as its own program. Serves the units described in
// bench.ini of the program folder over the bench socket, runs their clocks at real time
// times the acceleration and keeps their state, so that a test goes on while Kavrel is
// closed. Commands on standard input pull and plug chips and switch the wire's faults.
#include "bench/benchset.h"
#include "bench/socketserver.h"
#include "platform/exitsignals.h"
#include "platform/installation.h"
#include "platform/regularfile.h"
#include "platform/simulatedchiplibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

const char* const kHelp =
    "commands: units | pull N | plug N | fault N none|noreply|marker3|wrongsum|garbage|late|extrainterrupt [COUNT|always]\n"
    "          | release N | advance MINUTES | save | quit   (N = unit number from 1)\n";

QString runCommand(bench::BenchSet& set, const QString& line, bool* quit)
{
    const QStringList w = line.simplified().split(' ', Qt::SkipEmptyParts);
    if (w.isEmpty())
        return {};
    const QString verb = w.at(0).toLower();
    if (verb == "quit") {
        *quit = true;
        return QStringLiteral("bye");
    }
    if (verb == "units") {
        QString out;
        for (int i = 0; i < set.unitCount(); ++i)
            out += QStringLiteral("unit %1: serial %2, chip %3, state %4, clock %5 s\n")
                       .arg(i + 1).arg(set.unit(i).identity().serial).arg(set.chipOf(i))
                       .arg(set.unit(i).state()).arg(set.unit(i).clockMs() / 1000);
        return out.trimmed();
    }
    if (verb == "save") {
        QString error;
        return set.saveState(&error) ? QStringLiteral("saved") : QStringLiteral("not saved: ") + error;
    }
    if (verb == "advance" && w.size() == 2) {
        bool ok = false;
        const double minutes = w.at(1).toDouble(&ok);
        if (!ok || minutes < 0 || minutes > 60 * 24 * 365)
            return QStringLiteral("advance: minutes from 0 to 525600");
        set.advance(static_cast<std::int64_t>(minutes * 60000));
        return QStringLiteral("advanced");
    }
    bool ok = false;
    const int n = w.size() >= 2 ? w.at(1).toInt(&ok) : 0;
    if (!ok || n < 1 || n > set.unitCount())
        return QStringLiteral("no such unit; ") + kHelp;
    const int i = n - 1;
    if (verb == "pull") {
        set.pull(i);
        return QStringLiteral("chip of unit %1 pulled").arg(n);
    }
    if (verb == "plug") {
        set.plug(i);
        return QStringLiteral("chip of unit %1 plugged").arg(n);
    }
    if (verb == "release")
        return set.wire(i).releaseLateReply() ? QStringLiteral("late reply released") : QStringLiteral("no late reply held");
    if (verb == "fault" && w.size() >= 3) {
        static const std::map<QString, bench::WireFault> faults{
            {"none", bench::WireFault::None},         {"noreply", bench::WireFault::NoReply},
            {"marker3", bench::WireFault::Marker3},   {"wrongsum", bench::WireFault::WrongReplySum},
            {"garbage", bench::WireFault::GarbageNibble}, {"late", bench::WireFault::LateReply},
            {"extrainterrupt", bench::WireFault::ExtraInterrupt}};
        const auto f = faults.find(w.at(2).toLower());
        if (f == faults.end())
            return QStringLiteral("unknown fault; ") + kHelp;
        int count = 1;
        if (w.size() >= 4) {
            count = w.at(3).toLower() == "always" ? bench::WireEnd::kAlways : w.at(3).toInt(&ok);
            if (count != bench::WireEnd::kAlways && (!ok || count < 1))
                return QStringLiteral("fault: COUNT is a number from 1, or always");
        }
        set.wire(i).injectFault(f->second, count);
        return QStringLiteral("fault set on unit %1").arg(n);
    }
    return kHelp;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // SIGINT, SIGTERM and SIGHUP (its terminal closed) end it as `quit` does, unless they
    // were ignored from its start (nohup, a background job). Taken from here on: one that
    // comes while it starts waits in the pipe and ends it in order once it serves.
    const platform::ExitSignals endSignals([&](int) { app.quit(); });
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == "--home" && i + 1 < args.size()) {
            qputenv("KAVREL_HOME", args.at(++i).toLocal8Bit());
        } else {
            std::fprintf(stderr, "usage: kavrel-bench [--home DIR]\n");
            return 2;
        }
    }

    // The socket's path comes from settings.ini: one that cannot be read is told, not
    // passed over for the default, before a unit's state is made or written.
    const platform::SettingsFile settingsFile = platform::readSettingsFile(platform::settingsPath());
    if (settingsFile.at == platform::SettingsAt::Refused) {
        std::fprintf(stderr, "kavrel-bench: %s\n",
                     qPrintable(platform::unreadableFileText(settingsFile.path, settingsFile.reason)));
        return 1;
    }
    const platform::Settings settings = platform::settingsFrom(settingsFile);

    // The units are taken first: when Kavrel's in-process bench or another kavrel-bench
    // runs them, this one ends before it reads bench.ini or a unit's state. Then the socket
    // is judged, before any state is read: a bench that cannot serve reads and writes none.
    platform::SimulatedChipLibrary chips;
    bench::BenchSet set(chips);
    QString error;
    std::string why;
    const std::string socketPath = settings.benchSocket.toStdString();
    const auto cannotServe = [&] {
        std::fprintf(stderr, "kavrel-bench: cannot serve at %s: %s\n", qPrintable(settings.benchSocket), why.c_str());
        return 1;
    };
    if (!set.lock(&error)) {
        std::fprintf(stderr, "kavrel-bench: %s\n", qPrintable(error));
        return 1;
    }
    if (!bench::SocketServer::canServe(socketPath, &why))
        return cannotServe();
    if (!set.open(&error)) {
        std::fprintf(stderr, "kavrel-bench: %s\n", qPrintable(error));
        return 1;
    }
    for (const QString& problem : set.problems())
        std::fprintf(stderr, "kavrel-bench: %s\n", qPrintable(problem));
    set.saveFailed = [](const QString& why) { std::fprintf(stderr, "kavrel-bench: not saved: %s\n", qPrintable(why)); };
    set.unitMessage = [](const QString& text) { std::fprintf(stderr, "kavrel-bench: %s\n", qPrintable(text)); };

    bench::SocketServer server(chips);
    if (!server.start(socketPath, &why)) {
        // The units never ran: their state files stay as they were read.
        set.closeWithoutSaving();
        return cannotServe();
    }
    std::printf("kavrel-bench: %d unit(s) at %s, %gx real time\n%s", set.unitCount(), qPrintable(settings.benchSocket),
                set.acceleration(), kHelp);
    std::fflush(stdout);

    QElapsedTimer wall;
    wall.start();
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { set.elapse(wall.restart()); });
    clock.start(100);

    // Every whole line that has come is handled at once: a read takes what is waiting,
    // which may be several lines (a buffered reader would keep the later ones unseen
    // until more input came).
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    const auto handleLine = [&](const QByteArray& raw) {
        bool quit = false;
        const QString answer = runCommand(set, QString::fromLocal8Bit(raw), &quit).trimmed();
        if (!answer.isEmpty()) {
            std::printf("%s\n", qPrintable(answer));
            std::fflush(stdout);
        }
        if (quit)
            app.quit();
        return quit;
    };
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;   // the notifier comes again
        if (n < 0) {  // an input that cannot be read (nohup's): serve without commands
            std::fprintf(stderr, "kavrel-bench: standard input cannot be read (%s): no commands are taken\n",
                         std::strerror(errno));
            input.setEnabled(false);
            return;
        }
        if (n == 0) {   // end of input: the last unfinished line, then serve without commands
            input.setEnabled(false);
            if (!pending.isEmpty())
                handleLine(pending);
            pending.clear();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (handleLine(line)) {
                input.setEnabled(false);
                return;
            }
        }
    });

    const int rc = app.exec();
    server.stop();
    if (!set.saveState(&error)) {
        std::fprintf(stderr, "kavrel-bench: %s\n", qPrintable(error));
        return 1;
    }
    return rc;
}

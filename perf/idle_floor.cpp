// The floor of Kavrel's idle cost (perf/kavrel_idle.sh): a minimal Qt program that runs
// the same timer cadence as Kavrel's poll loop, a precise 10 ms timer whose handler does
// nothing, and nothing else.
#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [] {});
    poll.start();
    return QCoreApplication::exec();
}

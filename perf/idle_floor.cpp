// The floor of Kavrel's idle cost (perf/kavrel_idle.sh): a minimal Qt widgets program
// that shows one window and runs the same timer cadence as Kavrel's poll loop, a precise
// 10 ms timer whose handler does nothing, and nothing else.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(800, 600);
    window.show();
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [] {});
    poll.start();
    return QApplication::exec();
}

#pragma once
// The signals by which the system asks a program to end: SIGTERM (a shutdown, the end of
// a session), SIGHUP (its terminal closed) and SIGINT (Ctrl+C). Each is turned into a call
// on the thread of the event loop: the handler only writes the signal's number into a
// pipe, whose reading end a QSocketNotifier watches, so the call can do anything a
// program may do (show nothing, close boxes, queue its exit).
//
// A signal that the program's parent set to be ignored when the program started stays
// ignored (`nohup` ignores SIGHUP, a shell starts a background job with SIGINT ignored).
// One object at a time in a process; its destruction gives each signal back the
// disposition it had before.
#include <QObject>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace platform {

class ExitSignals : public QObject {
public:
    explicit ExitSignals(std::function<void(int signal)> asked,
                         std::initializer_list<int> numbers = {SIGTERM, SIGHUP, SIGINT});
    ~ExitSignals() override;
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

private:
    void take();

    std::function<void(int)> asked_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::pair<int, struct sigaction>> previous_;
};

} // namespace platform

#pragma once
// The built programs run as the operator runs them, as the unprivileged user: Kavrel and
// Rondix on an X server, where a test finds the windows a process shows and closes them
// as a window manager does; kavrel-bench with its commands on standard input. A running
// program can be held (SIGSTOP) so that nothing it does on its own, a periodic save, changes
// the files a test compares meanwhile.
#include "platform/folderlock.h"
#include "tests/support/unprivileged.h"
#include "tests/support/xserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <vector>
#include <sys/stat.h>

namespace programrun {

// The user's own folder for a program run: its HOME and runtime folder, where Qt and the
// fonts keep what they write, outside the program folder a test compares.
class UserFolder {
public:
    UserFolder() : dir_(QDir(QDir::tempPath()).filePath(QStringLiteral("kavrel-user-XXXXXX")))
    {
        ok_ = dir_.isValid() && QDir().mkpath(runtime()) && ::chmod(QFile::encodeName(runtime()).constData(), 0700) == 0
              && unprivileged::giveAway(dir_.path());
    }
    bool ok() const { return ok_; }

    // The environment of a program of the user on the program folder `folder` (KAVREL_HOME):
    // this process's, with the user's HOME and runtime folder, and, given a display, that
    // display with Qt's xcb platform.
    QProcessEnvironment environment(const QString& folder, const QString& display = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KAVREL_HOME"), folder);
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        if (!display.isEmpty()) {
            env.insert(QStringLiteral("DISPLAY"), display);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        return env;
    }

private:
    QString runtime() const { return dir_.filePath(QStringLiteral("runtime")); }
    QTemporaryDir dir_;
    bool ok_ = false;
};

// The state letter of process `pid` ('R', 'S', 'T' when stopped, ...); 0 when it is gone.
inline char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype after = line.lastIndexOf(')');  // the name in brackets may hold anything
    return after >= 0 && after + 2 < line.size() ? line.at(after + 2) : 0;
}

// Process `pid` holds an flock on the file or folder at `path`, as the system tells it.
inline bool holdsLock(qint64 pid, const QString& path)
{
    const std::vector<platform::LockHolder> holders = platform::lockHolders(path);
    return std::any_of(holders.begin(), holders.end(), [&](const platform::LockHolder& h) { return h.pid == pid; });
}

// One program run as the user, from a ReachableCopy's program. `inChild`, when given, runs
// in the new process before the program starts (a signal set to be ignored, a standard
// input of its own), as a shell or `nohup` prepares the program it starts.
class Program {
public:
    Program(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
            std::function<void()> inChild = {})
    {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        if (inChild)
            process_.setChildProcessModifier(inChild);
        unprivileged::start(process_, program, arguments);
        // setpriv runs the program in its own process.
        if (process_.waitForStarted(60000))
            pid_ = process_.processId();
    }
    // A program still running is let go and killed.
    ~Program()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        letGo();
        process_.kill();
        process_.waitForFinished(60000);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    qint64 pid() const { return pid_; }
    bool running() const { return process_.state() != QProcess::NotRunning; }

    // Waits until `done` holds or the program has ended, at most `ms`, taking in what it
    // writes meanwhile; true when `done` holds.
    bool waitUntil(const std::function<bool()>& done, int ms)
    {
        for (QDeadlineTimer deadline(ms);; process_.waitForFinished(50)) {
            take();
            if (done())
                return true;
            if (!running() || deadline.hasExpired())
                return false;
        }
    }
    // The exit status once it has ended, within `ms`; none while it runs or when a signal
    // ended it.
    std::optional<int> waitForExit(int ms)
    {
        waitUntil([&] { return !running(); }, ms);
        take();
        if (running() || process_.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return process_.exitCode();
    }
    // What it wrote on standard output and standard error so far.
    QString output()
    {
        take();
        return output_;
    }
    QString errors()
    {
        take();
        return errors_;
    }
    // Until standard output holds `text` or the program ends, at most `ms`.
    bool waitForOutput(const QString& text, int ms)
    {
        return waitUntil([&] { return output_.contains(text); }, ms);
    }
    void write(const QByteArray& input)
    {
        process_.write(input);
        process_.waitForBytesWritten(10000);
    }

    // Holds the program (SIGSTOP) until letGo (SIGCONT); each returns once the system
    // shows it stopped, or running again.
    bool hold() { return signal(SIGSTOP, true); }
    bool letGo() { return signal(SIGCONT, false); }

    // The top-level windows it shows on the X server of `x`.
    std::vector<xcb_window_t> windows(xserver::XServer& x) { return x.shownWindowsOf(pid_); }
    bool waitForWindow(xserver::XServer& x, int ms)
    {
        return waitUntil([&] { return !windows(x).empty(); }, ms);
    }
    // Asks each window it shows to close, as a window manager does when the operator
    // closes it, again every second (a close asked while it probes its units may be
    // dropped), until it ends, at most `ms`: its exit status.
    std::optional<int> closeUntilEnded(xserver::XServer& x, int ms)
    {
        for (QDeadlineTimer deadline(ms); running() && !deadline.hasExpired();) {
            for (const xcb_window_t w : windows(x))
                x.askToClose(w);
            process_.waitForFinished(1000);
            take();
        }
        return waitForExit(0);
    }

private:
    void take()
    {
        output_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
        errors_ += QString::fromLocal8Bit(process_.readAllStandardError());
    }
    bool signal(int number, bool stopped)
    {
        if (pid_ <= 0 || !running() || ::kill(pid_t(pid_), number) != 0)
            return false;
        const QDeadlineTimer deadline(30000);
        while ((processState(pid_) == 'T') != stopped && !deadline.hasExpired())
            QThread::msleep(10);
        return (processState(pid_) == 'T') == stopped;
    }

    QProcess process_;
    qint64 pid_ = 0;
    QString output_;
    QString errors_;
};

} // namespace programrun

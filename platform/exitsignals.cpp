#include "platform/exitsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The writing end of the pipe of the one ExitSignals of the process, -1 without one.
volatile sig_atomic_t writeEnd = -1;

// Runs on whichever thread the signal comes to: nothing but an async-signal-safe write.
// A full pipe drops the byte; the ones already in it end the program just as well.
void onSignal(int signal)
{
    const int savedErrno = errno;
    const int fd = writeEnd;
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

ExitSignals::ExitSignals(std::function<void(int signal)> asked, std::initializer_list<int> numbers)
    : asked_(std::move(asked))
{
    if (writeEnd >= 0 || ::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("the end of the program cannot be asked for by a signal: %s",
                 writeEnd >= 0 ? "another handler is installed" : std::strerror(errno));
        return;
    }
    writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { take(); });

    for (const int signal : numbers) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;  // ignored by whoever started the program: it stays so
        struct sigaction handler {};
        handler.sa_handler = onSignal;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESTART;
        if (::sigaction(signal, &handler, nullptr) != 0)
            continue;
        previous_.emplace_back(signal, before);
    }
}

ExitSignals::~ExitSignals()
{
    for (const auto& [signal, before] : previous_)
        ::sigaction(signal, &before, nullptr);
    notifier_.reset();
    if (pipe_[1] >= 0) {
        writeEnd = -1;
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
}

void ExitSignals::take()
{
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::read(pipe_[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            if (asked_)
                asked_(bytes[i]);
    }
}

} // namespace platform

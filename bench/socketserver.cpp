/*
 * Serves a chip library to one client at a time over a Unix stream socket. start() checks the
 * place, makes the listener and starts a thread whose poll loop accepts clients, cuts their byte
 * stream into messages and carries each request out on the library. Replies leave from that
 * thread, while notices and interrupts leave from whichever thread the library runs its routines
 * on, so both pass through a shared, locked outbox. What a client opened or switched on is
 * recorded per chip and undone when it goes. stop() wakes the loop through a pipe and joins the
 * thread before any descriptor of the server is closed.
 */
#include "bench/socketserver.h"

#include "platform/benchsocketchiplibrary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace bench {

namespace {

using namespace platform::benchsocket;
using platform::Bytes;
using platform::ChipLibrary;

bool validIndex(std::int32_t index)
{
    return index >= 0 && index < ChipLibrary::kMaxChips;
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// The client's socket as the routines see it: events and replies go out under one lock,
// so that messages never interleave.
struct Outbox {
    std::mutex mutex;
    // -1 while no client is connected; messages sent then are discarded.
    int fd = -1;

    void send(std::uint8_t type, const Bytes& payload)
    {
        const Bytes out = message(type, payload);
        std::lock_guard lock(mutex);
        // The descriptor is shut down but not closed, because dropClient() owns the close. The
        // shutdown makes the server thread's poll return and its recv report the end, which leads
        // there.
        if (fd >= 0 && !writeFull(fd, out.data(), out.size()))
            ::shutdown(fd, SHUT_RDWR); // a client that cannot take messages is dropped
    }
};

// The copy has no bound of its own, so the path must have passed the length check of canServe()
// first. The zeroed structure supplies the bytes after the path.
sockaddr_un socketAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// Tells a live listener from a socket file left behind by trying to connect: a file nobody listens
// on refuses the connection. A probe socket that cannot be made counts as nobody serving.
bool someoneServes(const std::string& path)
{
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    const sockaddr_un address = socketAddress(path);
    const bool served = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return served;
}

} // namespace

// Everything the server thread works on. The thread holds a plain pointer to it, so it must stay
// in place until the thread has been joined.
struct SocketServer::State {
    State(ChipLibrary& library, std::chrono::milliseconds silence) : chips(library), silenceLimit(silence) {}

    ChipLibrary& chips;
    const std::chrono::milliseconds silenceLimit;
    std::string path;
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::thread thread;
    // Read and written by start(), stop() and isServing() without a lock; the server thread does
    // not touch it. Those calls therefore must not overlap on different threads.
    bool serving = false;

    // The client (server thread only, but for the outbox).
    std::shared_ptr<Outbox> outbox = std::make_shared<Outbox>();
    int clientFd = -1;
    std::chrono::steady_clock::time_point lastHeard; // the client's last bytes, or its arrival
    Bytes inbox;
    // Opens the present client still holds, per chip. A client that opened chip 3 twice has a
    // count of 2, and dropClient() closes the chip twice.
    std::array<int, ChipLibrary::kMaxChips> opens{};
    std::array<bool, ChipLibrary::kMaxChips> notifyOn{};
    std::array<bool, ChipLibrary::kMaxChips> intOn{};

    // The routine shares ownership of the outbox instead of pointing at this State, so the outbox
    // lives as long as the library keeps the routine. Without a client its messages go nowhere.
    ChipLibrary::Routine routineSending(std::uint8_t eventType)
    {
        std::shared_ptr<Outbox> out = outbox;
        return [out, eventType](std::int32_t status) {
            Bytes payload;
            putU32(payload, static_cast<std::uint32_t>(status));
            out->send(eventType, payload);
        };
    }

    void takeClient(int fd)
    {
        // A client that stops reading is dropped rather than holding the library's thread.
        timeval wait{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        clientFd = fd;
        // Arrival counts as being heard, otherwise a client that has not sent anything yet could
        // be judged silent by an old time.
        lastHeard = std::chrono::steady_clock::now();
        inbox.clear();
        std::lock_guard lock(outbox->mutex);
        outbox->fd = fd;
    }

    // Undoes all the client left in the library. The outbox is cut off first and the descriptor
    // closed last, so a routine still running cannot write to a descriptor number that has been
    // given to something else. Calling it without a client does nothing.
    void dropClient()
    {
        if (clientFd < 0)
            return;
        {
            std::lock_guard lock(outbox->mutex);
            outbox->fd = -1;
        }
        // No lock of ours is held here: removing a routine waits for a running one.
        for (std::int32_t chip = 0; chip < ChipLibrary::kMaxChips; ++chip) {
            const auto i = static_cast<std::size_t>(chip);
            if (notifyOn[i])
                chips.setDeviceNotify(chip, {});
            if (intOn[i])
                chips.setIntRoutine(chip, {});
            for (; opens[i] > 0; --opens[i])
                chips.closeDevice(chip);
        }
        notifyOn.fill(false);
        intOn.fill(false);
        ::close(clientFd);
        clientFd = -1;
        inbox.clear();
    }

    // Answers one request; false ends the connection.
    bool handle(std::uint8_t type, const Bytes& payload)
    {
        // Every request starts with a 32-bit chip index, so a payload under 4 bytes cannot be one.
        if (type < kOpen || type > kRead || payload.size() < 4)
            return false;
        const auto chip = static_cast<std::int32_t>(getU32(payload.data()));
        // An index out of range maps to slot 0 merely to keep i inside the arrays. Each use of i
        // below must stay behind validIndex(), or a bad index would change the records of chip 0.
        const std::size_t i = validIndex(chip) ? static_cast<std::size_t>(chip) : 0;
        const std::size_t fields = payload.size() - 4;
        Bytes reply;
        switch (type) {
        case kOpen: {
            if (fields != 0)
                return false;
            const std::int32_t result = chips.openDevice(chip);
            // A failed open is not counted, since dropClient() would otherwise close a chip the
            // client does not hold.
            if (result != -1 && validIndex(chip))
                ++opens[i];
            putU32(reply, static_cast<std::uint32_t>(result));
            break;
        }
        case kClose:
            if (fields != 0)
                return false;
            // Only the client's own opens: it cannot close what another holds.
            if (validIndex(chip) && opens[i] > 0) {
                chips.closeDevice(chip);
                --opens[i];
            }
            break;
        case kNotifyRoutine:
        case kIntRoutine: {
            if (fields != 1)
                return false;
            if (validIndex(chip)) {
                const bool on = payload[4] != 0;
                if (type == kNotifyRoutine) {
                    chips.setDeviceNotify(chip, on ? routineSending(kNoticeEvent) : nullptr);
                    // Recorded so that dropClient() removes routines this client set and leaves
                    // other chips' routines alone.
                    notifyOn[i] = on;
                } else {
                    chips.setIntRoutine(chip, on ? routineSending(kInterruptEvent) : nullptr);
                    intOn[i] = on;
                }
            }
            break;
        }
        case kParaMode:
            if (fields != 4)
                return false;
            chips.setParaMode(chip, static_cast<std::int32_t>(getU32(payload.data() + 4)));
            break;
        case kWrite: {
            // Goes in as the number of bytes offered and comes back as the number the library
            // took. A failed write is answered with 0, and the answer is capped at what was
            // offered.
            auto length = static_cast<std::uint32_t>(fields);
            if (!chips.memWriteAddr0(chip, payload.data() + 4, &length))
                length = 0;
            putU32(reply, std::min<std::uint32_t>(length, static_cast<std::uint32_t>(fields)));
            break;
        }
        case kRead: {
            if (fields != 4)
                return false;
            const std::uint32_t count = getU32(payload.data() + 4);
            // A larger count gets an empty reply and the connection stays, unlike a malformed
            // request, which ends it. The check also comes before the buffer is sized from a
            // number the client chose.
            if (count <= kMaxPayload) {
                reply.resize(count);
                std::uint32_t length = count;
                chips.memReadAddr0(chip, reply.data(), &length);
                // The buffer is cut to the length the library reported, so a read of 100 bytes
                // that yields 40 is answered with 40.
                reply.resize(std::min(length, count));
            }
            break;
        }
        }
        // Each well-formed request gets exactly one reply, if only an empty one, also when the
        // chip index is out of range. The reply type is the request type shifted by kReplyBase.
        outbox->send(static_cast<std::uint8_t>(kReplyBase + type), reply);
        return true;
    }

    // Takes what the client sent; false ends the connection.
    bool receive()
    {
        std::uint8_t buffer[65536];
        const ssize_t n = ::recv(clientFd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            return true;
        if (n <= 0)
            return false;
        lastHeard = std::chrono::steady_clock::now();
        inbox.insert(inbox.end(), buffer, buffer + n);
        std::size_t at = 0;
        // A stream keeps no message borders: one recv may bring several messages or part of one.
        // With a header announcing 8 bytes and 5 of them here, the loop stops and the rest is
        // awaited.
        while (inbox.size() - at >= kHeaderSize) {
            const std::uint8_t type = inbox[at];
            const std::uint32_t length = getU32(inbox.data() + at + 1);
            // Checked before waiting for the payload, so that an oversized length cannot make the
            // inbox grow without end.
            if (length > kMaxPayload)
                return false;
            if (inbox.size() - at - kHeaderSize < length)
                break;
            const Bytes payload(inbox.begin() + static_cast<std::ptrdiff_t>(at + kHeaderSize),
                                inbox.begin() + static_cast<std::ptrdiff_t>(at + kHeaderSize + length));
            at += kHeaderSize + length;
            if (!handle(type, payload))
                return false;
        }
        // Handled messages are removed in one go after the loop; an unfinished tail moves to the
        // front for the next call.
        inbox.erase(inbox.begin(), inbox.begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    }

    // Whether the client has hung up (or shut its sending side), also while requests it
    // sent before are still unread: those are carried out first, in order, as they would
    // have been, and its end is read.
    bool clientGone()
    {
        pollfd fd{clientFd, POLLRDHUP, 0};
        // The zero timeout makes this a mere look at the socket. POLLRDHUP has to be asked for, as
        // it reports a peer that shut its sending side while unread bytes remain.
        if (::poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLHUP | POLLRDHUP | POLLERR)) == 0)
            return false;
        // This cannot block: the peer has finished sending, so recv returns what is left and then
        // 0.
        while (receive()) {
        }
        return true;
    }

    void run()
    {
        for (;;) {
            pollfd fds[3] = {{wakeRead, POLLIN, 0}, {listenFd, POLLIN, 0}, {clientFd, POLLIN, 0}};
            // Without a client the third slot is left out of the poll.
            const nfds_t count = clientFd >= 0 ? 3 : 2;
            if (::poll(fds, count, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[0].revents != 0)
                break;
            // The client is served before a newcomer is accepted, so bytes that have already
            // arrived refresh lastHeard before its silence is measured.
            if (count == 3 && fds[2].revents != 0 && !receive())
                dropClient();
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    // One client at a time; one that has gone, or gone quiet, makes way. A
                    // client that sent a last request and hung up is seen gone here, not
                    // only at the next turn, when the newcomer would have been turned away.
                    if (clientFd >= 0
                        && (clientGone() || std::chrono::steady_clock::now() - lastHeard >= silenceLimit))
                        dropClient();
                    if (clientFd >= 0)
                        ::close(fd);
                    else
                        takeClient(fd);
                }
            }
        }
        // Runs on every way out of the loop, so the library holds no routine or open of this
        // client once the thread has ended.
        dropClient();
    }

    // Makes the socket's folder, private, where it is missing (canServe has judged the
    // place: only the folder itself is made).
    bool prepareFolder(std::string* error)
    {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        // A path without a folder part lies in the current directory, where nothing has to be
        // made.
        if (folder.empty() || ::mkdir(folder.c_str(), 0700) != 0) {
            if (folder.empty() || errno == EEXIST)
                return true;
            setError(error, "cannot make the bench socket folder " + folder + ": " + std::strerror(errno));
            return false;
        }
        // The mode given to mkdir is reduced by the process's umask; chmod sets exactly 0700,
        // which canServe() asks for at the next start.
        if (::chmod(folder.c_str(), 0700) != 0) {
            setError(error, "cannot make the bench socket folder " + folder + " private: " + std::strerror(errno));
            return false;
        }
        return true;
    }

    bool openListener(std::string* error)
    {
        // A socket that canServe found no bench serving at: left by one that died.
        struct stat info {};
        // lstat looks at the entry itself, so a symbolic link is not taken for a socket, and other
        // kinds of file are left for bind to fail on.
        if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            ::unlink(path.c_str());
        listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = socketAddress(path);
        if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listenFd, 4) != 0) {
            setError(error, "cannot listen at " + path + ": " + std::strerror(errno));
            closeAll();
            return false;
        }
        int wake[2];
        if (::pipe2(wake, O_CLOEXEC) != 0) {
            setError(error, std::string("cannot make the stop pipe: ") + std::strerror(errno));
            closeAll();
            ::unlink(path.c_str());
            return false;
        }
        wakeRead = wake[0];
        wakeWrite = wake[1];
        return true;
    }

    // Each descriptor is set to -1 afterwards, which makes a second call harmless. While the
    // thread runs it still polls two of them, so it must be joined first.
    void closeAll()
    {
        for (int* fd : {&listenFd, &wakeRead, &wakeWrite}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
};

SocketServer::SocketServer(ChipLibrary& chips, std::chrono::milliseconds silenceLimit)
    : state_(std::make_unique<State>(chips, silenceLimit))
{
}

// The thread must end before state_ is destroyed, as it works on that object through a plain
// pointer.
SocketServer::~SocketServer()
{
    stop();
}

// Judges whether start() could serve at this path without making or removing anything. The answer
// holds for the moment of the call, so start() asks again itself.
bool SocketServer::canServe(const std::string& path, std::string* error)
{
    if (path.empty() || path.size() > kMaxPathBytes) {
        setError(error, "the bench socket path must have 1 to " + std::to_string(kMaxPathBytes) + " bytes: " + path +
                            "; give a shorter one in [Link] BenchSocket of settings.ini"
                            " (such as /tmp/kavrel-bench/bench.sock)");
        return false;
    }
    const std::filesystem::path place(path);
    const std::string folder = place.parent_path().string();
    struct stat info {};
    if (!folder.empty()) {
        if (::stat(folder.c_str(), &info) != 0) {
            // Missing: start() makes it, in a folder that is there and takes it.
            const int err = errno;
            // Only one missing level is accepted: for /tmp/a/b.sock, /tmp must exist and be
            // writable, while /tmp/a may be absent.
            const std::string above = place.parent_path().parent_path().string();
            const std::string where = above.empty() ? std::string(".") : above;
            struct stat outer {};
            std::string why;
            if (err != ENOENT)
                why = std::strerror(err);
            else if (::stat(where.c_str(), &outer) != 0)
                why = errno == ENOENT ? where + " does not exist" : std::string(std::strerror(errno));
            else if (!S_ISDIR(outer.st_mode))
                why = where + " is not a folder";
            else if (::access(where.c_str(), W_OK | X_OK) != 0)
                why = std::strerror(errno);
            else
                return true;
            setError(error, "the bench socket folder " + folder + " cannot be made: " + why);
            return false;
        }
        if (!S_ISDIR(info.st_mode)) {
            setError(error, "the bench socket folder " + folder + " is not a folder");
            return false;
        }
        // Any permission bit for group or others is refused: 0755 leaves 055 and fails, 0700
        // leaves 0 and passes.
        if ((info.st_mode & 077) != 0) {
            setError(error, "the bench socket folder " + folder + " is open to other users (it needs mode 0700)");
            return false;
        }
        if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            setError(error, "the bench socket folder " + folder + " cannot be written: " + std::strerror(errno));
            return false;
        }
    }
    // A failing lstat is taken as a free path. A socket file nobody answers at passes too, and
    // openListener() removes it.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            setError(error, path + " exists and is not a socket");
            return false;
        }
        if (someoneServes(path)) {
            setError(error, "another bench already serves at " + path);
            return false;
        }
    }
    return true;
}

bool SocketServer::start(const std::string& path, std::string* error)
{
    if (state_->serving) {
        setError(error, "the bench socket already serves at " + state_->path);
        return false;
    }
    if (!canServe(path, error))
        return false;
    state_->path = path;
    if (!state_->prepareFolder(error) || !state_->openListener(error))
        return false;
    // Set once the listener and pipe exist, so after a failed start stop() has nothing to undo and
    // start() may be tried again.
    state_->serving = true;
    state_->thread = std::thread([state = state_.get()] { state->run(); });
    return true;
}

void SocketServer::stop()
{
    if (!state_->serving)
        return;
    const std::uint8_t wake = 1;
    // The byte's value does not matter, since the loop reacts to the pipe becoming readable and
    // does not read it. A write interrupted by a signal is repeated, or the join below could wait
    // forever.
    while (::write(state_->wakeWrite, &wake, 1) < 0 && errno == EINTR) {
    }
    state_->thread.join();
    state_->closeAll();
    ::unlink(state_->path.c_str());
    state_->serving = false;
}

bool SocketServer::isServing() const
{
    return state_->serving;
}

} // namespace bench

/*
 * Turns chip calls into blocking request/reply exchanges over one stream socket, shared by the
 * calling threads and one reader thread. A call takes callMutex, sends a framed message through
 * request() and sleeps until the reader fills the single reply slot or the connection goes down.
 * The reader also runs the installed routines, so a slow routine holds back the reply behind it
 * while replyWait runs. openDevice() is the call that makes a connection; the others fail, or do
 * nothing, while there is none. stop() ends the reader, and the destructor closes the descriptor
 * afterwards.
 */
#include "platform/benchsocketchiplibrary.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

namespace benchsocket {

// Lowest byte first on any host: 0x01020304 is appended as 04 03 02 01.
void putU32(Bytes& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t getU32(const std::uint8_t* bytes)
{
    // Each byte is widened before its shift; left as a promoted int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// A read of 16 bytes from chip 1 becomes 07, 08 00 00 00, 01 00 00 00, 10 00 00 00: a 5-byte
// header and 8 bytes of payload.
Bytes message(std::uint8_t type, const Bytes& payload)
{
    Bytes out{type};
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

namespace {

// Repeats `step` (recv or send) until `size` bytes went through; false on error or end.
template <typename Buffer, typename Step>
bool whole(Buffer* buffer, std::size_t size, Step step)
{
    // A stream may pass fewer bytes than asked: of 10 wanted, 4 may come first, and the next step
    // asks for the other 6. A size of 0 succeeds without touching the socket, which messages with
    // an empty payload rely on.
    while (size > 0) {
        const ssize_t n = step(buffer, size);
        // A signal that interrupts the call is no failure, so the same step is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool readFull(int fd, std::uint8_t* buffer, std::size_t size)
{
    return whole(buffer, size, [fd](std::uint8_t* at, std::size_t left) { return ::recv(fd, at, left, 0); });
}

bool writeFull(int fd, const std::uint8_t* buffer, std::size_t size)
{
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE; otherwise SIGPIPE would by
    // default end the process.
    return whole(buffer, size,
                 [fd](const std::uint8_t* at, std::size_t left) { return ::send(fd, at, left, MSG_NOSIGNAL); });
}

} // namespace benchsocket

namespace {

using namespace benchsocket;

bool validIndex(std::int32_t index)
{
    return index >= 0 && index < ChipLibrary::kMaxChips;
}

// A negative index travels as its two's complement bits, so -1 is sent as FF FF FF FF.
Bytes chipPayload(std::int32_t index)
{
    Bytes payload;
    putU32(payload, static_cast<std::uint32_t>(index));
    return payload;
}

struct Reply {
    std::uint8_t type = 0;
    Bytes payload;
};

} // namespace

// Callers hold callMutex across a whole exchange and take the other locks inside it. The reader
// does not take callMutex, which is why connect() and stop() can join it while holding that lock.
// `mutex` is released before routines run or the reader is joined.
struct BenchSocketChipLibrary::State {
    std::string path;
    std::chrono::milliseconds replyWait;

    // One request at a time; taken before `mutex`.
    std::mutex callMutex;

    // Connection and reply slot.
    mutable std::mutex mutex;
    // Signalled when a reply is stored and also when the connection goes down, so a waiting caller
    // need not sit out the full replyWait.
    std::condition_variable replied;
    int fd = -1;                  // closed only by a caller holding callMutex, after the reader ended
    bool connected = false;       // the reader runs and the socket was not given up
    // Stays true once set; it separates a reconnect, which is announced with notice 3, from the
    // first connection, which is not.
    bool everConnected = false;
    bool closing = false;
    std::optional<Reply> reply;
    std::array<int, kMaxChips> opens{};
    std::thread reader;

    // Routines: set and called under this lock, so that a routine set to none is not
    // running and is never called afterwards. Recursive: a routine may set routines.
    std::recursive_mutex routineMutex;
    std::array<Routine, kMaxChips> notify;
    std::array<Routine, kMaxChips> interrupt;

    // Runs on the reader thread. The lock is held for the whole sweep, so setRoutine() on another
    // thread waits until the running routines have returned.
    void callRoutines(std::array<Routine, kMaxChips>& routines, std::int32_t status)
    {
        std::lock_guard lock(routineMutex);
        for (Routine& routine : routines) {
            if (routine)
                routine(status);
        }
    }

    // Gives the connection up: the reader sees the end of the stream and reports the pull.
    void dropConnection()
    {
        // Takes `mutex`, which is not recursive, so callers must have released it. The descriptor
        // is shut down but not closed: the reader may still be blocked on it, and a closed number
        // could be reused for something else.
        std::lock_guard lock(mutex);
        connected = false;
        opens.fill(0);
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        replied.notify_all();
    }

    void readLoop(int socket, bool announceArrival)
    {
        // A connection the bench never answered on did not bring a chip, so its end
        // takes none away either.
        bool heard = false;
        for (;;) {
            std::uint8_t header[kHeaderSize];
            if (!readFull(socket, header, kHeaderSize))
                break;
            const std::uint8_t type = header[0];
            const std::uint32_t length = getU32(header + 1);
            // Checked before the allocation below, so a bad header cannot ask for up to 4 GiB.
            if (length > kMaxPayload)
                break;
            Bytes payload(length);
            if (!readFull(socket, payload.data(), length))
                break;
            heard = true;
            if (announceArrival) {
                // The bench answered on a new connection: the chip is back.
                announceArrival = false;
                callRoutines(notify, 3);
            }
            if (type == kNoticeEvent || type == kInterruptEvent) {
                if (length != 4)
                    break;
                const auto status = static_cast<std::int32_t>(getU32(payload.data()));
                callRoutines(type == kNoticeEvent ? notify : interrupt, status);
            } else if (type > kReplyBase && type <= kReplyBase + kRead) {
                std::lock_guard lock(mutex);
                reply = Reply{type, std::move(payload)};
                replied.notify_all();
            } else {
                break;
            }
        }
        bool pulled = false;
        {
            std::lock_guard lock(mutex);
            ::shutdown(socket, SHUT_RDWR);
            connected = false;
            opens.fill(0);
            // Decided under the lock but acted on after it is released, so a routine does not run
            // with `mutex` held. An end caused by stop() is not reported.
            pulled = heard && !closing;
            replied.notify_all();
        }
        if (pulled)
            callRoutines(notify, 0);
    }

    // Caller holds callMutex.
    bool connect()
    {
        // The old reader must be gone before its descriptor is closed, and assigning to a thread
        // that is still joinable would terminate the process. Joining also waits for a pull notice
        // still being delivered.
        if (reader.joinable())
            reader.join();
        {
            std::lock_guard lock(mutex);
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
        if (path.empty() || path.size() > kMaxPathBytes)
            return false;
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return false;
        // Zeroed so that the path, at most 99 bytes, is followed by a terminating null byte.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(socket);
            return false;
        }
        bool announce = false;
        {
            std::lock_guard lock(mutex);
            fd = socket;
            connected = true;
            // The old reader has been joined, so no late reply from the former connection can land
            // here after this reset.
            reply.reset();
            opens.fill(0);
            announce = everConnected;
            everConnected = true;
        }
        // Must start before the routine requests below, since their replies arrive through it.
        reader = std::thread([this, socket, announce] { readLoop(socket, announce); });

        // The bench forgot the routines of the connection before: install them again.
        std::array<bool, kMaxChips> notifyOn{}, intOn{};
        {
            // Copies just the on/off flags and releases the lock before sending. On a reconnect
            // the reader raises notice 3 before it stores the first reply, and needs this lock for
            // that; holding it here would stall the request until it timed out.
            std::lock_guard lock(routineMutex);
            for (int i = 0; i < kMaxChips; ++i) {
                notifyOn[i] = static_cast<bool>(notify[i]);
                intOn[i] = static_cast<bool>(interrupt[i]);
            }
        }
        for (int i = 0; i < kMaxChips; ++i) {
            // A failed request has already dropped the connection, so returning false leaves the
            // state disconnected and the next open starts afresh.
            if (notifyOn[i] && !routineRequest(kNotifyRoutine, i, true))
                return false;
            if (intOn[i] && !routineRequest(kIntRoutine, i, true))
                return false;
        }
        return true;
    }

    bool isConnected() const
    {
        std::lock_guard lock(mutex);
        return connected;
    }

    // Sends one request and waits for its reply. Caller holds callMutex. A send that
    // fails, a reply that does not come in time or a reply of the wrong type gives the
    // connection up.
    std::optional<Bytes> request(std::uint8_t type, const Bytes& payload)
    {
        int socket = -1;
        {
            std::lock_guard lock(mutex);
            if (!connected)
                return std::nullopt;
            // The copy stays usable after the lock is released, because closing the descriptor
            // needs callMutex, which the caller holds.
            socket = fd;
            reply.reset();
        }
        const Bytes out = message(type, payload);
        if (!writeFull(socket, out.data(), out.size())) {
            dropConnection();
            return std::nullopt;
        }
        std::unique_lock lock(mutex);
        const bool answered =
            replied.wait_for(lock, replyWait, [this] { return reply.has_value() || !connected; });
        // A matching reply is accepted even if the connection ended just after it. Dropping the
        // connection on a timeout keeps a late answer from being taken for the reply to a later
        // request.
        if (!answered || !reply || reply->type != kReplyBase + type) {
            lock.unlock();
            dropConnection();
            return std::nullopt;
        }
        Bytes result = std::move(reply->payload);
        reply.reset();
        return result;
    }

    bool routineRequest(std::uint8_t type, std::int32_t index, bool on)
    {
        Bytes payload = chipPayload(index);
        payload.push_back(on ? 1 : 0);
        return request(type, payload).has_value();
    }

    bool setRoutine(std::uint8_t type, std::int32_t index, Routine routine)
    {
        if (!validIndex(index))
            return false;
        // Read before the move below, which may leave `routine` in an unspecified state.
        const bool on = static_cast<bool>(routine);
        {
            // Stored before the bench is asked and kept if the request fails, so a routine set
            // while disconnected returns false here but is installed by the next connect().
            // Setting none takes effect locally at once, whatever the bench still sends. The lock
            // ends before callMutex is taken, in keeping with the lock order.
            std::lock_guard lock(routineMutex);
            (type == kNotifyRoutine ? notify : interrupt)[static_cast<std::size_t>(index)] = std::move(routine);
        }
        std::lock_guard call(callMutex);
        return routineRequest(type, index, on);
    }
};

BenchSocketChipLibrary::BenchSocketChipLibrary(std::string socketPath, std::chrono::milliseconds replyWait)
    : state_(std::make_unique<State>())
{
    state_->path = std::move(socketPath);
    state_->replyWait = replyWait;
}

BenchSocketChipLibrary::~BenchSocketChipLibrary()
{
    stop();
    std::lock_guard call(state_->callMutex);
    if (state_->fd >= 0)
        ::close(state_->fd);
}

void BenchSocketChipLibrary::stop()
{
    std::lock_guard call(state_->callMutex);
    {
        std::lock_guard lock(state_->mutex);
        // Set before the connection is dropped, so the reader finds it when it ends and does not
        // report a pull.
        state_->closing = true;
    }
    state_->dropConnection();
    if (state_->reader.joinable())
        state_->reader.join();
    // A connection made after this one starts no routine either.
    std::lock_guard routines(state_->routineMutex);
    state_->notify.fill(nullptr);
    state_->interrupt.fill(nullptr);
}

bool BenchSocketChipLibrary::isConnected() const
{
    return state_->isConnected();
}

int BenchSocketChipLibrary::openCount(std::int32_t index) const
{
    if (!validIndex(index))
        return 0;
    std::lock_guard lock(state_->mutex);
    return state_->opens[static_cast<std::size_t>(index)];
}

std::int32_t BenchSocketChipLibrary::openDevice(std::int32_t index)
{
    std::lock_guard call(state_->callMutex);
    if (!state_->isConnected() && !state_->connect())
        return -1;
    // The index goes to the bench unchecked and the bench's answer is returned; the range matters
    // just for the local count. A result of -1 may come from the bench or from a failed exchange.
    const std::optional<Bytes> reply = state_->request(kOpen, chipPayload(index));
    if (!reply || reply->size() != 4)
        return -1;
    const auto result = static_cast<std::int32_t>(getU32(reply->data()));
    if (result != -1 && validIndex(index)) {
        std::lock_guard lock(state_->mutex);
        ++state_->opens[static_cast<std::size_t>(index)];
    }
    return result;
}

void BenchSocketChipLibrary::closeDevice(std::int32_t index)
{
    if (!validIndex(index))
        return;
    std::lock_guard call(state_->callMutex);
    {
        // Opens of a connection that was lost are already forgotten by the bench.
        std::lock_guard lock(state_->mutex);
        if (state_->opens[static_cast<std::size_t>(index)] == 0)
            return;
    }
    if (state_->request(kClose, chipPayload(index))) {
        std::lock_guard lock(state_->mutex);
        int& opens = state_->opens[static_cast<std::size_t>(index)];
        // The reader may have cleared the counts between the reply and this lock; the test keeps
        // the count from going to -1.
        if (opens > 0)
            --opens;
    }
}

bool BenchSocketChipLibrary::setDeviceNotify(std::int32_t index, Routine routine)
{
    return state_->setRoutine(kNotifyRoutine, index, std::move(routine));
}

bool BenchSocketChipLibrary::setIntRoutine(std::int32_t index, Routine routine)
{
    return state_->setRoutine(kIntRoutine, index, std::move(routine));
}

// True means that a reply came; its content is not examined. It does not connect by itself.
bool BenchSocketChipLibrary::setParaMode(std::int32_t index, std::int32_t mode)
{
    Bytes payload = chipPayload(index);
    putU32(payload, static_cast<std::uint32_t>(mode));
    std::lock_guard call(state_->callMutex);
    return state_->request(kParaMode, payload).has_value();
}

bool BenchSocketChipLibrary::memWriteAddr0(std::int32_t index, const std::uint8_t* buffer, std::uint32_t* length)
{
    if (!length)
        return false;
    const std::uint32_t asked = *length;
    *length = 0;
    // The chip index takes 4 bytes of the payload, leaving 1048572 for data.
    if ((!buffer && asked > 0) || asked > kMaxPayload - 4)
        return false;
    Bytes payload = chipPayload(index);
    payload.insert(payload.end(), buffer, buffer + asked);
    std::lock_guard call(state_->callMutex);
    const std::optional<Bytes> reply = state_->request(kWrite, payload);
    if (!reply || reply->size() != 4)
        return false;
    *length = std::min(getU32(reply->data()), asked);
    // A short write returns false but leaves the count the bench reported in *length; the earlier
    // failures leave 0.
    return *length == asked;
}

bool BenchSocketChipLibrary::memReadAddr0(std::int32_t index, std::uint8_t* buffer, std::uint32_t* length)
{
    if (!length)
        return false;
    const std::uint32_t asked = *length;
    *length = 0;
    if (!buffer)
        return asked == 0;
    // Bytes that do not arrive read as zero: with 16 asked and 10 received, the last 6 are 0,
    // *length is 10 and the result is false.
    std::memset(buffer, 0, asked);
    if (asked > kMaxPayload)
        return false;
    Bytes payload = chipPayload(index);
    putU32(payload, asked);
    std::lock_guard call(state_->callMutex);
    const std::optional<Bytes> reply = state_->request(kRead, payload);
    if (!reply)
        return false;
    // This also keeps the copy below within the caller's buffer.
    if (reply->size() > asked) {
        // More than asked is not a reply this library understands: the bench is broken.
        state_->dropConnection();
        return false;
    }
    std::copy(reply->begin(), reply->end(), buffer);
    *length = static_cast<std::uint32_t>(reply->size());
    return *length == asked;
}

} // namespace platform

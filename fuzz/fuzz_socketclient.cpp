// Fuzz target: the reader of the bench socket client. A bench that sends any byte stream
// (replies of any type and length, events, cut messages) is taken apart or counted as a
// pulled chip; the calls of the chip library return and report no more than they got.
#include "fuzz/fuzzinput.h"
#include "platform/benchsocketchiplibrary.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A private folder for the socket, removed with what is in it when the program ends.
struct SocketFolder {
    std::string folder;
    std::string path;
    SocketFolder()
    {
        char name[] = "/tmp/fuzz-socketclient-XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        folder = name;
        path = folder + "/bench.sock";
    }
    ~SocketFolder()
    {
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
    }
};

std::string socketPath()
{
    static const SocketFolder socket;
    return socket.path;
}

// The bench's side: the first connection gets the input, later ones (reconnects) get
// nothing; each is drained until the client closes it.
void serve(int listener, platform::Bytes stream)
{
    bool first = true;
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;   // the listener was shut down
        if (first) {
            platform::benchsocket::writeFull(fd, stream.data(), stream.size());
            first = false;
        }
        std::uint8_t buffer[4096];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = socketPath();
    ::unlink(path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 4) != 0)
        std::abort();

    fuzzinput::Reader in(data, size);
    const std::uint8_t calls = in.u8();
    const std::uint32_t readCount = in.u16();
    std::thread bench(serve, listener, in.rest());
    std::atomic<int> events{0};   // outlives the library: its reader may call a routine until it ends
    {
        platform::BenchSocketChipLibrary chips(path, std::chrono::milliseconds(5));
        chips.setDeviceNotify(0, [&](std::int32_t) { ++events; });
        chips.setIntRoutine(0, [&](std::int32_t) { ++events; });
        chips.openDevice(0);
        for (int call = 0; call < 4; ++call) {
            switch ((calls >> (2 * call)) & 3) {
            case 0: {
                platform::Bytes buffer(readCount + 1u, 0xAA);
                std::uint32_t length = readCount;
                chips.memReadAddr0(0, buffer.data(), &length);
                if (length > readCount || buffer[readCount] != 0xAA)
                    __builtin_trap();   // never more than was asked
                break;
            }
            case 1: {
                const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
                std::uint32_t length = sizeof bytes;
                chips.memWriteAddr0(0, bytes, &length);
                if (length > sizeof bytes)
                    __builtin_trap();
                break;
            }
            case 2:
                chips.setParaMode(0, 2);
                break;
            default:
                chips.openDevice(1);
            }
        }
        chips.closeDevice(0);
    }
    ::shutdown(listener, SHUT_RDWR);
    bench.join();
    ::close(listener);
    return 0;
}

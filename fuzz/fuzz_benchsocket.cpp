// Fuzz target: the bench's socket server reads any byte stream from a client (any type,
// length and payload, cut anywhere) and answers or ends the connection, with a unit
// behind chip 0 as kavrel-bench wires it.
#include "bench/socketserver.h"
#include "bench/unit.h"
#include "bench/wireend.h"
#include "platform/benchsocketchiplibrary.h"
#include "platform/simulatedchiplibrary.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Bench {
    platform::SimulatedChipLibrary chips;
    bench::SocketServer server{chips};
    std::string folder;
    std::string path;

    Bench()
    {
        char name[] = "/tmp/fuzz-benchsocket-XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        folder = name;
        path = folder + "/bench.sock";
        chips.plug(0, std::make_shared<bench::WireEnd>(std::make_shared<bench::Unit>(bench::UnitIdentity{})));
        if (!server.start(path))
            std::abort();
    }
    ~Bench()
    {
        server.stop();   // removes the socket file
        ::rmdir(folder.c_str());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Bench bench;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bench.path.data(), bench.path.size());
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    // The whole input, then the end of the stream, taking the replies meanwhile (a
    // client that stops reading is dropped); reading until the server closes means it
    // has taken everything before the next input connects.
    std::size_t sent = 0;
    bool writing = true;
    std::uint8_t buffer[65536];
    for (;;) {
        if (writing && sent == size) {
            ::shutdown(fd, SHUT_WR);
            writing = false;
        }
        pollfd watch{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (::poll(&watch, 1, -1) < 0)
            continue;
        if (watch.revents & POLLIN) {
            if (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
                break;
        } else if (watch.revents & (POLLERR | POLLHUP)) {
            break;
        } else if (writing && (watch.revents & POLLOUT)) {
            const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                writing = false;   // the server ended the connection
        }
    }
    ::close(fd);
    return 0;
}

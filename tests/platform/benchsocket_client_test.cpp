// BenchSocketChipLibrary against a hand-scripted bench: the bytes it sends, how it takes
// replies and events, and how a bench that stops answering becomes a pulled chip.
#include "platform/benchsocketchiplibrary.h"
#include "tests/platform/benchsocket_testsupport.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

namespace {

using platform::BenchSocketChipLibrary;
using platform::Bytes;
using testsupport::EventLog;
using Events = EventLog::Events;

// One end of a connection the scripted bench accepted; reads give up after 5 s.
struct Connection {
    int fd;
    Bytes read(std::size_t size)
    {
        Bytes out(size);
        if (!platform::benchsocket::readFull(fd, out.data(), size))
            out.clear();
        return out;
    }
    void write(const Bytes& bytes) { platform::benchsocket::writeFull(fd, bytes.data(), bytes.size()); }
};

// A bench that accepts connections and runs a script on each, on its own thread.
class ScriptedBench {
public:
    explicit ScriptedBench(const std::string& path)
    {
        listen_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = testsupport::unixAddress(path);
        EXPECT_EQ(::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listen_, 4), 0);
    }
    ~ScriptedBench()
    {
        if (thread_.joinable())
            thread_.join();
        ::close(listen_);
    }
    // Accepts `connections` connections one after the other, running `script` on each
    // (with its number) and closing it afterwards.
    void serve(int connections, std::function<void(Connection&, int)> script)
    {
        thread_ = std::thread([this, connections, script] {
            for (int n = 0; n < connections; ++n) {
                Connection c{::accept(listen_, nullptr, nullptr)};
                timeval wait{5, 0};
                ::setsockopt(c.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
                script(c, n);
                ::close(c.fd);
            }
        });
    }
    void join() { thread_.join(); }

private:
    int listen_ = -1;
    std::thread thread_;
};

class BenchSocketClientTest : public ::testing::Test {
protected:
    testsupport::TempHome home;
    std::string path = home.file("bench.sock").toStdString();
    ScriptedBench bench{path};
    EventLog log;
};

TEST_F(BenchSocketClientTest, RequestsRepliesAndEventsInTheProtocolsBytes)
{
    std::vector<Bytes> received;
    bench.serve(1, [&](Connection& c, int) {
        received.push_back(c.read(9)); // open chip 3
        c.write({0x41, 0x04, 0, 0, 0, 0x03, 0, 0, 0});
        received.push_back(c.read(10)); // notify routine on
        // An interrupt nobody listens to is dropped; the notice reaches the routine.
        c.write({0x81, 0x04, 0, 0, 0, 0, 0, 0, 0});
        c.write({0x80, 0x04, 0, 0, 0, 0x01, 0, 0, 0});
        c.write({0x43, 0, 0, 0, 0});
        received.push_back(c.read(13)); // parallel mode 2
        c.write({0x44, 0, 0, 0, 0});
        received.push_back(c.read(12)); // write 3 bytes
        c.write({0x46, 0x04, 0, 0, 0, 0x03, 0, 0, 0});
        received.push_back(c.read(13)); // read 5 bytes
        c.write({0x47, 0x02, 0, 0, 0, 0xAB, 0xCD});
        received.push_back(c.read(9)); // close chip 3
        c.write({0x42, 0, 0, 0, 0});
    });
    BenchSocketChipLibrary client(path);
    EXPECT_EQ(client.openDevice(3), 3);
    EXPECT_TRUE(client.setDeviceNotify(3, log.routine('n')));
    EXPECT_TRUE(client.setParaMode(3, 2));
    const std::uint8_t out[3] = {0x12, 0x00, 0x07};
    std::uint32_t length = 3;
    EXPECT_TRUE(client.memWriteAddr0(3, out, &length));
    EXPECT_EQ(length, 3u);
    std::uint8_t in[5] = {9, 9, 9, 9, 9};
    length = 5;
    EXPECT_FALSE(client.memReadAddr0(3, in, &length)) << "fewer bytes than asked: the read failed";
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(Bytes(in, in + 5), (Bytes{0xAB, 0xCD, 0, 0, 0})) << "the rest is cleared";
    client.closeDevice(3);
    bench.join();

    const std::vector<Bytes> expected = {
        {0x01, 0x04, 0, 0, 0, 0x03, 0, 0, 0},
        {0x03, 0x05, 0, 0, 0, 0x03, 0, 0, 0, 0x01},
        {0x04, 0x08, 0, 0, 0, 0x03, 0, 0, 0, 0x02, 0, 0, 0},
        {0x06, 0x07, 0, 0, 0, 0x03, 0, 0, 0, 0x12, 0x00, 0x07},
        {0x07, 0x08, 0, 0, 0, 0x03, 0, 0, 0, 0x05, 0, 0, 0},
        {0x02, 0x04, 0, 0, 0, 0x03, 0, 0, 0},
    };
    EXPECT_EQ(received, expected);
    // The notice came; then the bench closed the socket: a pulled chip.
    EXPECT_EQ(log.waitFor(2), (Events{{'n', 1}, {'n', 0}}));
}

TEST_F(BenchSocketClientTest, AMissingReplyIsAPulledChipAndTheNextOpenReconnects)
{
    bench.serve(2, [&](Connection& c, int n) {
        EXPECT_EQ(c.read(10), (Bytes{0x03, 0x05, 0, 0, 0, 0, 0, 0, 0, 0x01})); // routine again
        c.write({0x43, 0, 0, 0, 0});
        EXPECT_EQ(c.read(9).size(), 9u); // open chip 0
        if (n == 0) {
            c.read(1); // no reply: wait for the client to give up (end of stream)
            return;
        }
        c.write({0x41, 0x04, 0, 0, 0, 0, 0, 0, 0});
        c.read(1); // until the client goes
    });
    BenchSocketChipLibrary client(path); // the open waits out the full second
    EXPECT_FALSE(client.setDeviceNotify(0, log.routine('n'))) << "no bench yet";
    EXPECT_EQ(client.openDevice(0), -1);
    EXPECT_EQ(log.waitFor(1), (Events{{'n', 0}}));
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(client.openDevice(0), 0);
    EXPECT_EQ(log.waitFor(2), (Events{{'n', 0}, {'n', 3}}));
    EXPECT_EQ(client.openCount(0), 1);
}

TEST_F(BenchSocketClientTest, BrokenReplyEndsTheConnection)
{
    const std::vector<Bytes> broken = {
        {0x47, 0x03, 0, 0, 0, 1, 2, 3},           // more bytes than the read asked
        {0x46, 0x04, 0, 0, 0, 2, 0, 0, 0},         // the reply of another request
        {0x47, 0x01, 0x00, 0x10, 0x00},            // longer than 1 MiB
        {0x90, 0x00, 0x00, 0x00, 0x00},            // unknown type
    };
    // The script keeps its own copy: under load the client may give up on a reply (its
    // 1 s wait) before the bench thread has written it.
    bench.serve(int(broken.size()), [broken](Connection& c, int n) {
        c.read(9); // open
        c.write({0x41, 0x04, 0, 0, 0, 0, 0, 0, 0});
        c.read(13); // read 2 bytes
        c.write(broken[std::size_t(n)]);
        c.read(1);
    });
    BenchSocketChipLibrary client(path);
    for (std::size_t n = 0; n < broken.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(client.openDevice(0), 0);
        std::uint8_t in[2] = {7, 7};
        std::uint32_t length = 2;
        EXPECT_FALSE(client.memReadAddr0(0, in, &length));
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(Bytes(in, in + 2), (Bytes{0, 0}));
        EXPECT_FALSE(client.isConnected());
        client.closeDevice(0); // forgotten with the connection: sends nothing
    }
    bench.join();
}

} // namespace

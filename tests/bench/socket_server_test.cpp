// The bench socket end to end: a SimulatedChipLibrary with a wire end served by a
// SocketServer, reached through BenchSocketChipLibrary; and the server's bytes on the
// socket checked against the protocol written out by hand.
#include "bench/socketserver.h"
#include "bench/wireend.h"
#include "platform/benchsocketchiplibrary.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/bench/wire_testunit.h"
#include "tests/platform/benchsocket_testsupport.h"
#include "tests/support/testsupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

namespace {

using namespace benchtest;
using testsupport::EventLog;
using Events = EventLog::Events;
using platform::BenchSocketChipLibrary;

// A raw client speaking the protocol byte by byte.
class RawClient {
public:
    explicit RawClient(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = testsupport::unixAddress(path);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        timeval wait{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    void send(const Bytes& bytes) { ASSERT_TRUE(offer(bytes)); }
    bool offer(const Bytes& bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
    Bytes receive(std::size_t size)
    {
        Bytes out(size);
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::recv(fd_, out.data() + got, size - got, 0);
            if (n <= 0) {
                reset_ = reset_ || (n < 0 && errno == ECONNRESET);
                break;
            }
            got += std::size_t(n);
        }
        out.resize(got);
        return out;
    }
    // True when the server ended the connection (end of stream, not a time-out).
    bool closedByServer()
    {
        std::uint8_t byte;
        return ::recv(fd_, &byte, 1, 0) == 0;
    }
    // True when the server closed the connection with requests of ours unread.
    bool wasReset() const { return reset_; }
    // Waits (5 s at most) until bytes have come, and leaves them unread.
    bool bytesCome()
    {
        pollfd in{fd_, POLLIN, 0};
        return ::poll(&in, 1, 5000) == 1;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool reset_ = false;
};

class BenchSocketTest : public ::testing::Test {
protected:
    BenchSocketTest()
    {
        chips.plug(0, wire, false);
        std::string error;
        EXPECT_TRUE(server.start(path, &error)) << error;
    }

    testsupport::TempHome home;
    std::string path = home.file("run/bench.sock").toStdString();
    std::shared_ptr<ScriptedUnit> unit = std::make_shared<ScriptedUnit>();
    std::shared_ptr<bench::WireEnd> wire = std::make_shared<bench::WireEnd>(unit);
    platform::SimulatedChipLibrary chips;
    bench::SocketServer server{chips};
    EventLog log;
};

const Bytes kCommandFrame = frame(packet(6, 7, 0, 0, {0x34, 0x12, 0, 0}));

TEST_F(BenchSocketTest, SocketFolderIsPrivate)
{
    struct stat info {};
    ASSERT_EQ(::stat(home.file("run").toStdString().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(BenchSocketTest, OpenWriteReadAndInterruptReachTheUnitThroughTheSocket)
{
    BenchSocketChipLibrary client(path);
    EXPECT_EQ(client.openDevice(0), 0);
    EXPECT_EQ(client.openDevice(0), 0);
    EXPECT_EQ(client.openDevice(5), -1) << "no chip at 5";
    EXPECT_EQ(chips.openCount(0), 2);
    EXPECT_TRUE(client.setParaMode(0, 2));
    EXPECT_EQ(chips.paraMode(0), 2);
    EXPECT_TRUE(client.setIntRoutine(0, log.routine('i')));

    std::uint32_t length = std::uint32_t(kCommandFrame.size());
    EXPECT_TRUE(client.memWriteAddr0(0, kCommandFrame.data(), &length));
    EXPECT_EQ(length, kCommandFrame.size());
    EXPECT_EQ(log.waitFor(1), (Events{{'i', 0}}));
    ASSERT_EQ(unit->commands.size(), 1u);
    EXPECT_EQ(unit->commands[0].para1(), 0x1234);

    std::uint8_t reply[2] = {0xEE, 0xEE};
    length = 2;
    EXPECT_TRUE(client.memReadAddr0(0, reply, &length));
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(Bytes(reply, reply + 2), (Bytes{0x12, 0x00}));

    client.closeDevice(0);
    client.closeDevice(0);
    client.closeDevice(0); // one close too many closes nothing more
    EXPECT_EQ(chips.openCount(0), 0);
    length = 2;
    EXPECT_FALSE(client.memReadAddr0(0, reply, &length)) << "the chip is closed";
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Bytes(reply, reply + 2), (Bytes{0, 0})) << "a failed read leaves no old bytes";
}

TEST_F(BenchSocketTest, NoticesAndInterruptsComeOnlyForRoutinesThatAreOn)
{
    BenchSocketChipLibrary client(path);
    ASSERT_EQ(client.openDevice(0), 0);
    EXPECT_TRUE(client.setDeviceNotify(0, log.routine('n')));
    // No interrupt routine: the reply's interrupt goes nowhere; the notice after it comes.
    std::uint32_t length = std::uint32_t(kCommandFrame.size());
    client.memWriteAddr0(0, kCommandFrame.data(), &length);
    chips.pull(0);
    EXPECT_EQ(log.waitFor(1), (Events{{'n', 0}}));
    EXPECT_EQ(client.openDevice(0), -1) << "pulled at the bench";
    chips.plug(0, wire);
    EXPECT_EQ(log.waitFor(2), (Events{{'n', 0}, {'n', 3}}));

    EXPECT_TRUE(client.setDeviceNotify(0, nullptr));
    chips.raiseNotice(1);
    EXPECT_TRUE(client.setIntRoutine(0, log.routine('i')));
    ASSERT_EQ(client.openDevice(0), 0);
    length = std::uint32_t(kCommandFrame.size());
    client.memWriteAddr0(0, kCommandFrame.data(), &length);
    EXPECT_EQ(log.waitFor(3), (Events{{'n', 0}, {'n', 3}, {'i', 0}})) << "the notice 1 was not sent";
}

TEST_F(BenchSocketTest, ADroppedClientsRoutinesAndOpensAreForgotten)
{
    {
        BenchSocketChipLibrary first(path);
        ASSERT_EQ(first.openDevice(0), 0);
        ASSERT_EQ(first.openDevice(0), 0);
        first.setDeviceNotify(0, log.routine('n'));
        first.setIntRoutine(0, log.routine('i'));
        EXPECT_TRUE(chips.hasIntRoutine(0));
    }
    BenchSocketChipLibrary second(path);
    ASSERT_EQ(second.openDevice(0), 0);
    EXPECT_EQ(chips.openCount(0), 1);
    EXPECT_FALSE(chips.hasNotifyRoutine(0));
    EXPECT_FALSE(chips.hasIntRoutine(0));
    EXPECT_TRUE(log.events().empty()) << "closing a library tells its routines nothing";
}

TEST_F(BenchSocketTest, ASecondClientIsTurnedAwayWhileOneIsServed)
{
    BenchSocketChipLibrary first(path);
    ASSERT_EQ(first.openDevice(0), 0);
    BenchSocketChipLibrary second(path);
    second.setDeviceNotify(0, log.routine('n'));
    EXPECT_EQ(second.openDevice(0), -1);
    EXPECT_EQ(chips.openCount(0), 1);
    EXPECT_EQ(first.openDevice(0), 0) << "the first client is still served";
}

TEST(BenchSocketServer, AClientThatWentQuietMakesWayForTheNextOne)
{
    // With no silence allowed, any client that waits finds the quiet one dropped.
    testsupport::TempHome home;
    const std::string path = home.file("run/bench.sock").toStdString();
    platform::SimulatedChipLibrary chips;
    chips.plug(0, std::make_shared<bench::WireEnd>(std::make_shared<ScriptedUnit>()), false);
    bench::SocketServer server(chips, std::chrono::milliseconds(0));
    std::string error;
    ASSERT_TRUE(server.start(path, &error)) << error;

    RawClient quiet(path);
    ASSERT_TRUE(quiet.connected());
    BenchSocketChipLibrary waiting(path);
    EXPECT_EQ(waiting.openDevice(0), 0) << "served in place of the quiet client";
    EXPECT_TRUE(quiet.closedByServer());
    EXPECT_EQ(chips.openCount(0), 1);
}

TEST_F(BenchSocketTest, AClientRightAfterOnesThatHungUpIsAnswered)
{
    const Bytes open = {0x01, 0x04, 0, 0, 0, 0x00, 0, 0, 0};
    const Bytes opened = {0x41, 0x04, 0, 0, 0, 0x00, 0, 0, 0};

    // A burst of clients that each sent a request and hung up without reading the reply.
    for (int i = 0; i < 200; ++i) {
        RawClient gone(path);
        if (i % 2 == 0)
            gone.offer(open);
    }
    {
        RawClient next(path);
        next.send(open);
        EXPECT_EQ(next.receive(9), opened);
        EXPECT_FALSE(next.wasReset());
    }

    // The same, held still: the next client comes while the one served has a last request
    // and its hang-up waiting unread, because the server is busy sending it a reply larger
    // than the socket holds (it does not read).
    std::optional<RawClient> later;
    {
        RawClient first(path);
        first.send(open);
        ASSERT_EQ(first.receive(9), opened);
        first.send({0x06, 0x06, 0, 0, 0, 0x00, 0, 0, 0, 0x19, 0x00}); // a one-byte class 9 frame
        ASSERT_EQ(first.receive(9).size(), 9u);
        first.send({0x07, 0x08, 0, 0, 0, 0x00, 0, 0, 0, 0x00, 0x00, 0x10, 0x00}); // read 1 MiB
        ASSERT_TRUE(first.bytesCome()) << "the server is sending the long reply";
        first.send(open);
        later.emplace(path);
        later->send(open);
    }
    RawClient& next = *later;
    EXPECT_EQ(next.receive(9), opened) << "served, not turned away";
    EXPECT_FALSE(next.wasReset());
    EXPECT_EQ(chips.openCount(0), 1) << "the gone clients' opens were closed";
}

TEST_F(BenchSocketTest, AStoppedBenchIsAPulledChipAndItsRestartAReconnect)
{
    BenchSocketChipLibrary client(path);
    ASSERT_EQ(client.openDevice(0), 0);
    client.setDeviceNotify(0, log.routine('n'));
    client.setIntRoutine(0, log.routine('i'));

    server.stop();
    EXPECT_EQ(log.waitFor(1), (Events{{'n', 0}}));
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(client.openDevice(0), -1);
    EXPECT_EQ(client.openCount(0), 0);
    std::uint32_t length = 2;
    std::uint8_t reply[2];
    EXPECT_FALSE(client.memReadAddr0(0, reply, &length));
    EXPECT_EQ(chips.openCount(0), 0) << "the bench forgot the client's opens";

    std::string error;
    ASSERT_TRUE(server.start(path, &error)) << error;
    EXPECT_EQ(client.openDevice(0), 0);
    EXPECT_EQ(log.waitFor(2), (Events{{'n', 0}, {'n', 3}}));
    // The routines set before are installed at the bench again.
    length = std::uint32_t(kCommandFrame.size());
    client.memWriteAddr0(0, kCommandFrame.data(), &length);
    EXPECT_EQ(log.waitFor(3), (Events{{'n', 0}, {'n', 3}, {'i', 0}}));
}

TEST_F(BenchSocketTest, ServerAnswersInTheProtocolsBytes)
{
    RawClient raw(path);
    ASSERT_TRUE(raw.connected());
    // open chip 0 -> 0x41, i32 0
    raw.send({0x01, 0x04, 0, 0, 0, 0x00, 0, 0, 0});
    EXPECT_EQ(raw.receive(9), (Bytes{0x41, 0x04, 0, 0, 0, 0x00, 0, 0, 0}));
    // open chip 7 (no chip) -> 0x41, i32 -1
    raw.send({0x01, 0x04, 0, 0, 0, 0x07, 0, 0, 0});
    EXPECT_EQ(raw.receive(9), (Bytes{0x41, 0x04, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // interrupt routine of chip 0 on -> 0x45, empty
    raw.send({0x05, 0x05, 0, 0, 0, 0x00, 0, 0, 0, 0x01});
    EXPECT_EQ(raw.receive(5), (Bytes{0x45, 0, 0, 0, 0}));
    // parallel mode 2 -> 0x44, empty
    raw.send({0x04, 0x08, 0, 0, 0, 0x00, 0, 0, 0, 0x02, 0, 0, 0});
    EXPECT_EQ(raw.receive(5), (Bytes{0x44, 0, 0, 0, 0}));
    // write the one-byte class 9 frame -> the interrupt event and 0x46, u32 2, in either order
    raw.send({0x06, 0x06, 0, 0, 0, 0x00, 0, 0, 0, 0x19, 0x00});
    Bytes both = raw.receive(18);
    const Bytes written = {0x46, 0x04, 0, 0, 0, 0x02, 0, 0, 0};
    const Bytes interrupt = {0x81, 0x04, 0, 0, 0, 0, 0, 0, 0};
    Bytes writtenFirst = written, interruptFirst = interrupt;
    writtenFirst.insert(writtenFirst.end(), interrupt.begin(), interrupt.end());
    interruptFirst.insert(interruptFirst.end(), written.begin(), written.end());
    EXPECT_TRUE(both == writtenFirst || both == interruptFirst);
    // read 3 bytes -> 0x47 with 3 bytes: the reply nibbles 12 00 and a zero after them
    raw.send({0x07, 0x08, 0, 0, 0, 0x00, 0, 0, 0, 0x03, 0, 0, 0});
    EXPECT_EQ(raw.receive(8), (Bytes{0x47, 0x03, 0, 0, 0, 0x12, 0x00, 0x00}));
    // read from a chip that is not there -> fewer bytes than asked: none
    raw.send({0x07, 0x08, 0, 0, 0, 0x09, 0, 0, 0, 0x03, 0, 0, 0});
    EXPECT_EQ(raw.receive(5), (Bytes{0x47, 0, 0, 0, 0}));
    // close chip 0 -> 0x42, empty
    raw.send({0x02, 0x04, 0, 0, 0, 0x00, 0, 0, 0});
    EXPECT_EQ(raw.receive(5), (Bytes{0x42, 0, 0, 0, 0}));
    EXPECT_EQ(unit->commands.size(), 1u);
    EXPECT_EQ(unit->commands[0].transferClass, 9);
}

TEST_F(BenchSocketTest, AMessageOfOneMebibyteIsServed)
{
    RawClient raw(path);
    Bytes big = {0x06, 0x00, 0x00, 0x10, 0x00, 0x00, 0, 0, 0}; // write, 1 MiB payload, chip 0
    big.resize(5 + (1u << 20), 0);
    raw.send({0x01, 0x04, 0, 0, 0, 0x00, 0, 0, 0});
    raw.receive(9);
    raw.send(big);
    // The wire end refuses a frame this long, but the message itself was taken.
    EXPECT_EQ(raw.receive(9), (Bytes{0x46, 0x04, 0, 0, 0, 0xFC, 0xFF, 0x0F, 0x00}));
}

TEST_F(BenchSocketTest, BadMessagesEndTheConnectionAndForgetTheClient)
{
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"longer than 1 MiB", {0x06, 0x01, 0x00, 0x10, 0x00}},
        {"unknown type", {0x08, 0x04, 0, 0, 0, 0, 0, 0, 0}},
        {"a reply type from the client", {0x41, 0x04, 0, 0, 0, 0, 0, 0, 0}},
        {"open without a chip", {0x01, 0x02, 0, 0, 0, 0, 0}},
        {"read without a count", {0x07, 0x04, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient raw(path);
        raw.send({0x01, 0x04, 0, 0, 0, 0x00, 0, 0, 0});
        ASSERT_EQ(raw.receive(9).size(), 9u);
        raw.send(c.bytes);
        EXPECT_TRUE(raw.closedByServer());
    }
    BenchSocketChipLibrary client(path);
    ASSERT_EQ(client.openDevice(0), 0);
    EXPECT_EQ(chips.openCount(0), 1) << "the dropped clients' opens were closed";
}

TEST(BenchSocketServer, RefusesPathsItCannotServeSafely)
{
    testsupport::TempHome home;
    platform::SimulatedChipLibrary chips;
    bench::SocketServer server(chips);
    std::string error;
    EXPECT_FALSE(server.start(home.path().toStdString() + "/" + std::string(100, 'x'), &error));
    EXPECT_FALSE(error.empty());

    const std::string open = home.file("open").toStdString();
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    EXPECT_FALSE(server.start(open + "/bench.sock", &error));
    EXPECT_NE(error.find("0700"), std::string::npos);

    // The socket's own folder is made, never a folder above it.
    const std::string gone = home.file("gone").toStdString();
    EXPECT_FALSE(bench::SocketServer::canServe(gone + "/run/bench.sock", &error));
    EXPECT_FALSE(server.start(gone + "/run/bench.sock", &error));
    EXPECT_EQ(error, "the bench socket folder " + gone + "/run cannot be made: " + gone + " does not exist");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(gone)));

    const std::string path = home.file("run/bench.sock").toStdString();
    ASSERT_TRUE(server.start(path, &error)) << error;
    bench::SocketServer other(chips);
    EXPECT_FALSE(other.start(path, &error)) << "a bench serves there already";
    server.stop();
    EXPECT_TRUE(other.start(path, &error)) << error;
    other.stop();

    // A socket file left by a bench that died is replaced.
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = testsupport::unixAddress(path);
    ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(dead);
    EXPECT_TRUE(other.start(path, &error)) << error;
    BenchSocketChipLibrary client(path);
    EXPECT_EQ(client.openDevice(0), -1) << "served, no chip plugged";
    EXPECT_TRUE(client.isConnected());
}

} // namespace

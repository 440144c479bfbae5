#pragma once
// Serves a chip library (in kavrel-bench: a SimulatedChipLibrary with WireEnds plugged in)
// to one client at a time over a Unix stream socket, in the protocol of
// platform/benchsocketchiplibrary.h.
//
// One thread polls the listening socket and the client; requests are answered in order.
// Events reach the client from the chip library's own thread through the routines this
// server installs for the chips whose routines the client turned on. A second client is
// accepted and closed at once while one is served, unless the one served has hung up (its
// last requests are still carried out) or has sent nothing for `silenceLimit`: that one
// is dropped and the newcomer served, so that a client that connected and went quiet
// cannot hold the bench's only slot. When a client goes, its routines are
// removed and its opens closed. A message longer than 1 MiB, of unknown type or with a
// payload that does not fit its type ends the connection.
#include "platform/chiplibrary.h"

#include <chrono>
#include <memory>
#include <string>

namespace bench {

class SocketServer {
public:
    explicit SocketServer(platform::ChipLibrary& chips,
                          std::chrono::milliseconds silenceLimit = std::chrono::seconds(5));
    ~SocketServer(); // stops
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Whether `path` can be served, judged without making or changing anything: 1 to 99
    // bytes long; its folder of mode 0700, or missing in a folder that is there; at the
    // path nothing, or a socket at which no bench serves. False with the reason in `error`.
    static bool canServe(const std::string& path, std::string* error = nullptr);
    // Serves at `path` when canServe: makes the socket's folder (not its parents) with mode
    // 0700 when missing and replaces a stale socket file. On failure returns false and
    // says why in `error`.
    bool start(const std::string& path, std::string* error = nullptr);
    // Ends the client's connection (forgetting its routines and opens), stops the thread
    // and removes the socket file. Safe to call twice.
    void stop();
    bool isServing() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace bench

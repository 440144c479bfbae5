#pragma once
// The chip library of a bench that runs in another process (kavrel-bench), reached over a
// Unix stream socket.
//
// Messages both ways: u8 type, u32 length (payload bytes), payload; integers little-endian.
// Requests carry u32 chip first, then their own fields:
//   1 open, 2 close, 3 notify routine on/off (u8), 4 parallel mode (u32),
//   5 interrupt routine on/off (u8), 6 write (the bytes), 7 read (u32 count).
// Each request gets one reply of type 0x40 + request type, in order: open -> i32 result,
// write -> u32 written, read -> the bytes read (fewer than asked: the read failed), the
// others -> empty. Events at any time: 0x80 notice (i32 status), 0x81 interrupt (i32 status),
// sent only for chips with that routine on. A message longer than 1 MiB or of unknown type
// ends the connection.
//
// This client: a reader thread calls the routines for events and hands replies to the
// caller, who waits at most `replyWait` (1 s) for one. A missing reply or a closed socket
// counts as a pulled chip: the installed notify routines hear 0, opens are forgotten and
// later calls fail. Each open tries to reconnect; a reconnect (once the bench answers on
// it) raises notice 3 and installs the routines that are set here again at the bench.
// Events name no chip: a notice goes to every installed notify routine, an interrupt to
// every installed interrupt routine. Routines must not call back into this library.
#include "platform/bytes.h"
#include "platform/chiplibrary.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

namespace benchsocket {

enum Request : std::uint8_t {
    kOpen = 1,
    kClose = 2,
    kNotifyRoutine = 3,
    kParaMode = 4,
    kIntRoutine = 5,
    kWrite = 6,
    kRead = 7,
};
constexpr std::uint8_t kReplyBase = 0x40;
constexpr std::uint8_t kNoticeEvent = 0x80;
constexpr std::uint8_t kInterruptEvent = 0x81;
constexpr std::uint32_t kMaxPayload = 1u << 20;
constexpr std::size_t kHeaderSize = 5;
// sun_path holds 108 bytes; the bench keeps its socket path shorter than 100.
constexpr std::size_t kMaxPathBytes = 99;

void putU32(Bytes& bytes, std::uint32_t value);
std::uint32_t getU32(const std::uint8_t* bytes);
// One whole message: type, length, payload.
Bytes message(std::uint8_t type, const Bytes& payload);
// Blocking whole-buffer socket I/O; false on error or end of stream.
bool readFull(int fd, std::uint8_t* buffer, std::size_t size);
bool writeFull(int fd, const std::uint8_t* buffer, std::size_t size);

} // namespace benchsocket

class BenchSocketChipLibrary : public ChipLibrary {
public:
    explicit BenchSocketChipLibrary(std::string socketPath,
                                    std::chrono::milliseconds replyWait = std::chrono::seconds(1));
    ~BenchSocketChipLibrary() override;
    BenchSocketChipLibrary(const BenchSocketChipLibrary&) = delete;
    BenchSocketChipLibrary& operator=(const BenchSocketChipLibrary&) = delete;

    bool isConnected() const;
    // Opens counted here for `index` on the current connection.
    int openCount(std::int32_t index) const;

    std::int32_t openDevice(std::int32_t index) override;
    void closeDevice(std::int32_t index) override;
    bool setDeviceNotify(std::int32_t index, Routine routine) override;
    bool setParaMode(std::int32_t index, std::int32_t mode) override;
    bool setIntRoutine(std::int32_t index, Routine routine) override;
    bool memWriteAddr0(std::int32_t index, const std::uint8_t* buffer, std::uint32_t* length) override;
    bool memReadAddr0(std::int32_t index, std::uint8_t* buffer, std::uint32_t* length) override;
    void stop() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform

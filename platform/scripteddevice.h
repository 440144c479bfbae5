#pragma once
// A device behind a simulated chip that answers from a script, for tests of the link:
// every write is kept; a write takes the next scripted reply (when there is one), makes
// it the bytes that reads serve and raises the interrupt from inside the write, as a
// unit that answers at once does. Safe to use from several threads.
#include "platform/bytes.h"
#include "platform/simulatedchiplibrary.h"

#include <deque>
#include <mutex>
#include <vector>

namespace platform {

class ScriptedDevice : public SimulatedDevice {
public:
    // The reply to a later write, in order. interrupt = false: the reply is served to
    // reads but no interrupt is raised (a unit that never signals).
    void queueReply(Bytes reply, bool interrupt = true);
    // The bytes reads serve from now on, without a write and without an interrupt.
    void setReadData(Bytes data);
    // Raises the interrupt now (from the caller's thread).
    void raise() { raiseInterrupt(); }

    std::vector<Bytes> writes() const;
    int readCount() const;
    std::int32_t mode() const;

    void hostWrite(const std::uint8_t* data, std::size_t size) override;
    // Serves the first `size` bytes of the current reply; fewer when it is shorter.
    std::size_t hostRead(std::uint8_t* buffer, std::size_t size) override;
    void hostSetMode(std::int32_t mode) override;

private:
    struct Reply {
        Bytes bytes;
        bool interrupt;
    };
    mutable std::mutex mutex_;
    std::deque<Reply> script_;
    Bytes current_;
    std::vector<Bytes> writes_;
    int reads_ = 0;
    std::int32_t mode_ = 0;
};

} // namespace platform

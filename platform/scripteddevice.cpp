/*
 * Host writes step through a queue of replies under one mutex, so a reader never sees a write
 * logged without its reply in place.
 */
#include "platform/scripteddevice.h"

#include <algorithm>

namespace platform {

void ScriptedDevice::queueReply(Bytes reply, bool interrupt)
{
    std::lock_guard lock(mutex_);
    script_.push_back({std::move(reply), interrupt});
}

void ScriptedDevice::setReadData(Bytes data)
{
    std::lock_guard lock(mutex_);
    current_ = std::move(data);
}

std::vector<Bytes> ScriptedDevice::writes() const
{
    std::lock_guard lock(mutex_);
    // Copied under the lock, so the caller's list stays fixed while later writes are logged.
    return writes_;
}

int ScriptedDevice::readCount() const
{
    std::lock_guard lock(mutex_);
    return reads_;
}

std::int32_t ScriptedDevice::mode() const
{
    std::lock_guard lock(mutex_);
    return mode_;
}

void ScriptedDevice::hostWrite(const std::uint8_t* data, std::size_t size)
{
    bool raise = false;
    {
        std::lock_guard lock(mutex_);
        writes_.emplace_back(data, data + size);
        // With the script empty, current_ stays as it is: reads keep serving the last bytes and no
        // interrupt follows.
        if (!script_.empty()) {
            current_ = std::move(script_.front().bytes);
            raise = script_.front().interrupt;
            script_.pop_front();
        }
    }
    if (raise)
        raiseInterrupt();  // outside the lock: the library may call back at once
}

std::size_t ScriptedDevice::hostRead(std::uint8_t* buffer, std::size_t size)
{
    std::lock_guard lock(mutex_);
    ++reads_;
    // Nothing is consumed: with 5 bytes held, a read of 3 gets the first 3, and so does the next.
    const std::size_t n = std::min(size, current_.size());
    std::copy_n(current_.begin(), n, buffer);
    return n;
}

void ScriptedDevice::hostSetMode(std::int32_t mode)
{
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

} // namespace platform

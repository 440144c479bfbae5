#pragma once
// Helpers of the bench socket tests: an event log for a chip library's routines (waits
// are bounded) and a socket address.
#include "platform/chiplibrary.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <string>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace testsupport {

inline sockaddr_un unixAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Records what a chip library's routines were told, from whatever thread calls them.

class EventLog {
public:
    using Events = std::vector<std::pair<char, int>>;

    // A routine that logs (kind, status).
    platform::ChipLibrary::Routine routine(char kind)
    {
        return [this, kind](std::int32_t status) {
            std::lock_guard lock(mutex_);
            events_.push_back({kind, status});
            changed_.notify_all();
        };
    }
    // Waits until `count` events came in (a few seconds at most); returns them all.
    Events waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return events_.size() >= count; });
        return events_;
    }
    Events events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Events events_;
};

} // namespace testsupport

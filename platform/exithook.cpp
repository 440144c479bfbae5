#include "platform/exithook.h"

#include <cstdlib>
#include <utility>

namespace platform {

namespace {

// Plain values, which no exit handler destroys before the hook's own.
ExitHook* armed = nullptr;
bool registered = false;

} // namespace

ExitHook::ExitHook(std::function<void()> work) : work_(std::move(work))
{
    if (!registered)
        registered = std::atexit(&ExitHook::run) == 0;
    armed = this;
}

ExitHook::~ExitHook()
{
    if (armed == this)
        armed = nullptr;
}

void ExitHook::run()
{
    if (ExitHook* hook = std::exchange(armed, nullptr); hook && hook->work_)
        hook->work_();
}

} // namespace platform

#pragma once
// Work that must still be done when the process is ended through exit() while main is
// still running: Qt's X11 platform ends the program so (exit(1)) once the connection to
// the X server breaks, as a logout under openbox or icewm ends the server before its
// clients. While an ExitHook lives, such an exit runs its work once, from the exit
// handlers, on the thread that called exit(). Main's own objects still stand then, but
// function-local statics made after the hook and every thread-local object of that thread
// are already destroyed, and no event loop runs again: the work touches no widget, shows
// nothing and needs no such object. A static it reaches is made never to be destroyed
// (`static T& x = *new T;`, as the safe writer's fault state), and it uses no regular
// expression (Qt keeps their matching stack thread-local).
//
// One hook at a time. A hook that is gone (main went on to its own end) runs nothing.
#include <functional>

namespace platform {

class ExitHook {
public:
    explicit ExitHook(std::function<void()> work);
    ~ExitHook();
    ExitHook(const ExitHook&) = delete;
    ExitHook& operator=(const ExitHook&) = delete;

private:
    static void run();
    std::function<void()> work_;
};

} // namespace platform

#pragma once
// How Kavrel ends when the system asks it to: SIGTERM (a shutdown, the end of a session),
// SIGHUP (its terminal closed) or SIGINT (Ctrl+C), each unless it was ignored from the
// start (nohup, a background job). Every box and dialog, open then or shown later, closes
// as Esc closes it, nothing chosen in it being carried out, and once the window runs its
// orderly exit is queued: the transaction in flight ends first, the unit records are
// written back, the program ends with status 0.
#include "platform/exitsignals.h"
#include "platform/modalexit.h"

#include <QString>

#include <functional>

namespace console {

class MainForm;

class SystemEnd {
public:
    // `closedBox`: told the title and the text of each message box closed so.
    explicit SystemEnd(std::function<void(const QString& title, const QString& text)> closedBox);
    SystemEnd(const SystemEnd&) = delete;
    SystemEnd& operator=(const SystemEnd&) = delete;

    // The end was asked for: a start that has not shown the window yet does not show it.
    bool asked() const { return modals_.engaged(); }
    // The window whose loop takes the exit; null while there is none. An end asked for
    // already is queued at once.
    void setWindow(MainForm* form);

private:
    void ask();

    platform::ModalExit modals_;
    MainForm* form_ = nullptr;
    platform::ExitSignals signals_;
};

} // namespace console

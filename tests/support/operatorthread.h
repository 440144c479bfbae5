#pragma once
// The operator's steps on a thread of the test beside the program's own. The program runs
// on the user-interface thread as it runs for the operator, the loops of its open menus
// and boxes included (a step taken on that thread would wait for them to end), while the
// steps send real input through the X server and read what the server shows. A step that
// needs the program calls into it through onProgram().
#include "tests/support/realinput.h"
#include "tests/support/xserver.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMetaObject>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace realinput {

class OperatorThread : private QAbstractNativeEventFilter {
public:
    // `window`: a window of the program, to which settle() sends its marks.
    explicit OperatorThread(xcb_window_t window) : window_(window) { qApp->installNativeEventFilter(this); }
    ~OperatorThread() override { qApp->removeNativeEventFilter(this); }
    OperatorThread(const OperatorThread&) = delete;
    OperatorThread& operator=(const OperatorThread&) = delete;

    // Runs `steps` on a thread of their own, with a connection of their own for the
    // operator's input; the calling (user-interface) thread handles the program's events
    // until they have ended. What they leave open (a menu, a box) is closed then, so that
    // the program's loops return.
    void run(const std::function<void(RealInput&)>& steps)
    {
        std::atomic<bool> done{false};
        std::thread thread([&] {
            {
                RealInput input;
                steps(input);
            }
            closeWhatIsOpen();
            done = true;
            QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);  // wakes the loop below
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        thread.join();
    }

    // Runs `f` on the program's thread, inside whatever loop runs there, and returns its
    // result. Only from the steps' thread.
    template <typename F>
    static std::invoke_result_t<F> onProgram(F f)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            QMetaObject::invokeMethod(qApp, std::move(f), Qt::BlockingQueuedConnection);
        } else {
            std::invoke_result_t<F> result{};
            QMetaObject::invokeMethod(qApp, std::move(f), Qt::BlockingQueuedConnection, &result);
            return result;
        }
    }

    // Returns once the program has handled all the input sent before and the X server
    // holds what it did on it at once (a menu closed): a mark sent through the server
    // after the input has reached the program, its loop has come round since, and what it
    // asked of the server is done. False when the mark does not arrive.
    bool settle(RealInput& input)
    {
        const std::uint32_t mark = ++marksSent_;
        input.sendClientMessage(window_, kMarkType, {mark, 0, 0, 0, 0});
        if (!waitUntil([&] { return marksSeen_.load() >= mark; }))
            return false;
        onProgram([] {});
        onProgram([] { xserver::syncWithProgram(); });
        return true;
    }

    // Sends `action`, then waits until `shown()` gives `expected` and the program has
    // taken the input. Returns what went wrong, empty when nothing did.
    std::string expectAfter(RealInput& input, const Action& action, const xserver::WindowPlaces& places,
                            const std::function<QString()>& shown, const QString& expected)
    {
        action.sendWith(input, places);
        waitUntil([&] { return shown() == expected; });
        if (!settle(input))
            return "the program did not take " + action.said();
        const QString now = shown();
        if (now == expected)
            return {};
        return "after " + action.said() + " the X server shows \"" + now.toStdString() + "\", not \"" +
               expected.toStdString() + "\"";
    }

    // Polls `done` from the steps' thread until it holds, at most `ms`.
    static bool waitUntil(const std::function<bool()>& done, int ms = 10000)
    {
        for (QDeadlineTimer deadline(ms); !deadline.hasExpired(); std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
            if (done())
                return true;
        }
        return done();
    }

    // Closes the program's open popups and boxes, innermost first, as Esc would.
    static void closeWhatIsOpen()
    {
        for (int i = 0; i < 50; ++i) {
            const bool closed = onProgram([] {
                if (QWidget* popup = QApplication::activePopupWidget()) {
                    popup->close();
                    return true;
                }
                if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    box->reject();
                    return true;
                }
                return false;
            });
            if (!closed)
                return;
        }
    }

private:
    static constexpr const char* kMarkType = "KAVREL_TEST_INPUT_MARK";

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->window != window_ || client->type != markAtom_)
            return false;
        marksSeen_ = client->data.data32[0];
        return true;
    }

    xcb_window_t window_;
    xcb_atom_t markAtom_ = xserver::XServer().atom(kMarkType);
    std::uint32_t marksSent_ = 0;
    std::atomic<std::uint32_t> marksSeen_{0};
};

} // namespace realinput

#pragma once
// An end of the program that the system asked for (a signal) does not wait for the
// operator. Once engaged, every modal dialog, open then or shown later, is closed as Esc
// closes it: a message box by its Esc button (Cancel, else No, else its one button), an
// input box or a file dialog cancelled. Nothing chosen in it is carried out, and the code
// that showed it goes on as after Esc. A dialog whose Esc may leave it open (it asks
// first) implements ExitClosable and closes in its own way.
//
// The text of each message box closed so is handed on (the programs write it to standard
// error), so that what it said, a write that failed say, is not lost with it.
#include <QObject>
#include <QString>

#include <functional>

class QDialog;

namespace platform {

// A modal dialog that leaves in its own way when the program is asked to end: nothing in
// it is saved or sent, and work under way in it that must not be cut (a transfer) ends
// first.
class ExitClosable {
public:
    virtual void closeForExit() = 0;

protected:
    ~ExitClosable() = default;
};

class ModalExit : public QObject {
public:
    // `closedBox`: called with the title and the text of each message box closed.
    explicit ModalExit(std::function<void(const QString& title, const QString& text)> closedBox = {});
    ~ModalExit() override;
    ModalExit(const ModalExit&) = delete;
    ModalExit& operator=(const ModalExit&) = delete;

    // From now on every modal dialog closes as Esc closes it: those open now and every one
    // shown later. Asked again, it does nothing more.
    void engage();
    bool engaged() const { return engaged_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Closes the dialog from the event loop, once its own loop runs.
    void closeSoon(QDialog* dialog);
    void close(QDialog& dialog);

    std::function<void(const QString&, const QString&)> closedBox_;
    bool engaged_ = false;
};

} // namespace platform

#pragma once
// MyInputBox: the small modal box in which the operator types one channel number. Only
// digits and Backspace can be typed; the number is kept within 1 and the highest channel
// when the box loses the focus and when it is confirmed (Enter or "确定"). Closing the
// box by its frame cancels: the caller gets nothing and sends nothing.
#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class Prompter;
class Ticker;
}

namespace console {

struct ChannelRequest {
    QString caption;    // the window's caption
    QString label;      // the prompt
    QString text;       // the initial number
    std::uint8_t highest = 0;  // the highest channel accepted
};

// Asks for one channel: the confirmed text, or nothing when the box was closed.
class ChannelPrompt {
public:
    virtual ~ChannelPrompt() = default;
    virtual std::optional<QString> askChannel(const ChannelRequest& request) = 0;
};

class MyInputBox : public QDialog {
public:
    MyInputBox(platform::Prompter& prompter, QWidget* parent = nullptr);

    // Each showing starts from the texts the caller sets.
    void setup(const ChannelRequest& request);
    // The number as confirmed, or nothing while the box was not confirmed.
    const std::optional<QString>& result() const { return result_; }

    QLabel* Label_Title = nullptr;
    QLineEdit* Text_Value = nullptr;
    QPushButton* Command_OK = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void limit();
    void confirm();

    platform::Prompter& prompter_;
    std::uint8_t highest_ = 0;
    std::optional<QString> result_;
    bool limiting_ = false;
};

// The box shown modally over its owner, with the poll timer (when given) suspended.
class ChannelInputBoxPrompt : public ChannelPrompt {
public:
    ChannelInputBoxPrompt(platform::Prompter& prompter, QWidget* owner, platform::Ticker* pollTimer = nullptr)
        : prompter_(prompter), owner_(owner), pollTimer_(pollTimer)
    {
    }
    std::optional<QString> askChannel(const ChannelRequest& request) override;

private:
    platform::Prompter& prompter_;
    QWidget* owner_;
    platform::Ticker* pollTimer_;
};

} // namespace console

#pragma once
// A prompter that suspends tickers while each of its boxes is open: a poll loop or a
// download timer must not tick into the nested event loop of a modal box.
#include "platform/prompter.h"

#include <initializer_list>
#include <vector>

namespace platform {

class Ticker;

class SuspendingPrompter : public Prompter {
public:
    SuspendingPrompter(Prompter& inner, Ticker& ticker) : inner_(inner), tickers_{&ticker} {}
    SuspendingPrompter(Prompter& inner, std::initializer_list<Ticker*> tickers) : inner_(inner), tickers_(tickers) {}

    BoxAnswer message(const MessageBoxSpec& box) override;
    std::optional<QString> input(const InputBoxSpec& box) override;
    std::optional<QString> openFile(const FileDialogSpec& dialog) override;
    std::optional<QString> saveFile(const FileDialogSpec& dialog) override;

private:
    // Suspends every ticker for the lifetime of the object.
    class Suspension {
    public:
        explicit Suspension(const std::vector<Ticker*>& tickers);
        ~Suspension();
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        const std::vector<Ticker*>& tickers_;
    };

    Prompter& inner_;
    std::vector<Ticker*> tickers_;
};

} // namespace platform

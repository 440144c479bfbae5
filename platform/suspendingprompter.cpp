/*
 * Each box call keeps a Suspension on the stack, so the tickers are suspended before the inner
 * prompter runs and resumed after it returns or throws.
 */
#include "platform/suspendingprompter.h"

#include "platform/ticksource.h"

namespace platform {

SuspendingPrompter::Suspension::Suspension(const std::vector<Ticker*>& tickers) : tickers_(tickers)
{
    for (Ticker* ticker : tickers_)
        ticker->suspend();
}

SuspendingPrompter::Suspension::~Suspension()
{
    // Takes back one count per ticker: with two boxes nested, closing the inner one leaves 1, not
    // 0.
    for (Ticker* ticker : tickers_)
        ticker->resume();
}

BoxAnswer SuspendingPrompter::message(const MessageBoxSpec& box)
{
    Suspension s(tickers_);
    return inner_.message(box);
}

std::optional<QString> SuspendingPrompter::input(const InputBoxSpec& box)
{
    Suspension s(tickers_);
    return inner_.input(box);
}

std::optional<QString> SuspendingPrompter::openFile(const FileDialogSpec& dialog)
{
    Suspension s(tickers_);
    return inner_.openFile(dialog);
}

std::optional<QString> SuspendingPrompter::saveFile(const FileDialogSpec& dialog)
{
    Suspension s(tickers_);
    return inner_.saveFile(dialog);
}

} // namespace platform

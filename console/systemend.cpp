/*
 * Turns an exit signal into two steps, closing the modal boxes and then telling the window's loop,
 * whichever of signal and window comes first.
 */
#include "console/systemend.h"

#include "console/mainform.h"

namespace console {

SystemEnd::SystemEnd(std::function<void(const QString& title, const QString& text)> closedBox)
    : modals_(std::move(closedBox)), signals_([this](int) { ask(); })
{
}

void SystemEnd::setWindow(MainForm* form)
{
    form_ = form;
    if (form_ && asked())
        form_->loop().endAsked();
}

void SystemEnd::ask()
{
    modals_.engage();
    if (form_)
        form_->loop().endAsked();
}

} // namespace console

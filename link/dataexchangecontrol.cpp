/*
 * Shows the exchange's progress as a bar that fills the widget. The constructor hooks
 * ProgressChanged, so each reported value, on a scale of 0 to 100, moves the bar without polling.
 */
#include "link/dataexchangecontrol.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace unitlink {

DataExchangeControl::DataExchangeControl(CommunicateModule& module, platform::TickerFactory& tickers,
                                         QWidget* parent)
    : QWidget(parent), exchange_(module, tickers), bar_(new QProgressBar(this))
{
    bar_->setRange(0, 100);
    bar_->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
    exchange_.ProgressChanged = [this](int value) { bar_->setValue(value); };
}

} // namespace unitlink

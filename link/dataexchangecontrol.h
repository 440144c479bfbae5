#pragma once
// The transaction layer as a control: a thin widget around DataExchange whose progress
// bar fills it and shows the transaction's progress.
#include "link/dataexchange.h"

#include <QWidget>

class QProgressBar;

namespace unitlink {

class DataExchangeControl : public QWidget {
public:
    DataExchangeControl(CommunicateModule& module, platform::TickerFactory& tickers, QWidget* parent = nullptr);

    DataExchange& logic() { return exchange_; }
    const DataExchange& logic() const { return exchange_; }
    QProgressBar* ProgressBar1() const { return bar_; }

private:
    DataExchange exchange_;
    QProgressBar* bar_;
};

} // namespace unitlink

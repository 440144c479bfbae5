#pragma once
// Command layer of the unit link, the control the rest of Kavrel calls: picks the
// transfer class and reply length of each command code, marks an application download,
// starts the transaction, and forwards the link's three events with the unit index first.
#include "link/dataexchangecontrol.h"

#include <QWidget>

#include <cstdint>
#include <functional>

namespace unitlink {

struct CommandRoute {
    std::int32_t transferClass = 0;  // 0: the code has none and is refused
    std::int32_t replyLength = 0;    // IOLong: the data bytes a read asks for
    bool application = false;        // packet header byte 14
};

// The route of a command code; codes 22, 25, 38 and 60 take their length from the
// parameters (parameter2 x 256 + parameter1).
CommandRoute RouteCommand(std::int32_t command, std::uint8_t parameter1, std::uint8_t parameter2);

class USBGJ : public QWidget {
public:
    USBGJ(std::int16_t index, CommunicateModule& module, platform::TickerFactory& tickers,
          QWidget* parent = nullptr);

    std::int16_t index() const { return index_; }

    void Terminate(std::int32_t id);
    void USBOpen(std::int32_t id);
    std::int32_t PortNumber();
    // Starts the transaction of one command; the outcome comes as DataReceived or
    // TransferTimeout (a refused command times out on the next 1 ms tick).
    void Send(std::int32_t id, std::int32_t command, const platform::Bytes& data, std::uint8_t parameter1 = 0,
              std::uint8_t parameter2 = 0, std::uint8_t parameter3 = 0, std::uint8_t parameter4 = 0);
    std::vector<std::int32_t> PortID() const;
    std::int16_t ProgressValue() const;
    void setProgressValue(std::int16_t value);

    DataExchangeControl& exchange() { return exchange_; }

    // Events, the unit index first.
    std::function<void(std::int16_t index, std::int16_t status)> DeviceNotify;
    std::function<void(std::int16_t index, const platform::Bytes& data)> DataReceived;
    std::function<void(std::int16_t index, std::uint8_t& status)> TransferTimeout;

private:
    std::int16_t index_;
    DataExchangeControl exchange_;
};

} // namespace unitlink

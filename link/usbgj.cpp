/*
 * Turns a command code into a transaction: Send looks up its route with RouteCommand and hands the
 * class, reply length and application mark to the DataExchange inside exchange_. The remaining
 * calls pass straight through to that same object. Its three callbacks are taken over in the
 * constructor and raised again with index_ in front, so one handler can serve several units.
 */
#include "link/usbgj.h"

#include <QVBoxLayout>

namespace unitlink {

CommandRoute RouteCommand(std::int32_t command, std::uint8_t parameter1, std::uint8_t parameter2)
{
    // parameter1 is the low byte: 131 and 9 give 9 * 256 + 131 = 2435. The largest result is
    // 65535.
    const std::int32_t fromParameters = parameter2 * 256 + parameter1;
    switch (command) {
    case 1: return {7, 26};
    case 17: return {7, 0};
    case 20: return {4, 2435};
    case 22:
    case 25: return {5, fromParameters};
    case 23: return {7, 576};
    case 24: return {7, 262};
    case 26: return {7, 2435};
    case 27: return {7, 200};
    case 28: return {7, 10};
    case 29: return {7, 192};
    case 30: return {7, 267};
    case 31: return {7, 11};
    case 32:
    case 33: return {7, 2000};
    case 34: return {7, 8};
    case 35: return {7, 3};
    case 38: return {8, fromParameters};
    case 39: return {8, 2000};
    case 60: return {5, fromParameters, true};
    case 62: return {9, 0};
    default: break;
    }
    // Plain commands: 2-16, 18, 19, 21, 36, 37, 40-59, 61.
    if (command >= 2 && command <= 61)
        return {6, 0};
    // Codes below 1 and above 62 end here with transferClass 0, the refused route.
    return {};
}

USBGJ::USBGJ(std::int16_t index, CommunicateModule& module, platform::TickerFactory& tickers, QWidget* parent)
    : QWidget(parent), index_(index), exchange_(module, tickers, this)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&exchange_);
    DataExchange& logic = exchange_.logic();
    // The handler is looked up when the event arrives, so it may be set after construction; while
    // it is empty, the event is dropped.
    logic.DeviceNotify = [this](std::int16_t status) {
        if (DeviceNotify)
            DeviceNotify(index_, status);
    };
    logic.DataReceived = [this](const platform::Bytes& data) {
        if (DataReceived)
            DataReceived(index_, data);
    };
    // status goes on by reference, so a value the handler writes reaches the caller; without a
    // handler it stays unchanged.
    logic.TransferTimeout = [this](std::uint8_t& status) {
        if (TransferTimeout)
            TransferTimeout(index_, status);
    };
}

void USBGJ::Terminate(std::int32_t id)
{
    exchange_.logic().Terminal(id);
}

void USBGJ::USBOpen(std::int32_t id)
{
    exchange_.logic().OpenUSB(id);
}

std::int32_t USBGJ::PortNumber()
{
    return exchange_.logic().PortNumber();
}

void USBGJ::Send(std::int32_t id, std::int32_t command, const platform::Bytes& data, std::uint8_t parameter1,
                 std::uint8_t parameter2, std::uint8_t parameter3, std::uint8_t parameter4)
{
    const CommandRoute route = RouteCommand(command, parameter1, parameter2);
    exchange_.logic().Communicate(route.transferClass, id, static_cast<std::uint8_t>(command), data, parameter1,
                                  parameter2, parameter3, parameter4, route.replyLength, route.application);
}

std::vector<std::int32_t> USBGJ::PortID() const
{
    return exchange_.logic().USBID();
}

std::int16_t USBGJ::ProgressValue() const
{
    return exchange_.logic().ProgressValue();
}

void USBGJ::setProgressValue(std::int16_t value)
{
    exchange_.logic().setProgressValue(value);
}

} // namespace unitlink

#pragma once
// The operator's commands of a unit panel: its six buttons, the tools of its menu bar
// Show_Bar and the double-click on its title label (service mode). Each entry point asks
// the confirmations, channels and files its command needs and then queues the command for
// the unit; the poll loop sends it. One table holds every button and tool.
#include "console/channelinput.h"
#include "console/operatorconsole.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace console {

class OperatorCommands {
public:
    // `serviceCodeHash` gives the stored hash of the service access code (settings.ini
    // [Access] ServiceCode when not given).
    OperatorCommands(OperatorConsole& console, ChannelPrompt& channels,
                     std::function<QString()> serviceCodeHash = {});

    // A click on panel button `key` (Command_StartupCKQ, ...) of panel `index`. True when
    // a command was queued.
    bool buttonClicked(std::int16_t index, const QString& key);
    // A click on menu tool `key` of Show_Bar(index): Menu_Unit := index, then the tool's
    // action. True when a command was queued.
    bool toolClicked(std::int16_t index, const QString& key);
    // A double-click on Show_Label(index): service mode off, or on after the access code.
    void labelDoubleClicked(std::int16_t index);

    // Tools that stay disabled whatever the unit's state: the unit reset "采集器复位"
    // (the link cannot send code 17).
    static bool alwaysDisabled(const QString& key);
    static QStringList buttonKeys();
    static QStringList toolKeys();

private:
    struct Entry;
    bool run(std::int16_t index, const Entry& entry);
    bool plain(std::int16_t index, std::int32_t code, std::int32_t para1 = 0, std::int32_t para2 = 0);
    bool ask(const QString& text, platform::BoxIcon icon, platform::BoxButtons buttons);
    bool statusInitialization(std::int16_t index);
    bool oneChannel(std::int16_t index);
    bool channelRange(std::int16_t index, std::int32_t code);
    std::optional<std::int32_t> channel(std::int16_t index, const ChannelRequest& request);
    bool selfCheck(std::int16_t index);
    bool sendFile(std::int16_t index, std::int32_t code);
    bool application(std::int16_t index);
    bool rawCommand(std::int16_t index);
    bool readComm(std::int16_t index);
    bool online(std::int16_t index);
    void tell(const QString& text, platform::BoxIcon icon);

    OperatorConsole& console_;
    ChannelPrompt& channels_;
    std::function<QString()> serviceCodeHash_;
};

} // namespace console

/*
 * Wires the widgets of one unit panel to the shared operator commands. Each handler carries the
 * unit index, and for a button its key, so one OperatorCommands object can serve several panels.
 * Missing widgets are skipped.
 */
#include "console/operatorpanel.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace console {

namespace {

// Hands a double-click on the label to the service-mode switch.
class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true ends the event here, so the label does not handle the double-click
        // itself; other events take the normal path.
        if (event->type() == QEvent::MouseButtonDblClick) {
            action_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

} // namespace

void connectOperatorCommands(UnitPanel& panel, std::int16_t index, OperatorCommands& commands)
{
    const std::pair<QPushButton*, const char*> buttons[] = {
        {panel.Command_StartupCKQ, "Command_StartupCKQ"},
        {panel.Command_Statusinitialization, "Command_Statusinitialization"},
        {panel.Command_SenorZero_YL, "Command_SenorZero_YL"},
        {panel.Command_AddP0, "Command_AddP0"},
        {panel.Command_SenorZero_WY, "Command_SenorZero_WY"},
        {panel.Command_TestBegin, "Command_TestBegin"},
    };
    for (const auto& [button, key] : buttons) {
        if (!button)
            continue;
        const QString name = QString::fromUtf8(key);
        // The button is also the context object, so the connection ends with it. The lambda copies
        // index and name but holds commands by reference.
        QObject::connect(button, &QPushButton::clicked, button,
                         [&commands, index, name] { commands.buttonClicked(index, name); });
    }
    if (panel.Show_Bar)
        panel.Show_Bar->setToolClickHandler(
            [&commands, index](platform::MenuTool& tool) { commands.toolClicked(index, tool.key()); });
    // The label is the filter's parent and deletes it, so nothing else has to keep or free the
    // filter.
    if (panel.Show_Label)
        panel.Show_Label->installEventFilter(
            new DoubleClickFilter(panel.Show_Label, [&commands, index] { commands.labelDoubleClicked(index); }));
}

} // namespace console

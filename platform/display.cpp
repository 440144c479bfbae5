#include "platform/display.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace platform {

QString missingDisplay()
{
    const QString platformName = qEnvironmentVariable("QT_QPA_PLATFORM");
    const QString display = qEnvironmentVariable("DISPLAY");
    const bool x11 = platformName.isEmpty() || platformName.startsWith(QLatin1String("xcb"));
    if (!platformName.isEmpty() && !x11)
        return {};  // offscreen, wayland, ...: Qt reports its own problems
    if (platformName.isEmpty() && !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty())
        return {};
    const QString hint = QStringLiteral(
        "start it in a desktop session, or under a virtual display: Xvfb :1 & then DISPLAY=:1 and start it again");
    if (display.isEmpty())
        return QStringLiteral("no display: DISPLAY is not set; ") + hint;
    // A local display ":N" answers on its socket; a remote one is left to Qt.
    static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch m = local.match(display);
    if (m.hasMatch() && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + m.captured(1)))
        return QStringLiteral("no display: nothing answers on DISPLAY=%1; ").arg(display) + hint;
    return {};
}

} // namespace platform

/*
 * Checks that platform::missingDisplay() returns an explanation when no display can be reached and
 * an empty text otherwise. Each case sets or clears three environment variables through EnvValue,
 * asks, and lets the end of the scope put the old values back, so no case affects the next. A last
 * check uses a local X server's socket if one was found.
 */
#include "platform/display.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Sets or clears an environment variable for one scope.
class EnvValue {
public:
    // had_ is kept beside old_ because qgetenv returns an empty array both for an unset variable
    // and for one set to nothing. Only the pointer to the name is stored, so the name must outlive
    // the object.
    EnvValue(const char* name, const char* value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvValue()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

TEST(Display, AProgramWithoutADisplaySaysSoInsteadOfAborting)
{
    // A local display that surely has no socket, and one whose socket exists.
    int free = 990;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free)))
        ++free;
    const QByteArray noServer = ":" + QByteArray::number(free);
    QByteArray running;
    // Sockets are listed only with QDir::System. "X0" becomes ":0"; with several sockets the last
    // one listed is used, with none the value stays empty.
    for (const QString& name : QDir(QStringLiteral("/tmp/.X11-unix")).entryList({QStringLiteral("X*")}, QDir::System))
        running = ":" + name.mid(1).toLatin1();

    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
        const char* expect;  // nullptr: no problem
    };
    // A display on another host, the offscreen platform and a Wayland display each count as no
    // problem, the last two even with DISPLAY unset.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "DISPLAY is not set"},
        {"xcb", nullptr, nullptr, "DISPLAY is not set"},
        {nullptr, noServer.constData(), nullptr, "nothing answers on DISPLAY"},
        {nullptr, "remotehost:0", nullptr, nullptr},
        {"offscreen", nullptr, nullptr, nullptr},
        {nullptr, nullptr, "wayland-0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform ? c.platform : "-") + " " + (c.display ? c.display : "-"));
        // The three objects must stay alive until missingDisplay() has been called.
        const EnvValue platform("QT_QPA_PLATFORM", c.platform);
        const EnvValue display("DISPLAY", c.display);
        const EnvValue wayland("WAYLAND_DISPLAY", c.wayland);
        const QString why = platform::missingDisplay();
        if (c.expect) {
            EXPECT_TRUE(why.contains(QLatin1String(c.expect))) << why.toStdString();
            EXPECT_TRUE(why.contains(QLatin1String("Xvfb"))) << "says what to do";
        } else {
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        }
    }
    if (!running.isEmpty()) {
        const EnvValue platform("QT_QPA_PLATFORM", nullptr);
        const EnvValue display("DISPLAY", running.constData());
        const EnvValue wayland("WAYLAND_DISPLAY", nullptr);
        EXPECT_TRUE(platform::missingDisplay().isEmpty()) << running.constData();
    }
}

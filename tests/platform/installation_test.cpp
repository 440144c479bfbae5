#include "platform/installation.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using namespace platform;

TEST(ProgramFolder, FollowsKavrelHomeAndAcceptsBothSeparators)
{
    testsupport::TempHome home;
    EXPECT_EQ(programFolder(), home.path());
    EXPECT_EQ(programPath(QStringLiteral("\\ini\\GJ1.ini")), home.file(QStringLiteral("ini/GJ1.ini")));
    EXPECT_EQ(programPath(QStringLiteral("pz1.sys")), home.file(QStringLiteral("pz1.sys")));
}

TEST(Settings, MissingFileGivesInProcessBenchAndNoSecrets)
{
    testsupport::TempHome home;
    const Settings s = readSettings();
    EXPECT_EQ(s.chip, ChipKind::Bench);
    EXPECT_TRUE(s.chipProblem.isEmpty());
    EXPECT_TRUE(s.databasePassword.isEmpty());
    EXPECT_EQ(s.benchSocket, home.file(QStringLiteral("run/bench.sock")));
}

TEST(Settings, ChipChoiceAndUnknownValue)
{
    struct Case { const char* value; ChipKind kind; bool problem; };
    const Case cases[] = {
        {"bench", ChipKind::Bench, false},
        {"socket", ChipKind::Socket, false},
        {"CH341", ChipKind::Ch341, false},
        {"usb", ChipKind::Bench, true},
    };
    for (const Case& c : cases) {
        testsupport::TempHome home;
        {
            QSettings ini(settingsPath(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Link/Chip"), QString::fromLatin1(c.value));
            ini.setValue(QStringLiteral("Link/BenchSocket"), QStringLiteral("/tmp/x.sock"));
        }
        const Settings s = readSettings();
        EXPECT_EQ(s.chip, c.kind) << c.value;
        EXPECT_EQ(!s.chipProblem.isEmpty(), c.problem) << c.value;
        EXPECT_EQ(s.benchSocket, QStringLiteral("/tmp/x.sock"));
    }
}

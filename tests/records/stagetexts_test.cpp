/*
 * Pins the display texts made from stage records and readings: letters taken from a code's digits,
 * and rows of strings with rounded numbers and times.
 */
#include "records/stagetexts.h"

#include <gtest/gtest.h>

using namespace records;

TEST(StageTexts, StageLettersByDigit)
{
    // The last digit picks the first letter (1 C, 2 H, 3 U, 4 D), a middle 1 adds T and a leading
    // 1 adds P: 121 gives CP.
    const struct {
        int TZ;
        const char* letters;
    } cases[] = {{111, "CTP"}, {121, "CP"}, {211, "CT"}, {221, "C"}, {112, "HTP"}, {223, "U"}, {114, "DTP"}, {0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(stageLetters(static_cast<std::uint8_t>(c.TZ)), QString::fromLatin1(c.letters)) << c.TZ;
}

TEST(StageTexts, StageRowShowsTheIntervalInMinutes)
{
    const struct {
        int PWJG;  // seconds
        const char* shown;
    } cases[] = {{120, "2.0"}, {90, "1.5"}, {30, "0.5"}, {0, "0.0"}, {33554430, "559240.5"}};
    for (const auto& c : cases) {
        StepRecord step;
        step.TZ = 121;
        step.HZ = 12.5f;
        step.PWJG = c.PWJG;
        step.WDCS = 7;
        step.WDZ = -0.0004f;
        // The stage index counts from zero; -0.0004 rounds to 0.000 without its minus sign.
        EXPECT_EQ(stageRow(step, 3), (QStringList{QStringLiteral("第4级"), QStringLiteral("CP"), QStringLiteral("12.5"),
                                                 QString::fromLatin1(c.shown), QStringLiteral("7"), QStringLiteral("0.000")}))
            << c.PWJG;
    }
}

TEST(StageTexts, ReadingRowTimes)
{
    EXPECT_EQ(readingRow({1, 0.0125f, 1800}), (QStringList{QStringLiteral("第1次"), QStringLiteral("0.013"), QStringLiteral("00:30:00")}));
    // 16777215 seconds gives an empty text instead of a clock time.
    EXPECT_EQ(readingRow({20, -1.5f, 16777215}), (QStringList{QStringLiteral("第20次"), QStringLiteral("-1.500"), QString()}));
    EXPECT_EQ(readingRow({3, 0.0f, 3725})[2], QStringLiteral("01:02:05"));
}

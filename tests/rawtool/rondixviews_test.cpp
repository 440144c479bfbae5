#include "rawtool/rondixviews.h"

#include <gtest/gtest.h>

using namespace records;
using namespace rawtool;

TEST(RondixViews, StageLettersByDigit)
{
    const struct {
        int TZ;
        const char* letters;
    } cases[] = {{111, "CTP"}, {121, "CP"}, {211, "CT"}, {221, "C"}, {112, "HTP"}, {223, "U"}, {114, "DTP"}, {0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(stageLetters(static_cast<std::uint8_t>(c.TZ)), QString::fromLatin1(c.letters)) << c.TZ;
}

TEST(RondixViews, StageRowShowsTheIntervalInMinutes)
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
        EXPECT_EQ(stageRow(step, 3), (QStringList{QStringLiteral("第4级"), QStringLiteral("CP"), QStringLiteral("12.5"),
                                                 QString::fromLatin1(c.shown), QStringLiteral("7"), QStringLiteral("0.000")}))
            << c.PWJG;
    }
}

TEST(RondixViews, ReadingRowTimes)
{
    EXPECT_EQ(readingRow({1, 0.0125f, 1800}), (QStringList{QStringLiteral("第1次"), QStringLiteral("0.013"), QStringLiteral("00:30:00")}));
    EXPECT_EQ(readingRow({20, -1.5f, 16777215}), (QStringList{QStringLiteral("第20次"), QStringLiteral("-1.500"), QString()}));
    EXPECT_EQ(readingRow({3, 0.0f, 3725})[2], QStringLiteral("01:02:05"));
}

TEST(RondixViews, CaptionNamesTheUnitAndP0)
{
    GCRecord run;
    run.Tai_NO = 2;
    EXPECT_EQ(windowCaption(run), QStringLiteral("Rondix 第2台"));
    run.P0 = 1;
    EXPECT_EQ(windowCaption(run), QStringLiteral("Rondix 第2台 北京地区P0试验"));
}

TEST(RondixViews, CurvesStartWhereTheyShould)
{
    ChannelRecords ch;
    StepRecord a;
    a.HZ = 100;
    a.WDZ = 0.5f;
    a.readings = {{1, 0.1f, 6}, {2, 0.3f, 90}};
    StepRecord b = a;
    b.HZ = 200;
    b.WDZ = 0.9f;
    b.readings = {{1, 0.7f, 30}};
    ch.steps = {a, b};

    const CurveData hp = hpCurve(ch);
    ASSERT_EQ(hp.Points.size(), 3u);
    EXPECT_FLOAT_EQ(hp.Points[0].X, 0.0f);
    EXPECT_FLOAT_EQ(hp.Points[2].X, 200.0f);
    EXPECT_FLOAT_EQ(hp.Points[2].Y, 0.9f);

    const CurveData first = t90Curve(ch, 0);
    ASSERT_EQ(first.Points.size(), 3u);
    EXPECT_FLOAT_EQ(first.Points[0].Y, 0.0f);
    EXPECT_FLOAT_EQ(first.Points[1].X, 0.1f);  // 6 s in minutes
    EXPECT_FLOAT_EQ(first.Points[2].X, 1.5f);

    const CurveData second = t90Curve(ch, 1);
    ASSERT_EQ(second.Points.size(), 2u);
    EXPECT_FLOAT_EQ(second.Points[0].Y, 0.5f);  // the stable value of the stage before

    EXPECT_EQ(t90Curve(ch, 2).Points.size(), 1u);  // below the last stage
    EXPECT_FLOAT_EQ(t90Curve(ch, 2).Points[0].Y, 0.9f);
    EXPECT_EQ(sampleItem({1, QStringLiteral("A-1").leftJustified(20), 3, 0, 0}), QStringLiteral("3:") + QStringLiteral("A-1").leftJustified(20));
}

/*
 * Checks the texts and curves that Rondix's window shows, built directly from records without a
 * file or a window. Both kinds of curve begin with a start point that is not itself a reading.
 */
#include "rawtool/rondixviews.h"

#include <gtest/gtest.h>

using namespace records;
using namespace rawtool;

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
    // The origin and one point for each stage, at its load and stable value.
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
    // The start point and the stage's single reading.
    ASSERT_EQ(second.Points.size(), 2u);
    EXPECT_FLOAT_EQ(second.Points[0].Y, 0.5f);  // the stable value of the stage before

    // An index equal to the number of stages still gives the start point, taken from the last
    // stage.
    EXPECT_EQ(t90Curve(ch, 2).Points.size(), 1u);  // below the last stage
    EXPECT_FLOAT_EQ(t90Curve(ch, 2).Points[0].Y, 0.9f);
    EXPECT_EQ(sampleItem({1, QStringLiteral("A-1").leftJustified(20), 3, 0, 0}), QStringLiteral("3:") + QStringLiteral("A-1").leftJustified(20));
}

// Storing the displacement zero calibration into table CGQ: the checks, the questions,
// one transaction, and the failures that store nothing.
#include "console/commandcode.h"
#include "console/zerocal.h"
#include "params/database.h"
#include "params/defaultparams.h"
#include "params/paramdb.h"
#include "tests/console/operator_fakeconsole.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

using console::CalibData;
using consoletest::FakeConsole;
using platform::BoxAnswer;

// The same password goes into settings.ini and keys the databases made by makeDatabase; f0s opens
// them without passing one.
const QString kPassword = QStringLiteral("zero-test-password");
const QString kSaved = QStringLiteral("位移传感器零点校正结果已经保存到参数表中，请重新传送参数，使校正结果生效！");
const QString kLeave = QStringLiteral("是否退出传感器零点校正状态，单击“否”后，可以用状态初始化退出传感器零点校正状态");

// The argument is the one-based channel number shown to the operator. The tests compare the full
// text, so the wording and the \r\n must match the program's message exactly.
QString unstable(int c)
{
    return QStringLiteral("第%1通道，传感器输出信号不稳，需要检修，是否放弃本通道校正？\r\n单击‘是’放弃保存，单击‘否’放弃本次操作")
        .arg(c);
}
QString implausible(int c)
{
    return QStringLiteral("第%1通道，导杆没有全部放出或者需要重新标定，是否放弃本通道校正？\r\n单击‘是’放弃保存，单击‘否’放弃本次操作")
        .arg(c);
}

// Stands in for the source of calibration samples: it answers for a single unit and records which
// units had their calibration ended.
class FakeStore : public console::CalibrationStore {
public:
    std::optional<CalibData> samples(std::int16_t index) const override
    {
        // Any index other than `unit` gets an empty optional, which is how a test produces a unit
        // without samples.
        return index == unit ? data : std::nullopt;
    }
    // Appending keeps repeated calls visible, so a comparison with {0} also proves that the call
    // came exactly once.
    void endCalibration(std::int16_t index) override { ended.push_back(index); }

    std::int16_t unit = 0;
    std::optional<CalibData> data;
    std::vector<std::int16_t> ended;
};

class ZeroCalibrationTest : public ::testing::Test {
protected:
    ZeroCalibrationTest()
    {
        // The password must be on disk before a test opens a database, hence the explicit sync
        // instead of QSettings' delayed write.
        QSettings ini(home.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Database/Password"), kPassword);
        ini.sync();
        QDir(home.path()).mkpath(QStringLiteral("ini"));
        // The default samples are 5 apart, which counts as stable, but 1005 lies 995 from a stored
        // zero of 2000. Tests that use such a zero and expect no plausibility question therefore
        // set their own samples.
        CalibData d{};
        d[0].fill(1000);
        d[1].fill(1005);
        store.data = d;
        console.inUse = {8, 8};
    }

    // Parameter database of `unit` with every sensor's f0 set to `f0`.
    void makeDatabase(int unit, const QString& f0)
    {
        // Both units are built from the same default record; only f0 is replaced.
        params::CS_Record record = params::defaultRecord(params::kBenchUnits[0], params::kBenchDataLength);
        for (auto& f : record.f0)
            f = f0;
        params::Database db;
        QString error;
        // The ASSERT macros return from this helper only, so a failure here marks the test as
        // failed but its body goes on.
        ASSERT_TRUE(params::createKeyedDatabase(db, params::paramDbPath(unit), kPassword, error)) << error.toStdString();
        ASSERT_TRUE(params::createParamDbSchema(db, error)) << error.toStdString();
        ASSERT_TRUE(params::insertParamDbRows(db, record, params::defaultFixedTimes(), error)) << error.toStdString();
    }

    // Reads the stored zeros in ID order, so element 0 belongs to channel 1. It opens its own
    // connection and thus checks the database, not state held by the calibration object.
    std::vector<QString> f0s(int unit)
    {
        params::Database db;
        QString error;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(params::OpenJetDatabase(db, params::paramDbPath(unit), error)) << error.toStdString();
        std::vector<QString> values;
        params::Statement select(db, QStringLiteral("select f0 from CGQ order by ID asc"));
        while (select.step() == params::Statement::Step::Row)
            values.push_back(select.text(0));
        return values;
    }

    // Sets the earlier sample `a` and the later sample `b` of a one-based channel; store.data must
    // hold a value.
    void sample(int channel, std::int32_t a, std::int32_t b)
    {
        (*store.data)[0][static_cast<std::size_t>(channel - 1)] = a;
        (*store.data)[1][static_cast<std::size_t>(channel - 1)] = b;
    }

    // Members are constructed in this order: `calibration` is initialised from `console` and
    // `store`, so it has to stay after them.
    testsupport::TempHome home;
    FakeConsole console;
    FakeStore store;
    console::ZeroCalibration calibration{console, store};
};

// Covers the largest values accepted without a question: samples 10 apart, and a later sample 500
// from the stored zero.
TEST_F(ZeroCalibrationTest, StoresTheLaterSampleOfEveryChannelInUseOnly)
{
    makeDatabase(0, QStringLiteral("2000"));
    sample(1, 2000, 2010);  // difference 10: stable
    sample(2, 2490, 2500);  // 500 from the stored zero: plausible
    // The remaining channels in use differ by 5 and lie near 2000. Channel 8 gets 1998 and 2003,
    // so 2003 is expected in values[7].
    for (int c = 3; c <= 8; ++c)
        sample(c, 1990 + c, 1995 + c);
    // Answers are queued in the order the boxes appear: Ok for the saved notice, Yes for the
    // question about leaving calibration.
    console.fake.answerMessage(BoxAnswer::Ok);
    console.fake.answerMessage(BoxAnswer::Yes);
    calibration.Save_f0(0);

    const auto values = f0s(0);
    // The table has 65 rows while eight channels are in use, so rows 9 to 65 must keep 2000.
    ASSERT_EQ(values.size(), 65u);
    EXPECT_EQ(values[0], QStringLiteral("2010"));
    EXPECT_EQ(values[1], QStringLiteral("2500"));
    EXPECT_EQ(values[7], QStringLiteral("2003"));
    for (std::size_t r = 8; r < 65; ++r)
        EXPECT_EQ(values[r], QStringLiteral("2000")) << "row " << r + 1;
    EXPECT_EQ(console.fake.messageTexts(), (QStringList{kSaved, kLeave}));
    EXPECT_EQ(console.fake.records()[0].box.title, QStringLiteral("Kavrel"));
    EXPECT_EQ(console.fake.records()[1].box.title, QStringLiteral("提示"));
    EXPECT_EQ(store.ended, std::vector<std::int16_t>{0});
    // Yes to the leave question queues one status initialization for the same unit.
    ASSERT_EQ(console.queued.size(), 1u);
    EXPECT_EQ(console.queued[0].code, console::Comm_StatusInitialization);
    EXPECT_EQ(console.queued[0].index, 0);
}

// One step past each limit: a difference of 11 and a distance of 501 both lead to a question.
TEST_F(ZeroCalibrationTest, DoubtfulChannelsAskAndYesSkipsOnlyThatChannel)
{
    makeDatabase(1, QStringLiteral("2000"));
    store.unit = 1;
    for (int c = 1; c <= 8; ++c)
        sample(c, 2000, 2000 + c);
    // 1011 is also 989 from the stored zero, yet only the stability question is expected: Yes
    // there ends the checks for this channel.
    sample(3, 1000, 1011);  // not stable
    // Equal samples are stable, so only the distance from the stored zero can raise the question.
    sample(6, 2501, 2501);  // 501 from the stored zero
    console.fake.answerMessage(BoxAnswer::Yes);
    console.fake.answerMessage(BoxAnswer::Yes);
    console.fake.answerMessage(BoxAnswer::Ok);
    console.fake.answerMessage(BoxAnswer::No);
    calibration.Save_f0(1);

    EXPECT_EQ(console.fake.messageTexts(), (QStringList{unstable(3), implausible(6), kSaved, kLeave}));
    const auto values = f0s(1);
    EXPECT_EQ(values[0], QStringLiteral("2001"));
    EXPECT_EQ(values[2], QStringLiteral("2000")) << "skipped";
    EXPECT_EQ(values[5], QStringLiteral("2000")) << "skipped";
    EXPECT_EQ(values[7], QStringLiteral("2008"));
    EXPECT_TRUE(console.queued.empty()) << "No: the unit stays in its calibration state";
}

// An empty f0 gives nothing to compare with, so 90000 is stored without a question. Channels 2 to
// 8 keep the fixture's samples, which are stable too.
TEST_F(ZeroCalibrationTest, NeverCalibratedChannelsTakeAnyStableReading)
{
    makeDatabase(0, QString());
    sample(1, 90000, 90000);
    console.fake.answerMessage(BoxAnswer::Ok);
    console.fake.answerMessage(BoxAnswer::No);
    calibration.Save_f0(0);
    EXPECT_EQ(f0s(0)[0], QStringLiteral("90000"));
    EXPECT_EQ(console.fake.messageTexts(), (QStringList{kSaved, kLeave}));
}

// Channels 1 to 4 pass before channel 5 is refused, so unchanged rows prove that their values were
// not stored either.
TEST_F(ZeroCalibrationTest, NoAtALaterChannelStoresNothingOfTheRun)
{
    for (bool plausibility : {false, true}) {
        SCOPED_TRACE(plausibility ? "plausibility" : "stability");
        // Each pass needs a new database and empty records, otherwise results of the first pass
        // would count in the second.
        QFile::remove(params::paramDbPath(0));
        makeDatabase(0, QStringLiteral("2000"));
        console.fake.clear();
        store.ended.clear();
        for (int c = 1; c <= 8; ++c)
            sample(c, 2000, 2001);
        // Channel 5 fails exactly one check per pass: 2600 twice is stable but 600 from 2000,
        // while 2000 and 2020 are 20 apart.
        if (plausibility)
            sample(5, 2600, 2600);
        else
            sample(5, 2000, 2020);
        console.fake.answerMessage(BoxAnswer::No);
        // Only the plausibility pass reaches the leave question that this Yes answers.
        console.fake.answerMessage(BoxAnswer::Yes);
        calibration.Save_f0(0);

        for (const QString& v : f0s(0))
            EXPECT_EQ(v, QStringLiteral("2000"));
        // Refusing a channel still ends the calibration, unlike the failures in the last test.
        EXPECT_EQ(store.ended, std::vector<std::int16_t>{0});
        EXPECT_FALSE(console.fake.messageTexts().contains(kSaved));
        EXPECT_EQ(console.fake.messageTexts().contains(kLeave), plausibility)
            << "the leave question only after the plausibility question";
        EXPECT_EQ(console.queued.size(), plausibility ? 1u : 0u);
        console.queued.clear();
    }
}

// Samples of 0 and 5000 would fail both checks, so the absence of a question shows that an unused
// channel is not examined. The saved notice and leave question still appear.
TEST_F(ZeroCalibrationTest, NoChannelInUseAsksNothingAndChangesNothing)
{
    makeDatabase(0, QStringLiteral("2000"));
    console.inUse[0] = 0;
    sample(1, 0, 5000);
    calibration.Save_f0(0);
    for (const QString& v : f0s(0))
        EXPECT_EQ(v, QStringLiteral("2000"));
    EXPECT_EQ(console.fake.messageTexts(), (QStringList{kSaved, kLeave}));
}

TEST_F(ZeroCalibrationTest, FailuresAreReportedStoreNothingAndKeepTheSamples)
{
    // No database.
    calibration.Save_f0(0);
    ASSERT_EQ(console.fake.records().size(), 1u);
    EXPECT_EQ(console.fake.lastMessage()->title, QStringLiteral("Kavrel"));
    EXPECT_TRUE(console.fake.lastMessage()->text.contains(QStringLiteral("GJ1.ini")));
    EXPECT_TRUE(store.ended.empty());

    // Fewer CGQ rows than channels in use.
    makeDatabase(0, QStringLiteral("2000"));
    {
        params::Database db;
        QString error;
        ASSERT_TRUE(params::OpenJetDatabase(db, params::paramDbPath(0), error));
        // Leaves five rows for eight channels in use.
        ASSERT_TRUE(db.exec("delete from CGQ where ID > 5", error)) << error.toStdString();
    }
    console.fake.clear();
    calibration.Save_f0(0);
    // The fixture's samples lie 995 from the stored 2000, so a single message also shows that the
    // row count is checked before any channel question.
    ASSERT_EQ(console.fake.records().size(), 1u);
    EXPECT_TRUE(console.fake.lastMessage()->text.contains(QStringLiteral("CGQ")));
    for (const QString& v : f0s(0))
        EXPECT_EQ(v, QStringLiteral("2000"));
    EXPECT_TRUE(store.ended.empty());

    // Samples of the other unit only.
    store.unit = 1;
    console.fake.clear();
    calibration.Save_f0(0);
    ASSERT_EQ(console.fake.records().size(), 1u);
    // The message counts units from one, so index 0 appears as 1.
    EXPECT_TRUE(console.fake.lastMessage()->text.startsWith(QStringLiteral("第1台采集器")));
    EXPECT_TRUE(console.queued.empty());
    EXPECT_TRUE(store.ended.empty());
}

} // namespace

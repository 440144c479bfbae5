// The stage decoding of a live channel reply, and the snapshot it needs, read from a
// unit's send copy as the parameter store writes it.
#include "records/livechannel.h"

#include "records/sendcopy.h"
#include "tests/records/runimagebuilder.h"
#include "tests/records/sendcopywriter.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

using namespace records;
using testsupport::ImageBuilder;
using testsupport::TempHome;

namespace {

// Takes column 1 of each row, the feature letters, so that a test can compare the letters of a
// whole reply in one step.
QStringList features(const LiveStages& d)
{
    QStringList out;
    for (const QStringList& row : d.rows)
        out << row[1];
    return out;
}

// A snapshot with t90 readings at 60 s steps, stage k collected at 100 k s, intervals k.5.
LiveSnapshot snapshotWith(int t90Count, std::uint8_t state, int channel = 1)
{
    LiveSnapshot s;
    // The reading times are filled in for all slots whatever the count is, so T90_Count alone
    // decides how many of them a t90 stage uses.
    s.T90_Count = t90Count;
    for (int k = 0; k < kLiveT90Readings; ++k)
        s.T90[static_cast<std::size_t>(k)] = 60 * (k + 1);
    for (int i = 0; i < kLiveStages; ++i) {
        s.Time[static_cast<std::size_t>(i)] = 100 * (i + 1);
        s.PWJG[static_cast<std::size_t>(i)] = i + 0.5;
    }
    // Channels count from 1 and the array from 0, so channel must be at least 1 here. The other
    // channels keep their default state.
    s.TDTZ[static_cast<std::size_t>(channel - 1)] = state;
    return s;
}

// The readings rise by 10, so the last one is first + 10 * (n - 1): ramp(18, 100) ends at 270,
// which decodes to 0.27.
std::vector<std::uint16_t> ramp(int n, std::uint16_t first)
{
    std::vector<std::uint16_t> r;
    for (int k = 0; k < n; ++k)
        r.push_back(static_cast<std::uint16_t>(first + 10 * k));
    return r;
}

// A reply built record by record in channel 1 of a run image.
struct Reply {
    ImageBuilder image{1, 1200};
    // The position of the next byte to write. It starts behind the run header and moves on with
    // each stage() and raw(), so records follow each other without gaps.
    std::size_t at = kRunHeaderSize;

    // Writes flags, a presence byte of 1, the load, the readings, the stable value and the stable
    // count, in 2 * n + 8 bytes for n readings: 10 for one reading, 44 for 18. In the flags, 0x02
    // marks a plain stage instead of a t90 one, 0x01 a stage without stability check, 0x04 the
    // down direction and 0x08 the end of the list. The caller has to pass as many readings as the
    // flags and the snapshot's count call for.
    Reply& stage(std::uint8_t flags, std::uint16_t load, const std::vector<std::uint16_t>& readings,
                 std::uint16_t stable = 0, std::uint8_t count = 0)
    {
        image.image[at] = flags;
        image.image[at + 1] = 1;
        image.put16(at + 2, load);
        std::size_t p = at + 4;
        for (auto r : readings) {
            image.put16(p, r);
            p += 2;
        }
        image.put16(p, stable);
        image.image[p + 2] = count;
        // Steps over the two bytes of the stable value, the count and one more byte that is left
        // as it was.
        at = p + 4;
        // Returning the object lets calls be chained on a temporary Reply. That holds up to the
        // end of the statement, so a chain has to finish with bytes(), which returns its own copy.
        return *this;
    }
    // Writes bytes as given, without record structure, for end marks and broken records.
    Reply& raw(std::initializer_list<std::uint8_t> bytes)
    {
        for (auto b : bytes)
            image.image[at++] = b;
        return *this;
    }
    // The bytes written so far, less `cut` at the end.
    platform::Bytes bytes(std::size_t cut = 0) const { return image.block(1, at - kRunHeaderSize - cut); }
};

LiveStages decode(const platform::Bytes& reply, const LiveSnapshot& s, int channel = 1)
{
    return decodeLiveStages(reply.data(), reply.size(), channel, s);
}

} // namespace

TEST(LiveDecoding, AT90StageTakesItsReadingsAndTimesFromTheSnapshot)
{
    const LiveSnapshot s = snapshotWith(18, TDZT_Consolidation);
    const auto reply = Reply{}
                           .stage(0x00, 125, ramp(18, 100), 0x04D2, 5)
                           .stage(0x02, 250, {300}, 0x84D2, 3)
                           .raw({0x08, 1})
                           .bytes();
    // 18 readings make 2 * 18 + 8 = 44 bytes, the plain stage 10 and the end mark 2.
    ASSERT_EQ(reply.size(), 44u + 10u + 2u);
    const LiveStages d = decode(reply, s);
    ASSERT_EQ(d.stages.size(), 2u);
    // The columns are stage name, feature letters, load, interval, stable count and value. A load
    // of 125 is in tenths and shows as 12.5, the interval 0.5 comes from the snapshot, and 0x04D2
    // = 1234 thousandths shows as 1.234.
    EXPECT_EQ(d.rows[0], (QStringList{"第1级", "CTP", "12.5", "0.5", "5", "1.234"}));
    // In 0x84D2 the top bit is the sign and the other bits are again 1234, hence -1.234; read as
    // two's complement it would be another number.
    EXPECT_EQ(d.rows[1], (QStringList{"第2级", "CP", "25.0", "1.5", "3", "-1.234"}));

    const LiveStage& t90 = d.stages[0];
    ASSERT_EQ(t90.Readings.size(), 18u);
    EXPECT_EQ(t90.Readings[0].No, 1);
    EXPECT_FLOAT_EQ(t90.Readings[0].Value, 0.1f);
    EXPECT_EQ(t90.Readings[17].No, 18);
    // The reply holds no times. The 18th reading takes the snapshot's 18th time, 1080 s.
    EXPECT_EQ(t90.Readings[17].Seconds, 18 * 60);
    EXPECT_FLOAT_EQ(t90.Readings[17].Value, 0.27f);
    EXPECT_FLOAT_EQ(t90.Value, 1.234f);
    // A plain stage: one reading at the stage's collection time.
    ASSERT_EQ(d.stages[1].Readings.size(), 1u);
    // The time is the snapshot's Time[1] = 200, and the value is the reading 300, not the stable
    // value that the row shows.
    EXPECT_EQ(d.stages[1].Readings[0].Seconds, 200);
    EXPECT_FLOAT_EQ(d.stages[1].Readings[0].Value, 0.3f);

    ASSERT_EQ(d.points.size(), 2u);
    EXPECT_FLOAT_EQ(d.points[1].X, 25.0f);
    EXPECT_FLOAT_EQ(d.points[1].Y, -1.234f);
    const CurveData hp = liveHPCurve(d);
    // The load curve begins with an added point at load 0, so two stages give three points.
    ASSERT_EQ(hp.Points.size(), 3u);
    EXPECT_FLOAT_EQ(hp.Points[0].X, 0.0f);
    EXPECT_FLOAT_EQ(hp.Points[2].X, 25.0f);
}

// The record length follows the snapshot's t90 count: the second stage is found only
// where a record of that count ends.
TEST(LiveDecoding, AT90RecordIsTwoBytesPerReadingPlusEight)
{
    for (int n : {16, 18, 20}) {
        const LiveSnapshot s = snapshotWith(n, TDZT_Consolidation);
        const auto reply = Reply{}.stage(0x00, 125, ramp(n, 1), 7, 2).stage(0x03, 250, {999}).bytes();
        // For 16 readings the reply is 40 + 10 = 50 bytes long, for 20 it is 48 + 10 = 58.
        ASSERT_EQ(reply.size(), static_cast<std::size_t>(2 * n + 8 + 10));
        const LiveStages d = decode(reply, s);
        ASSERT_EQ(d.stages.size(), 2u) << n;
        EXPECT_EQ(d.stages[0].Readings.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(d.rows[1][2], QStringLiteral("25.0")) << n;
        EXPECT_EQ(d.rows[1][5], QStringLiteral("0.999")) << n;
    }
}

TEST(LiveDecoding, FeatureLettersFollowTheChannelStateAndTheFirstStage)
{
    struct Case {
        const char* name;
        std::uint8_t state;
        std::uint8_t firstFlags;
        QStringList expected;  // stages: t90 with check, plain with check, t90 without, plain without
    };
    // Consolidation and single-line states have a fixed letter, C or H. In the three double-line
    // states the first stage's 0x04 bit chooses D or U. An unused or unknown state gives no
    // letter, so an unchecked plain stage ends up with an empty text.
    const Case cases[] = {
        {"consolidation", TDZT_Consolidation, 0x00, {"CTP", "CP", "CT", "C"}},
        {"loess single line", TDZT_LoessSingle, 0x00, {"HTP", "HP", "HT", "H"}},
        {"double line, down", TDZT_LoessDouble, 0x04, {"DTP", "DP", "DT", "D"}},
        {"double line, up", TDZT_LoessDouble, 0x00, {"UTP", "UP", "UT", "U"}},
        {"double above water, down", TDZT_LoessDoubleUp, 0x04, {"DTP", "DP", "DT", "D"}},
        {"double below water, up", TDZT_LoessDoubleDown, 0x00, {"UTP", "UP", "UT", "U"}},
        {"unused", TDZT_Unused, 0x04, {"TP", "P", "T", ""}},
        {"unknown state", 9, 0x00, {"TP", "P", "T", ""}},
    };
    for (const Case& c : cases) {
        const LiveSnapshot s = snapshotWith(16, c.state);
        // Later stages keep the first stage's letter whatever their own down bit says.
        const auto reply = Reply{}
                               .stage(c.firstFlags, 10, ramp(16, 1))
                               .stage(0x02 | (c.firstFlags ^ 0x04), 20, {1})
                               .stage(0x01 | (c.firstFlags ^ 0x04), 30, ramp(16, 1))
                               .stage(0x03, 40, {1})
                               .bytes();
        // The later stages carry the opposite down bit: after a first 0x04 they have it clear,
        // after a first 0x00 they have it set. A decoder that looked at each stage's own bit would
        // give "UP" where "DP" is expected.
        EXPECT_EQ(features(decode(reply, s)), c.expected) << c.name;
    }
}

TEST(LiveDecoding, StableCountAndValueFollowTheStabilityCheck)
{
    const LiveSnapshot s = snapshotWith(16, TDZT_Consolidation);
    const auto reply = Reply{}
                           .stage(0x02, 1000, {0x0100}, 0x0200, 5)   // checked: stable value and count
                           .stage(0x03, 2000, {0x0300}, 0x0400, 6)   // unchecked: its reading, 0
                           .stage(0x01, 4000, ramp(16, 50), 0x0500, 7)  // unchecked t90: last reading
                           .bytes();
    // The stable values and the readings differ on purpose, so the number shown tells which of
    // them was used: 0x0200 = 512 is the first stage's stable value, 0x0300 = 768 the second one's
    // reading.
    const LiveStages d = decode(reply, s);
    ASSERT_EQ(d.rows.size(), 3u);
    EXPECT_EQ(d.rows[0][4], QStringLiteral("5"));
    EXPECT_EQ(d.rows[0][5], QStringLiteral("0.512"));
    EXPECT_EQ(d.rows[1][4], QStringLiteral("0"));
    EXPECT_EQ(d.rows[1][5], QStringLiteral("0.768"));
    // The reply says 7, but without a stability check the count is shown as 0.
    EXPECT_EQ(d.rows[2][4], QStringLiteral("0"));
    // The last of the 16 readings is 50 + 10 * 15 = 200, so the row shows 0.200 and not 0x0500 =
    // 1.280.
    EXPECT_EQ(d.rows[2][5], QStringLiteral("0.200"));
    EXPECT_FLOAT_EQ(d.stages[2].Value, d.stages[2].Readings.back().Value);
}

// Where the list ends: what stands before the fault is kept, nothing beyond the reply read.
TEST(LiveDecoding, TheListEndsAtTheFirstRecordThatIsNoStage)
{
    // Appends one plain, checked stage of 10 bytes. The lambda takes its Reply by value and
    // returns a copy, because a plain auto return type drops the reference that stage() gives.
    const auto plain = [](Reply r) { return r.stage(0x02, 100, {1}, 2, 1); };
    struct Case {
        const char* name;
        platform::Bytes reply;
        int t90Count;
        int channel;
        std::size_t stages;
    };
    // The first entry is a placeholder that is completed below and has to stay at index 0. With
    // one byte cut off, two records leave 19 bytes, so the second does not count. With a t90 count
    // of 0 the length of a t90 record is unknown, so the valid plain stage behind it cannot be
    // reached either. In 0x0B the end bit 0x08 wins over the other bits.
    std::vector<Case> cases = {
        {"presence 0 first", plain(Reply{}).bytes(), 16, 1, 1},
        {"end mark after two", plain(plain(Reply{})).raw({0x08, 1}).bytes(), 16, 1, 2},
        {"end mark with other bits", plain(Reply{}).raw({0x0B, 1}).bytes(), 16, 1, 1},
        {"record cut by the reply's end", plain(plain(Reply{})).bytes(1), 16, 1, 1},
        {"a lone flags byte", plain(Reply{}).raw({0x02}).bytes(), 16, 1, 1},
        {"t90 stage while the count is unknown", plain(Reply{}).stage(0x00, 1, ramp(16, 1)).stage(0x02, 1, {1}).bytes(),
         0, 1, 1},
        {"empty reply", {}, 16, 1, 0},
    };
    {
        Reply r = plain(Reply{});
        // The presence byte is the second byte of a record. Setting it to 0 makes the decoder stop
        // before the otherwise complete stage, so the expected number drops from 1 to 0.
        r.image.image[kRunHeaderSize + 1] = 0;  // presence 0: no stage at all
        cases[0].reply = r.bytes();
        cases[0].stages = 0;
    }
    {
        // The reply holds 25 complete records without an end mark, and the list has to stop by
        // itself after 24.
        Reply r;
        for (int i = 0; i < 25; ++i)
            r.stage(0x03, static_cast<std::uint16_t>(i), {1});
        cases.push_back({"25 records without end", r.bytes(), 16, 1, 24});
    }
    {
        Reply r;
        // 0x12 differs from the plain stage's 0x02 in the high nibble alone, so the ten bytes must
        // still count as one stage.
        r.raw({0x12, 1, 100, 0, 1, 0, 2, 0, 3, 0});  // high nibble ignored: a plain checked stage
        cases.push_back({"high nibble", r.bytes(), 16, 1, 1});
    }
    for (const Case& c : cases) {
        LiveSnapshot s = snapshotWith(c.t90Count, TDZT_Consolidation);
        EXPECT_EQ(decode(c.reply, s, c.channel).stages.size(), c.stages) << c.name;
    }
}

TEST(LiveDecoding, AChannelOutsideTheUnitIsDecodedWithoutLetter)
{
    const LiveSnapshot s = snapshotWith(16, TDZT_Consolidation);
    const auto reply = Reply{}.stage(0x02, 100, {1}, 2, 1).bytes();
    // Channel 0 would become index -1 in the state table, so the decoder has to check the number
    // before looking it up. The stage itself is still decoded; only the letter C is dropped from
    // "CP".
    for (int channel : {0, 65, 255})
        EXPECT_EQ(features(decode(reply, s, channel)), QStringList{"P"}) << channel;
}

TEST(LiveDecoding, T90CurveStartsAtThePreviousStagesValue)
{
    const LiveSnapshot s = snapshotWith(16, TDZT_Consolidation);
    const auto reply = Reply{}
                           .stage(0x02, 100, {1}, 300, 1)
                           .stage(0x02, 200, {1}, 500, 1)
                           .stage(0x00, 400, ramp(16, 600), 800, 1)
                           .bytes();
    const LiveStages d = decode(reply, s);
    // The first stage has no predecessor and starts at 0. Its curve is that starting point and its
    // one reading.
    const CurveData first = liveT90Curve(d.stages, 0);
    ASSERT_EQ(first.Points.size(), 2u);
    EXPECT_FLOAT_EQ(first.Points[0].Y, 0.0f);
    // The starting value 0.5 is the second stage's stable value of 500, not its reading of 1. With
    // the 16 readings that makes 17 points, whose X is in minutes.
    const CurveData third = liveT90Curve(d.stages, 2);
    ASSERT_EQ(third.Points.size(), 17u);
    EXPECT_FLOAT_EQ(third.Points[0].X, 0.0f);
    EXPECT_FLOAT_EQ(third.Points[0].Y, 0.5f);
    EXPECT_FLOAT_EQ(third.Points[16].X, 16.0f);  // 960 s
    // Three stages have the indexes 0 to 2; an index past the end gives an empty curve.
    EXPECT_TRUE(liveT90Curve(d.stages, 3).Points.empty());
}

namespace {

const QString kPassword = QStringLiteral("test-password");

// A send copy written as the parameter store writes the parameter database.
class LiveSnapshotTest : public ::testing::Test {
protected:
    TempHome home;
    // A test changes this record first and then calls writeSendCopy(); later changes do not reach
    // the file until it is written again.
    params::CS_Record record;

    void SetUp() override
    {
        // The reader takes the password from the settings in the home folder, so it must match the
        // one the send copy is keyed with.
        testsupport::setDatabasePassword(home.path(), kPassword);
        for (int i = 0; i < 5; ++i) {
            record.HZ[i] = 100.0f * (i + 1);
            // The times are stored in minutes and read back in seconds: 1.5 becomes 90. The second
            // stage has a time of 0, which does not end the schedule; a load of 0 does.
            record.CJSJ[i] = i == 1 ? 0.0 : 1.5 * (i + 1);
            record.PWJG[i] = 1.5;
        }
        // Index 2 is channel 3, stored in the rows with ID 3.
        record.GCMC[2] = QStringLiteral("工程甲");
        record.GCBH[2] = QStringLiteral("GC-7");
        record.TYBH[2] = QStringLiteral("A-3");
        record.TDZT[2] = TDZT_LoessDouble;
        // Two further times, in minutes, before the first zero bring the t90 count to 16 + 2 = 18.
        record.T90 = {90, 120, 0, 0};
    }

    void writeSendCopy() { testsupport::writeSendCopy(0, record, kPassword); }
    // Alters the send copy already on disk, so it has to follow writeSendCopy(), which would undo
    // the change.
    void exec(const char* sql) { testsupport::changeSendCopy(0, kPassword, sql); }
};

} // namespace

TEST_F(LiveSnapshotTest, ReadsStagesT90TimesNamesAndStates)
{
    record.HZ[2] = 0.0f;  // the third stage ends the schedule
    writeSendCopy();
    LiveSnapshot s;
    // Marker values in the fourth stage, beyond the end of the schedule, show whether the reader
    // writes there.
    s.Time[3] = 777;
    s.PWJG[3] = 7.0;
    QString error;
    // The reader counts units from 1 while writeSendCopy() takes index 0; both mean SendGJ1.ini.
    ASSERT_TRUE(Get_HZ_Time_BH(1, s, &error)) << error.toStdString();
    EXPECT_FLOAT_EQ(s.HZ[0], 100.0f);
    EXPECT_FLOAT_EQ(s.HZ[2], 0.0f);
    EXPECT_EQ(s.Time[0], 90);
    EXPECT_EQ(s.Time[1], 0);
    EXPECT_DOUBLE_EQ(s.PWJG[0], 1.5);  // one decimal kept
    EXPECT_EQ(s.Time[3], 777);         // beyond the schedule's end: left alone
    EXPECT_DOUBLE_EQ(s.PWJG[3], 7.0);

    EXPECT_EQ(s.T90_Count, 18);
    // The 16 fixed times end at index 15 with 3840 s, and the table's own follow: 90 min = 5400 s
    // and 120 min = 7200 s.
    EXPECT_EQ(s.T90[15], 3840);
    EXPECT_EQ(s.T90[16], 5400);
    EXPECT_EQ(s.T90[17], 7200);
    EXPECT_EQ(s.GCMC[2], QStringLiteral("工程甲"));
    EXPECT_EQ(s.GCBH[2], QStringLiteral("GC-7"));
    EXPECT_EQ(s.tybh[2], QStringLiteral("A-3"));
    EXPECT_EQ(s.TDTZ[2], TDZT_LoessDouble);

    // With that snapshot a t90 record is 44 bytes long and its last readings fall at
    // the table's times.
    const auto reply = Reply{}.stage(0x04, 1000, ramp(18, 1), 5, 1).stage(0x03, 2000, {9}).bytes();
    const LiveStages d = decodeLiveStages(reply.data(), reply.size(), 3, s);
    ASSERT_EQ(d.stages.size(), 2u);
    // Channel 3 is in a double-line state and the first stage has its down bit set, hence D. The
    // second stage has the bit clear and still shows D.
    EXPECT_EQ(d.rows[0][1], QStringLiteral("DTP"));
    EXPECT_EQ(d.rows[0][3], QStringLiteral("1.5"));
    EXPECT_EQ(d.stages[0].Readings[17].Seconds, 7200);
    EXPECT_EQ(d.rows[1][1], QStringLiteral("D"));
}

TEST_F(LiveSnapshotTest, T90CountCountsTheRowsBeforeTheFirstZero)
{
    struct Case {
        std::array<std::int32_t, 4> rows;
        int count;
    };
    // In the second case the zero stands first, so the three values behind it do not count and 16
    // remain.
    for (const Case& c : {Case{{1, 2, 3, 4}, 20}, Case{{0, 2, 3, 4}, 16}, Case{{5, 6, 7, 0}, 19}}) {
        record.T90 = c.rows;
        writeSendCopy();
        LiveSnapshot s;
        QString error;
        ASSERT_TRUE(Get_HZ_Time_BH(1, s, &error)) << error.toStdString();
        EXPECT_EQ(s.T90_Count, c.count);
    }
}

TEST_F(LiveSnapshotTest, ATextWithoutValueReadsEmpty)
{
    writeSendCopy();
    exec("UPDATE BH SET GCMC = NULL WHERE ID = 3");
    LiveSnapshot s;
    // The old text must be replaced by an empty one; a reader that skipped the missing value would
    // leave it.
    s.GCMC[2] = QStringLiteral("old");
    QString error;
    ASSERT_TRUE(Get_HZ_Time_BH(1, s, &error)) << error.toStdString();
    EXPECT_EQ(s.GCMC[2], QString());
    EXPECT_EQ(s.TDTZ[2], TDZT_LoessDouble);
}

// A failed read stops where it failed: what came before it stays, the error names the file.
TEST_F(LiveSnapshotTest, AFailedReadStopsAtItsStep)
{
    struct Case {
        const char* name;
        const char* sql;  // applied to a good send copy; none: the file is missing
        int t90Count;     // after the read
        bool namesRead;
    };
    // The expected results follow the order of reading: schedule, t90 times, names, states. A
    // fault in the schedule or the t90 table leaves the count at 0 and the names unread, while one
    // in the name or state table comes after both were filled in. The second case sets all T90
    // rows to 1, so no zero stands before the surplus fifth row.
    const Case cases[] = {
        {"missing file", nullptr, 0, false},
        {"five T90 rows", "INSERT INTO T90 (ID, T90) VALUES (5, 9); UPDATE T90 SET T90 = 1", 0, false},
        {"65 BH rows", "INSERT INTO BH (ID, GCMC, GCBH, TYBH) VALUES (65, 'x', 'y', 'z')", 18, true},
        {"a state that is no number", "UPDATE TDTZ SET TDZT = NULL WHERE ID = 2", 18, true},
        {"no HZ_Time table", "DROP TABLE HZ_Time", 0, false},
    };
    for (const Case& c : cases) {
        if (c.sql) {
            writeSendCopy();
            exec(c.sql);
        } else {
            QFile::remove(params::sendGJPath(0));
        }
        LiveSnapshot s;
        s.T90[0] = -1;
        QString error;
        EXPECT_FALSE(Get_HZ_Time_BH(1, s, &error)) << c.name;
        EXPECT_TRUE(error.contains(QStringLiteral("SendGJ1.ini"))) << c.name << ": " << error.toStdString();
        EXPECT_EQ(s.T90_Count, c.t90Count) << c.name;
        EXPECT_EQ(s.GCMC[2] == QStringLiteral("工程甲"), c.namesRead) << c.name;
    }
}

TEST_F(LiveSnapshotTest, AWrongPasswordIsAFailedRead)
{
    writeSendCopy();
    // The change comes after the file was written, so the file keeps its old key and no longer
    // opens.
    testsupport::setDatabasePassword(home.path(), QStringLiteral("another"));
    LiveSnapshot s;
    QString error;
    EXPECT_FALSE(Get_HZ_Time_BH(1, s, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("SendGJ1.ini"))) << error.toStdString();
    EXPECT_EQ(s.T90_Count, 0);
}

// The save and the live view read the channel tables of one send copy through one
// reader, which reports each value or that it cannot be read; the save fails the
// decoding at a channel whose state cannot be read, the live view stops there.
TEST_F(LiveSnapshotTest, OneReaderOfTheChannelTablesEachCallerItsOwnRule)
{
    struct Case {
        const char* name;
        const char* sql;
        std::optional<double> reported;   // the reader's TDZT of channel 2
        std::optional<std::int64_t> side; // the reader's CZSP of channel 2
        int saveState;                    // the save's TDZT of channel 2 (-1: fails there)
        std::size_t saveChannels;         // the channels the save knows
        bool liveRead;                    // the live view's read succeeds
        int liveState;                    // the live view's TDTZ of channel 2 afterwards
    };
    // 300 is reported as it stands, but neither caller accepts it. 2.5 is where they part: the
    // save refuses it with -1, the live view cuts it to 2. A missing CZSP counts as 0 in the save
    // and does not disturb the live view, but without the column the save gets no send copy at
    // all. A 65th name row stops the live view before the states, while the save still gets its 64
    // channels.
    const Case cases[] = {
        {"a good copy", "", 1, 0, 1, 64, true, 1},
        {"a state without value", "UPDATE TDTZ SET TDZT = NULL WHERE ID = 2", std::nullopt, 0, -1, 64, false, 9},
        {"a state that is a text", "UPDATE TDTZ SET TDZT = 'two' WHERE ID = 2", std::nullopt, 0, -1, 64, false, 9},
        {"a state beyond a byte", "UPDATE TDTZ SET TDZT = 300 WHERE ID = 2", 300, 0, -1, 64, false, 9},
        {"a state with a fraction", "UPDATE TDTZ SET TDZT = 2.5 WHERE ID = 2", 2.5, 0, -1, 64, true, 2},
        {"a side without value", "UPDATE TDTZ SET CZSP = NULL WHERE ID = 2", 1, std::nullopt, 1, 64, true, 1},
        {"a horizontal sample", "UPDATE TDTZ SET CZSP = 1 WHERE ID = 2", 1, 1, 1, 64, true, 1},
        {"fewer state rows", "DELETE FROM TDTZ WHERE ID > 40", 1, 0, 1, 40, true, 1},
        {"a 65th name row", "INSERT INTO BH (ID, GCMC, GCBH, TYBH) VALUES (65, 'x', 'y', 'z')", 1, 0, 1, 64, false, 9},
        {"no side column",
         "CREATE TABLE Kept AS SELECT ID, TDZT FROM TDTZ; DROP TABLE TDTZ; ALTER TABLE Kept RENAME TO TDTZ", 1,
         std::nullopt, 0, 0, true, 1},
    };
    for (const Case& c : cases) {
        // Each case starts from a freshly written copy with the same values, so the changes of the
        // case before are gone.
        record.TDZT.fill(1);
        record.CZSP.fill(0);
        writeSendCopy();
        if (*c.sql)
            exec(c.sql);

        // The reader itself.
        params::Database db;
        QString error;
        ASSERT_TRUE(params::OpenJetDatabase(db, params::sendGJPath(0), error)) << error.toStdString();
        std::optional<SendCopyState> second;
        int names = 0;
        // The callbacks return true to go on to the next row. Rows count from 0, so row 1 is
        // channel 2, the one the cases alter.
        readSendCopyChannels(
            db, true, &error, [&](int, const SendCopyNames&) { return ++names > 0; },
            [&](int row, const SendCopyState& state) {
                if (row == 1)
                    second = state;
                return true;
            });
        db.close();
        // A saveChannels of 0 marks the case in which the save cannot read the copy; the reader's
        // values are not compared there.
        if (c.saveChannels > 0) {
            ASSERT_TRUE(second) << c.name;
            EXPECT_EQ(second->TDZT, c.reported) << c.name;
            EXPECT_EQ(second->CZSP, c.side) << c.name;
        }

        // The save's rule.
        const std::optional<SendCopy> copy = SendCopyFile().read(0, &error);
        EXPECT_EQ(copy.has_value(), c.saveChannels > 0) << c.name << ": " << error.toStdString();
        if (copy) {
            EXPECT_EQ(copy->channels.size(), c.saveChannels) << c.name;
            EXPECT_EQ(copy->channels[1].TDZT, c.saveState) << c.name;
            EXPECT_EQ(copy->channels[1].CZSP, c.side.value_or(0)) << c.name;
            // The fault in channel 2 must not spread to its neighbour.
            EXPECT_EQ(copy->channels[0].TDZT, 1) << c.name;
        }

        // The live view's rule.
        LiveSnapshot s;
        // 9 is a state that no case stores, so finding it afterwards means that the live view
        // stopped before it set this channel.
        s.TDTZ.fill(9);
        EXPECT_EQ(Get_HZ_Time_BH(1, s, &error), c.liveRead) << c.name << ": " << error.toStdString();
        EXPECT_EQ(s.TDTZ[1], c.liveState) << c.name;
    }
}

// The unit configuration records pz1.sys and pz2.sys: the 64-byte layout, which files
// are taken, what an accepted unit derives from its record, and the write-back at exit.
#include "console/unitconfig.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using console::UnitConfig;
using platform::Bytes;
using testsupport::TempHome;

namespace {

// A record whose every byte differs from its neighbours, so that a field read from the
// wrong offset or carried wrongly shows.
Bytes goldenRecord()
{
    // The counting pattern runs from 0x41 to 0x80 and survives where no field below overwrites it:
    // offset 8, offsets 23 to 42 and offsets 53 to 63. The decode test relies on this when it
    // expects 0x49 (0x41 + 8) in reserved8.
    Bytes r(64);
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<std::uint8_t>(0x41 + i);
    r[0] = 1;
    const char serial[] = "240101";
    for (int i = 0; i < 6; ++i)
        r[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(serial[i]);
    r[7] = 2;                  // beam type
    r[9] = 0x10, r[10] = 0x00;  // 16 channels
    // Three 32-bit values, each low byte first: 0, then 0x00000640 = 1600, then 0x00010C4E. The
    // third needs more than 16 bits, so a decoder that kept just the low word would give 3150 and
    // be caught.
    const std::uint8_t ranges[12] = {0, 0, 0, 0, 0x40, 0x06, 0, 0, 0x4E, 0x0C, 0x01, 0x00};
    std::copy(std::begin(ranges), std::end(ranges), r.begin() + 11);
    const char date[] = "2024-01-01";
    std::copy(date, date + 10, r.begin() + 43);
    return r;
}

void writeFile(const QString& path, const Bytes& bytes) { testsupport::writeBytes(path, bytes); }

} // namespace

TEST(UnitConfigRecord, DecodesEveryFieldAtItsOffsetAndEncodesBackByteForByte)
{
    const Bytes golden = goldenRecord();
    const std::optional<UnitConfig> c = console::decodeUnitConfig(golden);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Unit_No, 1);
    EXPECT_EQ(c->serialText(), QStringLiteral("240101"));
    EXPECT_EQ(c->Beam_Type, 2);
    EXPECT_EQ(c->reserved8, 0x49);
    EXPECT_EQ(c->Channel_Num, 16);
    EXPECT_EQ(c->Channel_Range[0], 0);
    EXPECT_EQ(c->Channel_Range[1], 1600);
    EXPECT_EQ(c->Channel_Range[2], 0x00010C4E);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c->Install_Date.data()), 10), QByteArray("2024-01-01"));
    EXPECT_EQ(c->reserved63, 0x41 + 63);
    // Comparing the whole record also covers bytes that have no check of their own above, such as
    // offsets 23 to 42; an encoder that dropped them would alter the file on write-back.
    EXPECT_EQ(console::encodeUnitConfig(*c), golden);
}

TEST(UnitConfigRecord, OnlyAFileOfExactly64BytesIsLoaded)
{
    struct Case {
        std::size_t size;
        bool configured;
    };
    for (const Case& k : {Case{63, false}, Case{64, true}, Case{65, false}, Case{0, false}}) {
        TempHome home;
        Bytes bytes = goldenRecord();
        // Size 63 cuts off the last byte, 65 appends a space, and 0 leaves an empty file. The new
        // TempHome in each pass keeps a file from an earlier case out of the next.
        bytes.resize(k.size, ' ');
        writeFile(home.file("pz1.sys"), bytes);
        UnitConfig c;
        console::InitUnitConfig(c, 0);
        EXPECT_EQ(c.isConfigured(), k.configured) << k.size;
        EXPECT_EQ(c.Unit_No, 1) << k.size;
        if (!k.configured) {
            EXPECT_EQ(c.serialText(), QStringLiteral("      "));
            EXPECT_EQ(c.Install_Date[0], ' ');
        }
    }
}

// Both calls use the same object, because what survives the second one is the point: index 1 sets
// the number back to 2 and blanks the texts, while channel count and ranges stay. Numbers in the
// object therefore do not prove that a file was loaded; isConfigured() tells.
TEST(UnitConfigRecord, ReinitialisationBlanksTextsButKeepsNumbersWhenTheFileIsGone)
{
    TempHome home;
    writeFile(home.file("pz2.sys"), goldenRecord());
    UnitConfig c;
    console::InitUnitConfig(c, 1);
    EXPECT_EQ(c.Unit_No, 1) << "the file's own unit number is taken until the next re-initialisation";
    ASSERT_TRUE(QFile::remove(home.file("pz2.sys")));
    console::InitUnitConfig(c, 1);
    EXPECT_EQ(c.Unit_No, 2);
    EXPECT_FALSE(c.isConfigured());
    EXPECT_EQ(c.Channel_Num, 16);
    EXPECT_EQ(c.Channel_Range[1], 1600);
    EXPECT_EQ(c.Install_Date[0], ' ');
}

// In these cases the last non-zero position in the ranges gives the class, whatever its value, and
// the maximum load is 800 doubled once per class step. {0, 5, 0} ends at index 1, hence 1600;
// {1130, 0, 3150} ends at index 2, hence 3200. The beam index is the beam type minus one.
TEST(UnitConfigAcceptance, ChannelsBeamAndHighestPressureClassGiveTheUnitsValues)
{
    struct Case {
        std::uint8_t beam;
        std::int16_t channels;
        std::array<std::int32_t, 3> ranges;
        int total, beamIndex, pressureClass, maxLoad;
    };
    const Case cases[] = {
        {2, 16, {0, 5, 0}, 16, 1, 1, 1600},
        {1, 64, {1130, 0, 3150}, 64, 0, 2, 3200},
        {1, 1, {1130, 0, 0}, 1, 0, 0, 800},
        {2, 8, {1, 1, 0}, 8, 1, 1, 1600},
    };
    for (const Case& k : cases) {
        UnitConfig c;
        c.Beam_Type = k.beam;
        c.Channel_Num = k.channels;
        c.Channel_Range = k.ranges;
        const auto a = console::acceptanceOf(c);
        ASSERT_TRUE(a) << k.channels;
        EXPECT_EQ(a->Channel_Total, k.total);
        EXPECT_EQ(a->Beam_Index, k.beamIndex);
        EXPECT_EQ(a->Pressure_Class, k.pressureClass);
        EXPECT_EQ(a->Max_Load, k.maxLoad);
    }
}

// Each case spoils one field of an otherwise acceptable record: a beam type beside 1 and 2, a
// channel count outside 1 to 64, or ranges with no positive entry. A negative range does not count
// as a class.
TEST(UnitConfigAcceptance, RecordsThatCannotDescribeAUnitAreRefused)
{
    struct Case {
        std::uint8_t beam;
        std::int16_t channels;
        std::array<std::int32_t, 3> ranges;
    };
    const Case cases[] = {
        {0, 16, {1130, 0, 0}}, {3, 16, {1130, 0, 0}}, {1, 0, {1130, 0, 0}},
        {1, 65, {1130, 0, 0}}, {1, -1, {1130, 0, 0}}, {1, 16, {0, 0, 0}}, {1, 16, {-5, 0, 0}},
    };
    for (const Case& k : cases) {
        UnitConfig c;
        c.Beam_Type = k.beam;
        c.Channel_Num = k.channels;
        c.Channel_Range = k.ranges;
        EXPECT_FALSE(console::acceptanceOf(c)) << int(k.beam) << " " << k.channels << " " << k.ranges[0];
    }
}

TEST(UnitConfigWriteBack, AConfiguredRecordIsRewrittenReadOnlyAndAnUnconfiguredFileRemoved)
{
    TempHome home;
    // Unit 1's file says unit 2 inside and is read-only already; unit 2's file holds blanks.
    Bytes first = goldenRecord();
    first[0] = 2;
    writeFile(home.file("pz1.sys"), first);
    // The write-back has to replace a file whose own mode grants no write access.
    QFile::setPermissions(home.file("pz1.sys"), QFile::ReadOwner);
    Bytes blankSerial = goldenRecord();
    std::fill(blankSerial.begin() + 1, blankSerial.begin() + 7, ' ');
    writeFile(home.file("pz2.sys"), blankSerial);

    std::array<UnitConfig, 2> configs;
    for (int i = 0; i < 2; ++i)
        console::InitUnitConfig(configs[static_cast<std::size_t>(i)], i);
    ASSERT_TRUE(configs[0].isConfigured());
    ASSERT_FALSE(configs[1].isConfigured());
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(console::writeBackUnitConfig(configs[static_cast<std::size_t>(i)], i));

    // Had the write-back named the file after Unit_No, this record would have gone to pz2.sys; had
    // it corrected the number, byte 0 would no longer be the loaded 2.
    EXPECT_EQ(testsupport::readBytes(home.file("pz1.sys")), first) << "written back as loaded, under its position";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(home.file("pz1.sys")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_FALSE(QFileInfo::exists(home.file("pz2.sys")));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left";
}

// Configured and acceptable are separate questions: the serial number is present, so the file is
// kept, although beam type 9 makes acceptanceOf refuse it. Deciding the write-back by acceptance
// would lose the record.
TEST(UnitConfigWriteBack, AnUnusableButConfiguredRecordIsWrittenBackUnchanged)
{
    TempHome home;
    Bytes bad = goldenRecord();
    bad[7] = 9;  // beam type
    writeFile(home.file("pz2.sys"), bad);
    UnitConfig c;
    console::InitUnitConfig(c, 1);
    EXPECT_FALSE(console::acceptanceOf(c));
    EXPECT_TRUE(console::writeBackUnitConfig(c, 1));
    EXPECT_EQ(testsupport::readBytes(home.file("pz2.sys")), bad);
}

// The reference block files: written whole, removed when their block fails, each on its own.
#include "params/pressurecheck.h"
#include "platform/safefile.h"
#include "tests/params/pack_fixture.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using packfixture::minimalSnapshot;
using packfixture::text;
using testsupport::readBytes;
using testsupport::TempHome;
using testsupport::writeBytes;

namespace {

// n counts from 1, one more than the snapshot's Tai_Index: Tai_Index 1 gives
// PressureCheckData_GJ2.dat.
QString gjFile(const TempHome& home, int n = 1)
{
    return home.file(QStringLiteral("ini/PressureCheckData_GJ%1.dat").arg(n));
}

QString htFile(const TempHome& home, int n = 1)
{
    return home.file(QStringLiteral("ini/PressureCheckData_HT%1.dat").arg(n));
}

} // namespace

TEST(PressureCheckFiles, BothBlocksAreWrittenAsTheirExactBytes)
{
    TempHome home;
    // Make_PressureCheckData does not create the ini folder; without this line neither file could
    // be written, as MissingIniFolderReportsBothFiles checks.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("ini")));
    params::PackSnapshot s = minimalSnapshot();
    s.Tai_Index = 1;
    s.Channel_Total = 8;
    const auto files = params::Make_PressureCheckData(s);

    // The order of the results is fixed, GJ first and HT second; the other tests pick a block by
    // index alone.
    EXPECT_EQ(text(files[0].method), "GJ");
    EXPECT_EQ(text(files[1].method), "HT");
    for (const auto& f : files) {
        SCOPED_TRACE(text(f.method));
        EXPECT_EQ(text(f.text), "");
        EXPECT_TRUE(f.written);
        EXPECT_EQ(text(f.fileError), "");
    }
    EXPECT_EQ(files[0].path, gjFile(home, 2));
    EXPECT_EQ(files[1].path, htFile(home, 2));
    const auto gj = readBytes(gjFile(home, 2));
    const auto ht = readBytes(htFile(home, 2));
    EXPECT_EQ(gj, params::Pack_CheckData(params::consolidationCheckRecord(s.record, 8, 0), 8, 4000).block);
    EXPECT_EQ(ht, params::Pack_CheckData(params::loessCheckRecord(s.record, 8), 8, 4000).block);
    // ASSERT rather than EXPECT: a shorter block has to end the test before the fixed offsets
    // below are read past its end.
    ASSERT_EQ(gj.size(), 2435u);
    // Byte 2429 follows the snapshot's Channel_Total; the failed-block test finds 4 here.
    EXPECT_EQ(gj[2429], 8);
    // Pressures are stored in tenths of a kPa, so 12.5 kPa is 125.
    EXPECT_EQ(gj[2172], 125) << "consolidation: first stage 12.5 kPa";
    ASSERT_EQ(ht.size(), 2435u);
    // 50 kPa is 500 in tenths, more than one byte holds; this is its low byte, 500 - 256 = 244.
    EXPECT_EQ(ht[2172], 500 % 256) << "loess: first stage 50 kPa";
    EXPECT_FALSE(QFile::exists(gjFile(home, 1)));
}

TEST(PressureCheckFiles, AnOlderLongerFileIsReplacedWhole)
{
    TempHome home;
    // 3000 bytes are 565 more than a block, so writing over the start without truncating would
    // leave a tail of 0xAA and fail the comparison.
    writeBytes(gjFile(home), std::vector<std::uint8_t>(3000, 0xAA));
    const params::PackSnapshot s = minimalSnapshot();
    const auto files = params::Make_PressureCheckData(s);
    ASSERT_TRUE(files[0].written);
    EXPECT_EQ(readBytes(gjFile(home)),
              params::Pack_CheckData(params::consolidationCheckRecord(s.record, 8, 0), 8, 4000).block)
        << "nothing of the older file is kept";
}

TEST(PressureCheckFiles, AFailedBlockRemovesTheOlderFileOfItsMethodOnly)
{
    TempHome home;
    writeBytes(gjFile(home), std::vector<std::uint8_t>(2435, 0xAA));
    writeBytes(htFile(home), std::vector<std::uint8_t>(2435, 0xAA));
    params::PackSnapshot s = minimalSnapshot();
    s.Channel_Total = 4;  // a quarter of 1: the loess double-line channel has no partner
    const auto files = params::Make_PressureCheckData(s);
    EXPECT_TRUE(files[0].written);
    // Finding 4 instead of the 0xAA filler shows that the GJ file was rewritten although the HT
    // block failed.
    EXPECT_EQ(readBytes(gjFile(home))[2429], 4);
    EXPECT_EQ(text(files[1].text), "通道特征黄土双线设置");
    EXPECT_FALSE(files[1].written);
    // A block that cannot be packed is explained in text; fileError is for the file itself and
    // stays empty here.
    EXPECT_EQ(text(files[1].fileError), "");
    EXPECT_FALSE(QFile::exists(htFile(home)));

    s.Data_Length = 0;  // the data area has not been read: neither block packs
    const auto none = params::Make_PressureCheckData(s);
    EXPECT_EQ(text(none[0].text), "读取数据区长度");
    // The file removed here is the good one from the call above: a failed block leaves no earlier
    // result behind.
    EXPECT_FALSE(QFile::exists(gjFile(home)));
}

TEST(PressureCheckFiles, AFileThatCannotBeWrittenIsReportedByNameAndDoesNotStopTheOther)
{
    TempHome home;
    // mkpath also creates ini itself, which the HT file needs, so just the GJ name is blocked.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("ini/PressureCheckData_GJ1.dat")));  // a folder in its place
    const auto files = params::Make_PressureCheckData(minimalSnapshot());
    EXPECT_EQ(text(files[0].text), "");
    EXPECT_FALSE(files[0].written);
    EXPECT_TRUE(files[0].fileError.contains(QStringLiteral("PressureCheckData_GJ1.dat"))) << text(files[0].fileError);
    EXPECT_TRUE(files[1].written);
    EXPECT_EQ(readBytes(htFile(home)).size(), 2435u);

    // On a full disk the older block stays whole and the reason is given.
    writeBytes(htFile(home), std::vector<std::uint8_t>(2435, 0xAA));
    // The fault is tied to this object's scope, so it has to be a named variable that outlives the
    // call below, set up after the older file is in place.
    const platform::WriteFaultScope full(platform::WriteFault::DiskFull, QStringLiteral("PressureCheckData_HT1"));
    const auto again = params::Make_PressureCheckData(minimalSnapshot());
    EXPECT_FALSE(again[1].written);
    EXPECT_TRUE(again[1].fileError.contains(QStringLiteral("No space left on device"))) << text(again[1].fileError);
    // A failed write keeps the older block, unlike a failed packing, which removes it.
    EXPECT_EQ(readBytes(htFile(home)), std::vector<std::uint8_t>(2435, 0xAA));
}

TEST(PressureCheckFiles, MissingIniFolderReportsBothFiles)
{
    TempHome home;
    // With ini absent the call still returns both results, each naming its own file.
    const auto files = params::Make_PressureCheckData(minimalSnapshot());
    EXPECT_TRUE(files[0].fileError.contains(QStringLiteral("PressureCheckData_GJ1.dat"))) << text(files[0].fileError);
    EXPECT_TRUE(files[1].fileError.contains(QStringLiteral("PressureCheckData_HT1.dat"))) << text(files[1].fileError);
    EXPECT_FALSE(files[0].written || files[1].written);
}

/*
 * Checks that a raw data file can be built, parsed and refused as its layout demands: a run image,
 * then 73-byte channel headers, then a six-byte trailer with the one-based position of the first
 * header and the number of headers. A helper puts such files together, and the first two tests
 * parse them whole or with altered bytes, where a refused file has to come with an error text. The
 * other tests encode and decode single headers, whose texts are blank-padded bytes of code page
 * 936.
 */
#include "records/rawdatafile.h"
#include "records/runimage.h"

#include <gtest/gtest.h>

using namespace records;
using platform::Bytes;

namespace {

// The trailer's position counts from 1, so an image of 1842 bytes puts the first header at 1843.
// The count is taken from the list, which keeps the file consistent until a test alters it.
Bytes fileOf(std::size_t imageSize, const std::vector<ChannelHeaderBytes>& headers)
{
    Bytes file(imageSize, 0x11);
    for (const auto& h : headers)
        file.insert(file.end(), h.begin(), h.end());
    const Bytes trailer = makeTrailer(static_cast<std::int32_t>(imageSize + 1), static_cast<std::int16_t>(headers.size()));
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

} // namespace

TEST(RawDataFile, TrailerArithmeticAndRoundTrip)
{
    ChannelHeader h;
    h.GCMC = QStringLiteral("北京工程");
    h.GCBH = QStringLiteral("GC-01");
    h.TYBH = QStringLiteral("$A-3");
    h.P0 = 1;
    h.Tai = 5;
    h.TDZT = 3;
    const Bytes file = fileOf(1842, {encodeChannelHeader(h), encodeChannelHeader(h), emptyChannelHeader()});
    // 1842 + 3 * 73 + 6 = 2067 bytes; the position 1843 is 0x0733, stored low byte first.
    ASSERT_EQ(file.size(), 2067u);
    EXPECT_EQ(Bytes(file.end() - 6, file.end()), (Bytes{0x33, 0x07, 0, 0, 3, 0}));  // 1843, 3

    const RawDataFileRead read = parseRawDataFile(file);
    ASSERT_TRUE(read.file) << read.error.toStdString();
    EXPECT_EQ(read.file->image.size(), 1842u);
    ASSERT_EQ(read.file->headers.size(), 3u);
    const ChannelHeader back = decodeChannelHeader(read.file->headers[0]);
    EXPECT_EQ(back.GCMC.trimmed(), h.GCMC);
    EXPECT_EQ(back.GCMC.size(), 30 - 4);  // four characters of two bytes, blank-padded
    EXPECT_EQ(back.TYBH.trimmed(), h.TYBH);
    EXPECT_EQ(back.P0, 1);
    EXPECT_EQ(back.Tai, 5);
    EXPECT_EQ(back.TDZT, 3);
    const ChannelHeader empty = decodeChannelHeader(read.file->headers[2]);
    EXPECT_TRUE(empty.GCMC.trimmed().isEmpty());
    EXPECT_EQ(empty.Tai, 0);
}

TEST(RawDataFile, RefusesFilesWhoseTrailerDisagrees)
{
    struct Case { const char* what; Bytes file; };
    Bytes good = fileOf(400, {emptyChannelHeader()});
    Bytes wrongCount = good;
    // The second byte from the end is the low byte of the count: it now claims two headers where
    // the file has one.
    wrongCount[wrongCount.size() - 2] = 2;
    Bytes negative = good;
    // 0xFF in the count's high byte turns 1 into 0xFF01, which is -255 as a signed 16-bit number.
    negative[negative.size() - 1] = 0xFF;
    Bytes early = fileOf(342, {});
    early[early.size() - 6] = 100;  // position 100 < 343
    const Case cases[] = {
        {"empty", {}},
        {"shorter than the trailer", {1, 2, 3}},
        {"count does not fill the file", wrongCount},
        {"negative count", negative},
        {"headers before the run header's end", early},
        {"position far past the end", Bytes{0xFF, 0xFF, 0xFF, 0x7F, 1, 0}},
    };
    for (const Case& c : cases) {
        const RawDataFileRead read = parseRawDataFile(c.file);
        EXPECT_FALSE(read.file) << c.what;
        EXPECT_FALSE(read.error.isEmpty()) << c.what;
    }
    EXPECT_TRUE(parseRawDataFile(good).file);
    EXPECT_TRUE(parseRawDataFile(fileOf(343, {})).file);  // no channel headers: still a file
}

TEST(RawDataFile, HeaderTextsAreCutOnCharacterBoundariesAndPadded)
{
    ChannelHeader h;
    // 20 Chinese characters are 40 bytes: the 30-byte field keeps the first 15.
    h.GCMC = QStringLiteral("一二三四五六七八九十甲乙丙丁戊己庚辛壬癸");
    // Odd width: "A" + 10 characters would be 21 bytes; the last character does not fit.
    h.GCBH = QStringLiteral("A一二三四五六七八九十");
    // A character outside code page 936 never fails the save.
    h.TYBH = QStringLiteral("样\U0001F6001");
    const ChannelHeaderBytes bytes = encodeChannelHeader(h);
    const ChannelHeader back = decodeChannelHeader(bytes);
    EXPECT_EQ(back.GCMC, QStringLiteral("一二三四五六七八九十甲乙丙丁戊"));
    EXPECT_EQ(back.GCBH, QStringLiteral("A一二三四五六七八九 "));
    // This field starts at byte 30 and is 20 wide: "A" and nine characters take 19 bytes, so its
    // last byte is a blank.
    EXPECT_EQ(bytes[49], ' ');
    EXPECT_EQ(back.TYBH.trimmed(), QStringLiteral("样?1"));
}

TEST(RawDataFile, CutOrInvalidTextDecodesLeniently)
{
    ChannelHeaderBytes bytes = emptyChannelHeader();
    const unsigned char text[] = {0xB1, 0xB1, 0xBE};  // "北" then half a character
    std::copy(std::begin(text), std::end(text), bytes.begin());
    bytes[30] = 0xFF;  // not a lead byte of code page 936
    const ChannelHeader h = decodeChannelHeader(bytes);
    EXPECT_TRUE(h.GCMC.startsWith(QStringLiteral("北")));
    // The half character is followed by padding and not by a valid second byte, so it decodes to
    // U+FFFD instead of failing.
    EXPECT_TRUE(h.GCMC.contains(QChar(0xFFFD)));
    EXPECT_TRUE(h.GCBH.contains(QChar(0xFFFD)));
}

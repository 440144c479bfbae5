/*
 * Writes raw data files to a temporary folder and checks which of them a RawDataSession opens and
 * what it holds afterwards. The helpers build one good file, and the refusal tests spoil its
 * six-byte trailer or its length. `open` answers an empty string on success and otherwise a
 * reason, of which the tests match a piece. `decode` needs an open file and leaves its records in
 * `run()`, which outlive a later refusal.
 */
#include "rawtool/rawdatasession.h"
#include "tests/rawtool/rawfilebuilder.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace records;
using rawtool::RawDataSession;

namespace {

platform::Bytes smallFile()
{
    return testsupport::rawDataFile(testsupport::smallRun().image, testsupport::smallRunHeaders());
}

QString writeSmallFile(const testsupport::TempHome& home)
{
    const QString path = home.file(QStringLiteral("run.cjq"));
    testsupport::writeBytes(path, smallFile());
    return path;
}

// Overwrites the last six bytes in place, so the file keeps its length and only its claims change;
// `file` must hold at least six bytes. `position` counts from 1: headers that directly follow the
// image start at image size + 1.
void setTrailer(platform::Bytes& file, std::int32_t position, std::int16_t count)
{
    const platform::Bytes t = makeTrailer(position, count);
    std::copy(t.begin(), t.end(), file.end() - 6);
}

} // namespace

TEST(RawDataSession, ReadsImageAndHeadersByTheTrailer)
{
    testsupport::TempHome home;
    const QString path = writeSmallFile(home);
    RawDataSession session;
    EXPECT_EQ(session.open(path), QString());
    EXPECT_TRUE(session.hasFile());
    EXPECT_EQ(session.image(), testsupport::smallRun().image);
    ASSERT_EQ(session.headers().size(), 2u);
    // Text fields keep their padding: four characters are compared as 30, with 26 trailing spaces.
    EXPECT_EQ(session.headers()[0].GCMC, QStringLiteral("试验工程").leftJustified(30));
    EXPECT_EQ(session.headers()[1].TYBH, QStringLiteral("A-2").leftJustified(20));
    EXPECT_EQ(session.offeredStride(), 60);
    ASSERT_TRUE(session.decode(60, QStringLiteral("2026-01-02 03:04:05")));
    EXPECT_EQ(session.run()->channels.size(), 2u);
}

TEST(RawDataSession, RefusesFilesTheTrailerDoesNotFit)
{
    const platform::Bytes good = smallFile();
    const auto imageSize = static_cast<std::int32_t>(testsupport::smallRun().image.size());
    struct Case {
        const char* name;
        platform::Bytes file;
        const char* reason;  // a piece of the reason
    };
    platform::Bytes early = good;
    // One below the lowest position, 343. The position and count do not fit the length either, so
    // the expected reason also pins that the range is checked first.
    setTrailer(early, 342, 2);
    platform::Bytes negative = good;
    setTrailer(negative, imageSize + 1, -1);
    platform::Bytes oneMore = good;
    setTrailer(oneMore, imageSize + 1, 3);
    // Cuts 40 bytes off the end, then puts the original trailer back over the last six, so
    // position and count still describe the longer file.
    platform::Bytes truncated(good.begin(), good.end() - 40);
    std::copy(good.end() - 6, good.end(), truncated.end() - 6);
    platform::Bytes offByOne = good;
    setTrailer(offByOne, imageSize + 2, 2);
    const Case cases[] = {
        {"five bytes", platform::Bytes(5, 0), "没有文件尾"},
        {"headers inside the run header", early, "小于343"},
        {"negative count", negative, "小于0"},
        {"count one too many", oneMore, "不符"},
        {"position one too far", offByOne, "不符"},
        {"truncated file", truncated, "不符"},
    };
    testsupport::TempHome home;
    for (const Case& c : cases) {
        const QString path = home.file(QStringLiteral("bad.cjq"));
        testsupport::writeBytes(path, c.file);
        // A new session for each case, so `hasFile()` cannot reflect an earlier one.
        RawDataSession session;
        const QString reason = session.open(path);
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << c.name << ": " << reason.toStdString();
        EXPECT_FALSE(session.hasFile()) << c.name;
    }
}

TEST(RawDataSession, RefusesOversizedFilesAndFilesWithoutChannelsBeforeReadingThem)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("big.cjq"));
    // One byte over the largest raw data file, its trailer fitting the file: the size alone refuses it.
    platform::Bytes big(static_cast<std::size_t>(kLargestRawDataFile) + 1, 0);
    setTrailer(big, 343, static_cast<std::int16_t>((big.size() - 6 - 342) / 73));
    testsupport::writeBytes(path, big);
    RawDataSession session;
    QString reason = session.open(path);
    EXPECT_TRUE(reason.contains(QStringLiteral("66972"))) << reason.toStdString();
    EXPECT_FALSE(session.hasFile());

    // A sparse file of a gigabyte is refused just the same (it is never read).
    {
        QFile huge(path);
        ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
        ASSERT_TRUE(huge.resize(qint64{1} << 30));
    }
    reason = session.open(path);
    EXPECT_TRUE(reason.contains(QStringLiteral("1073741824"))) << reason.toStdString();

    // The largest file a unit can make opens.
    testsupport::ImageBuilder b(64, 968);
    std::vector<ChannelHeaderBytes> headers(64, emptyChannelHeader());
    const platform::Bytes largest = testsupport::rawDataFile(b.image, headers);
    // 342 bytes of run header + 64 × 968 of data + 64 × 73 of channel headers + 6 of trailer =
    // 66972; the limit itself is still accepted.
    ASSERT_EQ(static_cast<std::int64_t>(largest.size()), kLargestRawDataFile);
    testsupport::writeBytes(path, largest);
    EXPECT_EQ(session.open(path), QString());

    // A trailer that counts no channel header: nothing any stride could decode.
    testsupport::writeBytes(path, testsupport::rawDataFile(testsupport::smallRun().image, {}));
    reason = session.open(path);
    EXPECT_TRUE(reason.contains(QStringLiteral("通道头个数为0"))) << reason.toStdString();
    // The largest file was open until here, so this also shows that a refusal drops the previous
    // file.
    EXPECT_FALSE(session.hasFile());
}

TEST(RawDataSession, ARefusedFileKeepsTheLastRecordsButNotTheFile)
{
    testsupport::TempHome home;
    const QString path = writeSmallFile(home);
    RawDataSession session;
    ASSERT_EQ(session.open(path), QString());
    ASSERT_TRUE(session.decode(60, QStringLiteral("2026-01-02 03:04:05")));
    EXPECT_FALSE(session.open(home.file(QStringLiteral("missing.cjq"))).isEmpty());
    EXPECT_FALSE(session.hasFile());
    // The time differs by a second from the first decode, so the last check would notice if this
    // failed call had replaced the records.
    EXPECT_FALSE(session.decode(60, QStringLiteral("2026-01-02 03:04:06")));
    ASSERT_TRUE(session.run());
    EXPECT_EQ(session.run()->channels[0].project.BCSJ, QStringLiteral("2026-01-02 03:04:05"));
}

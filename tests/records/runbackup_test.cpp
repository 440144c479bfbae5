/*
 * Runs MakeRunBackup against a temporary home folder and checks what it leaves on disk: a raw .cjq
 * file under DataBak, a copy of the image in data.dat, and errlog.log when something goes wrong.
 * The image comes from ImageBuilder, and the channel texts come from a fake reader in place of the
 * real parameter source. Raw files are parsed back, so the layout is checked as well as the bytes.
 * Each TempHome has to exist before files are written into it or the backup runs. The name search
 * and the small ini readers are also called directly.
 */
#include "records/runbackup.h"
#include "platform/codepage.h"
#include "tests/records/runimagebuilder.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace records;
using testsupport::ImageBuilder;
using testsupport::TempHome;

namespace {

// Stands in for the parameter source. An empty copy makes read() fail and fill in the error text,
// so a test chooses failure simply by leaving copy unset. The number passed to read() is ignored.
class FakeSendCopy : public SendCopyReader {
public:
    std::optional<SendCopy> copy;
    std::optional<SendCopy> read(int, QString* error) override
    {
        if (!copy)
            *error = QStringLiteral("无法打开参数库");
        return copy;
    }
};

// Numbers channels from 1, so header index 2 carries GC-3. The 1 after the texts is the state that
// later comes back as TDZT.
SendCopy copyOf(int channels)
{
    SendCopy c;
    c.HDMJ = 0;
    for (int i = 1; i <= channels; ++i)
        c.channels.push_back({QStringLiteral("工程"), QStringLiteral("GC-%1").arg(i), QStringLiteral("A-%1").arg(i), 1, 0});
    return c;
}

// Creates the parent folders first, since QFile does not. Opening without the Text flag keeps \r\n
// and control bytes exactly as given. A failed ASSERT leaves only this helper, not the calling
// test.
void writeText(const TempHome& home, const QString& relative, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(home.file(relative)).absolutePath());
    QFile f(home.file(relative));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Hour, minute and second include single digits, so the expected strings also prove zero padding.
// In file names the colons become @.
const QDateTime kSaveTime(QDate(2019, 5, 6), QTime(14, 3, 9));

// Three channels of 500 bytes, each with one plain stage: a 1842-byte image.
ImageBuilder threeChannels()
{
    ImageBuilder b(3, 500);
    // record() returns the offset just past the stage it wrote, and 0x08 there is the flags byte
    // that ends the channel's stages.
    for (int c = 0; c < 3; ++c)
        b.image[b.record(kRunHeaderSize + 500 * c, 0x03, 1000, {100})] = 0x08;
    return b;
}

} // namespace

TEST(RunBackup, WritesRawFileLastImageHeadersAndTrailer)
{
    TempHome home;
    writeText(home, QStringLiteral("ini/Tai.ini"), "5\r\n7\r\n");
    writeText(home, QStringLiteral("errlog.log"), "earlier failure");
    FakeSendCopy reader;
    reader.copy = copyOf(3);
    const ImageBuilder b = threeChannels();

    // Index 1 picks the second line of Tai.ini, so the unit number is 7 and not 5. Both the parsed
    // header and the decoded project record must show it.
    const RunBackup r = MakeRunBackup(b.image, 1, kSaveTime, reader);
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    EXPECT_EQ(r.saveTime, QStringLiteral("2019-05-06 14:03:09"));
    EXPECT_EQ(r.rawFilePath, home.file(QStringLiteral("DataBak/2019-05-06 14@03@09.cjq")));
    const platform::Bytes file = testsupport::readBytes(r.rawFilePath);
    // 2067 is the 1842-byte image, three headers of 73 bytes each and a 6-byte trailer.
    ASSERT_EQ(file.size(), 2067u);
    EXPECT_EQ(platform::Bytes(file.begin(), file.begin() + 1842), b.image);
    // The trailer is little-endian: 0x0733 is 1843, one more than the image size, and is followed
    // by the channel count 3.
    EXPECT_EQ(platform::Bytes(file.end() - 6, file.end()), (platform::Bytes{0x33, 0x07, 0, 0, 3, 0}));
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("data.dat"))), b.image);

    const RawDataFileRead read = parseRawDataFile(file);
    ASSERT_TRUE(read.file);
    const ChannelHeader h = decodeChannelHeader(read.file->headers[2]);
    EXPECT_EQ(h.GCBH.trimmed(), QStringLiteral("GC-3"));
    EXPECT_EQ(h.Tai, 7);
    EXPECT_EQ(h.TDZT, 1);
    EXPECT_EQ(r.run.channels.size(), 3u);
    EXPECT_EQ(r.run.channels[0].project.Tai_NO, 7);

    EXPECT_EQ(r.log.first(), QStringLiteral("保存时间:2019-05-06 14:03:09"));
    EXPECT_TRUE(r.log.contains(QStringLiteral("共有3通道")));
    EXPECT_EQ(r.log.last(), QStringLiteral("数据备份文件生成完成"));
    // A successful save leaves the failure log alone; the text written beforehand must survive
    // byte for byte.
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("errlog.log"))),
              (platform::Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'f', 'a', 'i', 'l', 'u', 'r', 'e'}));
}

TEST(RunBackup, NeverReplacesAnEarlierRawFileOfTheSameSecond)
{
    TempHome home;
    writeText(home, QStringLiteral("ini/Tai.ini"), "5\n");
    writeText(home, QStringLiteral("DataBak/2019-05-06 14@03@09.cjq"), "older run");
    writeText(home, QStringLiteral("DataBak/2019-05-06 14@03@09 (2).cjq"), "another");
    FakeSendCopy reader;
    reader.copy = copyOf(3);
    const RunBackup r = MakeRunBackup(threeChannels().image, 0, kSaveTime, reader);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.rawFilePath, home.file(QStringLiteral("DataBak/2019-05-06 14@03@09 (3).cjq")));
    // "older run" is 9 bytes long, so the size shows that the earlier file was not overwritten.
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("DataBak/2019-05-06 14@03@09.cjq"))).size(), 9u);
    EXPECT_TRUE(r.log.contains(QStringLiteral("数据文件成功保存到:") + QDir::toNativeSeparators(r.rawFilePath)));
}

TEST(RunBackup, ANameTakenByADanglingLinkIsPassedOver)
{
    TempHome home;
    writeText(home, QStringLiteral("ini/Tai.ini"), "5\n");
    QDir().mkpath(home.file(QStringLiteral("DataBak")));
    const QString link = home.file(QStringLiteral("DataBak/2019-05-06 14@03@09.cjq"));
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("gone")), link));  // exists() cannot see it
    FakeSendCopy reader;
    reader.copy = copyOf(3);
    const RunBackup r = MakeRunBackup(threeChannels().image, 0, kSaveTime, reader);
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    EXPECT_EQ(r.rawFilePath, home.file(QStringLiteral("DataBak/2019-05-06 14@03@09 (2).cjq")));
    // If the save had written through the link, its target would now exist. The link itself must
    // also still point where it did.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("gone"))));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), home.file(QStringLiteral("gone")));
}

// The search has to skip names found on disk as well as names that failed when moving into place.
// The second list matters for a dangling link, which an existence test misses. The lowest free
// number wins, so with the plain name and (3) in use the answer is (2).
TEST(RunBackup, ARawFileTakesTheFirstNameNeitherOnDiskNorFoundTaken)
{
    const QString stem = QStringLiteral("2019-05-06 14@03@09");
    const struct {
        const char* what;
        QStringList onDisk;  // suffixes of the files there
        QStringList taken;   // suffixes of the names found taken when moving into place
        QString expected;
    } cases[] = {
        {"a free folder", {}, {}, ""},
        {"an earlier run of the second", {""}, {}, " (2)"},
        {"another save took the name between two tries", {""}, {""}, " (2)"},
        {"a dangling link under the name", {}, {""}, " (2)"},
        {"two earlier runs", {"", " (2)"}, {}, " (3)"},
        {"the next name taken as well", {""}, {"", " (2)"}, " (3)"},
        {"a gap left by a removed run", {"", " (3)"}, {""}, " (2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const auto path = [&](const QString& suffix) { return folder.filePath(stem + suffix + QStringLiteral(".cjq")); };
        for (const QString& suffix : c.onDisk)
            testsupport::writeBytes(path(suffix), {1});
        QStringList taken;
        for (const QString& suffix : c.taken)
            taken << path(suffix);
        EXPECT_EQ(uniqueRawFilePath(folder.path(), stem, taken), path(c.expected));
    }
}

TEST(RunBackup, FailuresAfterTheImageIsOnDiskKeepItAndLogWhy)
{
    // filledHeaders counts from the front: with a send copy of two channels, headers 0 and 1 carry
    // texts and header 2 stays blank.
    struct Case {
        const char* what;
        QByteArray tai;
        bool sendCopy;
        int sendChannels;
        std::size_t filledHeaders;  // headers with texts
    };
    const Case cases[] = {
        {"unit number line missing", "5\n", true, 3, 0},
        {"unit number out of range", "5\n300\n", true, 3, 0},
        {"send copy missing", "5\n7\n", false, 3, 0},
        {"send copy with two channels", "5\n7\n", true, 2, 2},
    };
    // Every case fails after the raw file is written, so imageOnDisk is true while ok() is false.
    // The file must still parse with three headers, because the image can't be replaced by a
    // later, better attempt at the texts.
    for (const Case& c : cases) {
        TempHome home;
        writeText(home, QStringLiteral("ini/Tai.ini"), c.tai);
        FakeSendCopy reader;
        if (c.sendCopy)
            reader.copy = copyOf(c.sendChannels);
        const RunBackup r = MakeRunBackup(threeChannels().image, 1, kSaveTime, reader);
        EXPECT_TRUE(r.imageOnDisk) << c.what;
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_FALSE(r.failure.isEmpty()) << c.what;

        const RawDataFileRead read = parseRawDataFile(testsupport::readBytes(r.rawFilePath));
        ASSERT_TRUE(read.file) << c.what << ": " << read.error.toStdString();
        ASSERT_EQ(read.file->headers.size(), 3u) << c.what;
        for (std::size_t i = 0; i < 3; ++i) {
            const bool filled = decodeChannelHeader(read.file->headers[i]).GCBH.trimmed().size() > 0;
            EXPECT_EQ(filled, i < c.filledHeaders) << c.what << " header " << i;
        }
        // The log is written in code page 936, so it is decoded before comparing. An entry opens
        // with the save time and closes with a blank line that separates it from the next one.
        const platform::Bytes raw = testsupport::readBytes(home.file(QStringLiteral("errlog.log")));
        const QString log = platform::fromCp936(QByteArray(reinterpret_cast<const char*>(raw.data()), static_cast<qsizetype>(raw.size())));
        EXPECT_TRUE(log.startsWith(QStringLiteral("保存时间:2019-05-06 14:03:09\r\n"))) << c.what;
        EXPECT_TRUE(log.contains(r.failure)) << c.what;
        EXPECT_TRUE(log.endsWith(QStringLiteral("数据备份文件生成完成\r\n\r\n"))) << c.what;
    }
}

TEST(RunBackup, ImageThatCannotReachTheDiskIsNotOnDisk)
{
    TempHome home;
    // A plain file called DataBak prevents the folder from being created, so no raw file can be
    // written. The failure log sits directly in the home folder and can still be written.
    writeText(home, QStringLiteral("DataBak"), "a file where the folder should be");
    FakeSendCopy reader;
    reader.copy = copyOf(3);
    const RunBackup r = MakeRunBackup(threeChannels().image, 0, kSaveTime, reader);
    EXPECT_FALSE(r.imageOnDisk);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("errlog.log"))));
}

TEST(RunBackup, UnitNumberAndP0Files)
{
    TempHome home;
    QString error;
    EXPECT_FALSE(readUnitNumber(0, &error));
    EXPECT_FALSE(error.isEmpty());
    // The index counts lines from 0. 7.5 becomes 8, text without a leading number becomes 0, and
    // both -1 and a line past the end are failures rather than 0.
    writeText(home, QStringLiteral("ini/Tai.ini"), "5\r\n7.5 units\r\nx\r\n-1\r\n");
    EXPECT_EQ(readUnitNumber(0, &error), 5);
    EXPECT_EQ(readUnitNumber(1, &error), 8);  // halves to the even neighbour
    EXPECT_EQ(readUnitNumber(2, &error), 0);  // no number at the start
    EXPECT_FALSE(readUnitNumber(3, &error));
    EXPECT_FALSE(readUnitNumber(4, &error));

    // A missing or empty file means 0, not an error. File names count from 1, so index 1 reads
    // SendP02.ini, and the flag is the raw byte 1, not the digit character.
    EXPECT_EQ(readP0Flag(0, &error), 0);
    writeText(home, QStringLiteral("ini/SendP01.ini"), "");
    EXPECT_EQ(readP0Flag(0, &error), 0);
    writeText(home, QStringLiteral("ini/SendP02.ini"), QByteArray(1, '\1'));
    EXPECT_EQ(readP0Flag(1, &error), 1);
}

// The files the operator commands send from: taken whole or refused with the file named.
#include "console/commandfiles.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using console::FileCommand;

// Googletest builds a new fixture for each test, so every test gets its own temporary home and
// file names can repeat between tests.
class CommandFilesTest : public ::testing::Test {
protected:
    // Returns the full path so that the call can sit directly inside a reader's call.
    QString put(const QString& name, const platform::Bytes& bytes)
    {
        const QString path = home.file(name);
        testsupport::writeBytes(path, bytes);
        return path;
    }
    // Passes the characters on as bytes, so "\r\n" and a missing last line end stay part of the
    // case.
    QString text(const QString& name, const char* content)
    {
        const std::string s(content);
        return put(name, platform::Bytes(s.begin(), s.end()));
    }
    testsupport::TempHome home;
};

TEST_F(CommandFilesTest, BlockFileGivesItsHeaderWordsAndEveryByteAfterThem)
{
    // The header is two 16-bit words, low byte first: 0x15, 0x00 gives 21, and 0xE0, 0x40 gives 64
    // * 256 + 224 = 16608. The data starts at the fifth byte.
    const FileCommand c = console::readBlockFile(put("a.da", {0x15, 0x00, 0xE0, 0x40, 7, 8, 9}));
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    EXPECT_EQ(c.para1, 21);
    EXPECT_EQ(c.para2, 16608);
    EXPECT_EQ(c.data, (platform::Bytes{7, 8, 9}));

    // The limit counts the data without the four header bytes: 65535 bytes pass, and the next test
    // refuses 65536.
    platform::Bytes atLimit(4 + 65535, 1);
    EXPECT_TRUE(console::readBlockFile(put("max.da", atLimit)).ok);
}

TEST_F(CommandFilesTest, BadBlockFilesAreRefusedNamingTheFile)
{
    platform::Bytes overLimit(4 + 65536, 1);
    const struct {
        const char* name;
        // No value means the file is never written, which is a different case from a file of zero
        // bytes. The row with four bytes is a complete header without data, and that is refused
        // too.
        std::optional<platform::Bytes> bytes;
    } cases[] = {
        {"missing.da", std::nullopt},
        {"empty.da", platform::Bytes{}},
        {"three.da", platform::Bytes{1, 2, 3}},
        {"header.da", platform::Bytes{1, 2, 3, 4}},
        {"over.dot", overLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.bytes ? put(QString::fromUtf8(c.name), *c.bytes) : home.file(QString::fromUtf8(c.name));
        const FileCommand f = console::readBlockFile(path);
        EXPECT_FALSE(f.ok);
        // A refused read must hand back no data, even for the oversized file whose header is
        // complete.
        EXPECT_TRUE(f.data.empty());
        EXPECT_TRUE(f.error.contains(QString::fromUtf8(c.name))) << f.error.toStdString();
    }
}

TEST_F(CommandFilesTest, SelfCheckFileMustHoldExactlyOneBlock)
{
    EXPECT_TRUE(console::readSelfCheckFile(put("ok.dat", platform::Bytes(2435, 3))).ok);
    // Zero, one byte short and one byte over: the size must be exactly 2435, so neither padding
    // nor cutting is accepted.
    for (std::size_t size : {std::size_t{0}, std::size_t{2434}, std::size_t{2436}}) {
        const FileCommand f = console::readSelfCheckFile(put("bad.dat", platform::Bytes(size, 3)));
        EXPECT_FALSE(f.ok) << size;
        EXPECT_TRUE(f.error.contains(QStringLiteral("bad.dat")));
    }
}

TEST_F(CommandFilesTest, EveryReaderRefusesAPipeAFolderOrASocketWithoutWaiting)
{
    // The lambdas give the four readers one signature, since their results are not all used alike:
    // the raw command reader passes no text back, and its error string stays empty.
    const struct {
        const char* reader;
        std::function<bool(const QString&, QString&)> read;  // false: refused, with the text given
        bool givesText;  // the raw command file has one fixed message of the caller's
    } readers[] = {
        {"block", [](const QString& p, QString& e) { auto c = console::readBlockFile(p); e = c.error; return c.ok; }, true},
        {"application", [](const QString& p, QString& e) { auto c = console::readApplicationFile(p); e = c.error; return c.ok; }, true},
        {"self-check", [](const QString& p, QString& e) { auto c = console::readSelfCheckFile(p); e = c.error; return c.ok; }, true},
        {"raw command", [](const QString& p, QString&) { return console::readRawCommandFile(p).ok; }, false},
    };
    for (const testsupport::NonRegular kind : testsupport::kNonRegularKinds) {
        // The kind's number goes into the name, so each kind is made at a path of its own.
        const QString path = home.file(QStringLiteral("thing%1").arg(static_cast<int>(kind)));
        testsupport::makeNonRegular(path, kind);
        for (const auto& r : readers) {
            SCOPED_TRACE(std::string(r.reader) + " from " + testsupport::nonRegularName(kind));
            QString error;
            // Opening a pipe that has no writer normally blocks, so a reader that simply opened
            // the path would hang here instead of failing the expectation.
            EXPECT_FALSE(r.read(path, error));
            if (r.givesText) {
                EXPECT_EQ(error, QStringLiteral("文件%1无法读取：不是普通文件，没有发送。").arg(path));
            }
        }
    }
}

TEST_F(CommandFilesTest, RawCommandFileTakesOnlySendableCodesAndWordParameters)
{
    // The accepted codes include both ends, 1 and 62, with 0 and 63 refused just outside.
    // Parameters run from 0 to 65535. The pair 2.5 to 2 and 3.5 to 4 tells rounding to even from
    // cutting off (2 and 3) and from rounding halves up (3 and 4).
    const struct {
        const char* content;
        bool ok;
        std::int32_t code, p1, p2;
    } cases[] = {
        {"27\n0\n0\n", true, 27, 0, 0},
        {"38\r\n21\r\n16608", true, 38, 21, 16608},
        {" 9 \n 2.5\n65535\n", true, 9, 2, 65535},  // halves to even
        {"1\n0\n0\n", true, 1, 0, 0},
        {"62\n3.5\n0\n", true, 62, 4, 0},
        {"17\n0\n0\n", false, 0, 0, 0},             // the unit reset cannot be sent
        {"0\n0\n0\n", false, 0, 0, 0},
        {"63\n0\n0\n", false, 0, 0, 0},
        {"100\n0\n0\n", false, 0, 0, 0},             // local codes are not the unit's
        {"255\n0\n0\n", false, 0, 0, 0},
        {"27\n65536\n0\n", false, 0, 0, 0},
        {"27\n0\n-1\n", false, 0, 0, 0},
        {"27\n0\n", false, 0, 0, 0},                 // two lines
        {"27\n0\n0", true, 27, 0, 0},                // last line without its end
        {"", false, 0, 0, 0},
        {"abc\n1\n1\n", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const auto raw = console::readRawCommandFile(text("tempCommand.txt", c.content));
        EXPECT_EQ(raw.ok, c.ok);
        // In refused rows the zeros are only fillers and are not compared.
        if (c.ok) {
            EXPECT_EQ(raw.code, c.code);
            EXPECT_EQ(raw.para1, c.p1);
            EXPECT_EQ(raw.para2, c.p2);
        }
    }
    // This name was never written, so it covers the missing file, which the table cannot express.
    EXPECT_FALSE(console::readRawCommandFile(home.file("none.txt")).ok);
}

} // namespace

/*
 * Runs SaveRunRecords on small hand-built run images inside a temporary installation, then reads
 * back what reached the record database, the raw data folder, the progress callback and the
 * message box. The fixture supplies the save's three inputs: the run image, the parameter image
 * saying which channels are in use and whether it is a deformation run, and the send copy holding
 * names and numbers. A test must call writeSendCopy for a unit before saving it. Ordinary runs
 * accumulate in GJData.dat, while a deformation run replaces its unit's BXLData file. The failure
 * tests check how much of a run survives in each of these places.
 */
#include "records/runwriter.h"

#include "params/database.h"
#include "params/paramdb.h"
#include "records/recorddb.h"
#include "records/sendcopy.h"
#include "tests/records/runimagebuilder.h"
#include "tests/support/testsupport.h"
#include "tests/support/writelockprobe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <memory>
#include <gtest/gtest.h>

using namespace records;
using testsupport::ImageBuilder;
using testsupport::TempHome;

namespace {

const QString kPassword = QStringLiteral("test-password");

// An installation with keyed record templates, a unit-number file and a send copy.
class RunWriterTest : public ::testing::Test {
protected:
    // The save is handed no folder, so it finds the templates, settings and ini files through this
    // home.
    TempHome home;
    platform::FakePrompter prompter;
    // One object serves every save of a test, even when the file underneath is replaced between
    // saves.
    SendCopyFile sendCopy;
    // Values pile up across saves and are not cleared, so a test that compares the whole list must
    // save just once.
    std::vector<int> progress;
    // Reaches the save through the send copy alone: a change made after writeSendCopy has no
    // effect until it is called again.
    params::CS_Record record;

    void SetUp() override
    {
        {
            // The inner block destroys the settings object, which writes the password to disk
            // before anything needs it.
            QSettings ini(home.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Database/Password"), kPassword);
        }
        makeTemplate(QStringLiteral("GJData.Bak"), true);
        makeTemplate(QStringLiteral("BXLData.Bak"), true);
        QDir().mkpath(home.file(QStringLiteral("ini")));
        QFile tai(home.file(QStringLiteral("ini/Tai.ini")));
        ASSERT_TRUE(tai.open(QIODevice::WriteOnly));
        // One number per line, one line per unit: unit 0 is stored as Tai_NO 5 and unit 1 as 7.
        tai.write("5\r\n7\r\n");
        for (int c = 0; c < 4; ++c) {
            // The quotation marks in the name check that it reaches the database unchanged by SQL
            // quoting.
            record.GCMC[c] = QStringLiteral("工程\"甲\"");
            record.GCBH[c] = QStringLiteral("GC-1");
            record.TYBH[c] = QStringLiteral("A-%1").arg(c + 1);
            record.TDZT[c] = 1;
        }
        // Channel 4 gets a project number of its own, so the same project name still yields a
        // second run row.
        record.GCBH[3] = QStringLiteral("GC-2");
        // Channel 2's sample number is stored with a leading $: "A-2" becomes "$A-2".
        record.CZSP[1] = 1;
    }

    // Without the Data table the template still opens and takes run, sample and stage rows, so a
    // save built on it fails only when it reaches the first reading.
    void makeTemplate(const QString& name, bool withData)
    {
        params::Database db;
        QString error;
        ASSERT_TRUE(params::createKeyedDatabase(db, home.file(name), kPassword, error)) << error.toStdString();
        ASSERT_TRUE(createRecordSchema(db, error)) << error.toStdString();
        if (!withData) {
            ASSERT_TRUE(db.exec("DROP TABLE Data", error));
        }
    }

    void writeSendCopy(int unit)
    {
        params::Database db;
        QString error;
        const QString path = home.file(QStringLiteral("ini/SendGJ%1.ini").arg(unit + 1));
        // A send copy from an earlier call is deleted first, so each call starts from an empty
        // database and leaves nothing of a test's earlier changes.
        QFile::remove(path);
        ASSERT_TRUE(params::createKeyedDatabase(db, path, kPassword, error)) << error.toStdString();
        ASSERT_TRUE(params::createParamDbSchema(db, error)) << error.toStdString();
        ASSERT_TRUE(params::insertParamDbRows(db, record, params::T90_FixedTime{}, error)) << error.toStdString();
    }

    // The block last sent: channel states at 1713 + 4 i, deformation flag at 2435.
    platform::Bytes paramImage(std::initializer_list<int> inUse, bool deformation = false)
    {
        // 2435 bytes of parameter block plus the deformation byte appended after it. Channels not
        // listed keep state 0, whatever the send copy says of them.
        platform::Bytes image(2436, 0);
        for (int c : inUse)
            image[1713 + 4 * static_cast<std::size_t>(c - 1)] = 1;
        image[2435] = deformation ? 1 : 0;
        return image;
    }

    bool save(const platform::Bytes& image, const platform::Bytes& params, int unit)
    {
        return save(image, params, unit, prompter);
    }

    // Takes the prompter as an argument so that a test can look at the state of the database at
    // the moment a box is shown.
    bool save(const platform::Bytes& image, const platform::Bytes& params, int unit, platform::Prompter& shown)
    {
        // The save time is fixed, so two saves in one test ask for the same raw data file name;
        // the second file gets "(2)" in its name.
        RunWriterContext context{shown, sendCopy, [this](int v) { progress.push_back(v); },
                                 QDateTime(QDate(2019, 5, 6), QTime(14, 3, 9))};
        return SaveRunRecords(image, params, unit, context);
    }

    // One connection per check: opening a keyed database costs its key derivation.
    std::unique_ptr<params::Database> open(const QString& file)
    {
        auto db = std::make_unique<params::Database>();
        QString error;
        // ASSERT macros need a void function; here the failure is recorded and the test goes on
        // with the unopened database.
        if (!params::OpenJetDatabase(*db, home.file(file), error))
            ADD_FAILURE() << error.toStdString();
        return db;
    }

    // Returns the first column of the first row, so it also serves to read a single value such as
    // PWJG. No row or a failed query gives -1, which cannot be mistaken for a count of 0.
    static std::int64_t count(params::Database& db, const char* sql)
    {
        params::Statement st(db, QString::fromUtf8(sql));
        return st.step() == params::Statement::Step::Row ? st.integer(0) : -1;
    }

    // Four channels of 60 bytes; each has a t90-free plain stage of 100.0 kPa, then 100.0
    // again, then 200.0 kPa.
    static platform::Bytes fourChannels()
    {
        ImageBuilder b(4, 60);
        b.put24(5, 300);  // stage 1's check interval: 300 units of 2 s
        for (std::size_t c = 0; c < 4; ++c) {
            std::size_t p = kRunHeaderSize + 60 * c;
            // Bit 0x02 marks a plain stage with one reading, and bit 0x01, clear here, would mean
            // no stability check. Loads are in tenths of a kPa. Each such record takes 10 bytes,
            // so the second stage starts at offset 10 of the channel; the failure tests rely on
            // that.
            p = b.record(p, 0x12, 1000, {0x0064}, 0x0065, 2);
            p = b.record(p, 0x12, 1000, {0x0066}, 0x0067, 3);
            // The top bit of a reading is its sign: 0x8001 is -0.001 mm, the one negative reading
            // of each channel.
            p = b.record(p, 0x13, 2000, {0x8001});
            // Flag 0x08 ends the channel's stages, at offset 30 of its 60 bytes.
            b.image[p] = 0x08;
        }
        return b.image;
    }
};

} // namespace

// Channel 3 has a state of 1 in the send copy but 0 in the parameter image, and it must not be
// stored: the image decides. Channels 1 and 2 share a project and channel 4 has its own, giving
// two run rows and three samples.
TEST_F(RunWriterTest, StoresChannelsInUseUnderTheirRunsWithProgress)
{
    writeSendCopy(0);
    ASSERT_TRUE(save(fourChannels(), paramImage({1, 2, 4}), 0)) << prompter.messageTexts().join(' ').toStdString();
    EXPECT_TRUE(prompter.records().empty());
    // Progress moves on for channel 3 as well, though nothing of it is stored.
    EXPECT_EQ(progress, (std::vector<int>{0, 25, 50, 75, 100}));

    auto db = open(QStringLiteral("Data/GJData.dat"));
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM GC_Information"), 2);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM TY_Information"), 3);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM TY_Information WHERE TDH = 3"), 0);
    EXPECT_EQ(count(*db, "SELECT COUNT(DISTINCT GCID) FROM TY_Information WHERE TDH IN (1, 2)"), 1);
    // Three stored channels with three stages each, and one reading per stage.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM StepData"), 9);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM Data"), 9);
    // Stage 2 repeats the load of stage 1, so it has no load time of its own and gets 0xFFFFFF
    // instead.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM StepData WHERE StepNO = 2 AND JHSJ = 16777215"), 3);
    // 300 units of 2 s are stored as 600 seconds.
    EXPECT_EQ(count(*db, "SELECT PWJG FROM StepData WHERE StepNO = 1 LIMIT 1"), 600);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM TY_Information WHERE TYBH = '$A-2'"), 1);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM GC_Information WHERE GCMC = '工程\"甲\"' AND BCSJ = '2019-05-06 14:03:09' AND Tai_NO = 5"), 2);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM Data WHERE DataValue < 0"), 3);
    // Ids link each level to the one above.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM Data d JOIN StepData s ON d.StepID = s.StepID "
                        "JOIN TY_Information t ON s.TYID = t.TYID JOIN GC_Information g ON t.GCID = g.GCID"), 9);
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("Data/BXLData1.dat"))));
}

// The first save stores one sample and the second two. A total of 2 instead of 3 shows that the
// file was replaced, not added to.
TEST_F(RunWriterTest, DeformationRunReplacesOnlyTheUnitsDeformationDatabase)
{
    writeSendCopy(1);
    ASSERT_TRUE(save(fourChannels(), paramImage({1}, true), 1));
    ASSERT_TRUE(save(fourChannels(), paramImage({1, 2}, true), 1));
    auto db = open(QStringLiteral("Data/BXLData2.dat"));
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM TY_Information"), 2);  // only the last run
    EXPECT_EQ(count(*db, "SELECT Tai_NO FROM GC_Information"), 7);
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("Data/GJData.dat"))));
    EXPECT_EQ(QDir(home.file(QStringLiteral("Data"))).entryList(QDir::Files).size(), 1);  // no copy left behind
}

// The missing table is met only after the parent rows of the first reading have gone in, so the
// unchanged counts show that the whole save is one transaction.
TEST_F(RunWriterTest, DatabaseFailureStoresNothingAndSaysSo)
{
    writeSendCopy(0);
    ASSERT_TRUE(save(fourChannels(), paramImage({1}), 0));
    {
        auto db = open(QStringLiteral("Data/GJData.dat"));
        QString error;
        ASSERT_TRUE(db->exec("DROP TABLE Data", error));  // the first reading of the next save fails
    }
    EXPECT_FALSE(save(fourChannels(), paramImage({1, 2}), 0));
    ASSERT_EQ(prompter.records().size(), 1u);
    const platform::MessageBoxSpec& box = prompter.records()[0].box;
    EXPECT_EQ(box.title, QStringLiteral("Kavrel"));
    EXPECT_EQ(box.icon, platform::BoxIcon::None);
    // The prefix is not the number of the failing channel: here channel 1 fails already.
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("#2 ")));
    auto db = open(QStringLiteral("Data/GJData.dat"));
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM GC_Information"), 1);  // the first save only
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM TY_Information"), 1);
    // Both raw data files keep their runs.
    EXPECT_EQ(QDir(home.file(QStringLiteral("DataBak"))).entryList(QDir::Files).size(), 2u);
}

// A box waits for the user, so a lock still held behind it would block every other writer of the
// database for that long.
TEST_F(RunWriterTest, FailureBoxIsShownOnlyAfterTheWriteLockIsGone)
{
    writeSendCopy(0);
    ASSERT_TRUE(save(fourChannels(), paramImage({1}), 0));
    {
        // This connection is closed at the end of the block, before the probe and the save, so it
        // cannot be the one holding a lock.
        auto db = open(QStringLiteral("Data/GJData.dat"));
        QString error;
        ASSERT_TRUE(db->exec("DROP TABLE Data", error));  // the next save fails inside its transaction
    }
    testsupport::WriteLockProbe probe(home.file(QStringLiteral("Data/GJData.dat")), kPassword);
    EXPECT_FALSE(save(fourChannels(), paramImage({1, 2}), 0, probe));
    ASSERT_EQ(probe.messageTexts().size(), 1);
    EXPECT_TRUE(probe.messageTexts()[0].startsWith(QStringLiteral("#2 ")));
    EXPECT_EQ(probe.lockedAtBox(), std::vector<bool>{false});
}

// An ordinary run keeps the channels decoded before the failure; a deformation run must leave the
// old file untouched, byte for byte, since storing part of a run would mean losing the previous
// one.
TEST_F(RunWriterTest, DeformationDecodingFailureKeepsThePreviousDeformationData)
{
    writeSendCopy(0);
    ASSERT_TRUE(save(fourChannels(), paramImage({1, 2, 3}, true), 0));
    const std::vector<std::uint8_t> before = testsupport::readBytes(home.file(QStringLiteral("Data/BXLData1.dat")));

    platform::Bytes image = fourChannels();
    image[kRunHeaderSize + 60 + 10] = 0x01;  // channel 2 stops decoding
    EXPECT_FALSE(save(image, paramImage({1, 2, 3}, true), 0));
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_TRUE(prompter.records()[0].box.text.startsWith(QStringLiteral("#2 第2通道")));
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("Data/BXLData1.dat"))), before);
    EXPECT_EQ(QDir(home.file(QStringLiteral("Data"))).entryList(QDir::Files), QStringList{QStringLiteral("BXLData1.dat")});
    // The raw data file keeps the failed run with all its channel headers.
    const QStringList raw = QDir(home.file(QStringLiteral("DataBak"))).entryList({QStringLiteral("*(2).cjq")}, QDir::Files);
    ASSERT_EQ(raw.size(), 1);
    const RawDataFileRead read = parseRawDataFile(testsupport::readBytes(home.file(QStringLiteral("DataBak/") + raw[0])));
    ASSERT_TRUE(read.file) << read.error.toStdString();
    EXPECT_EQ(read.file->image, image);
    // Headers are written for all four channels, including the one that fails and channel 4, which
    // is not in use.
    EXPECT_EQ(read.file->headers.size(), 4u);
}

TEST_F(RunWriterTest, AFileOfTheSaveThatCannotBeReadFailsItAtOnceWithItsReason)
{
    struct Case {
        const char* file;
        bool deformation;
        testsupport::Unreadable kind;
        bool saved;  // the P0 flag is the file's first byte: the rest is never read
    };
    const Case cases[] = {
        {"ini/Tai.ini", false, testsupport::Unreadable::Pipe, false},
        {"ini/Tai.ini", false, testsupport::Unreadable::Huge, false},
        {"ini/SendP01.ini", false, testsupport::Unreadable::Pipe, false},
        {"ini/SendP01.ini", false, testsupport::Unreadable::Huge, true},
        {"GJData.Bak", false, testsupport::Unreadable::Pipe, false},
        {"GJData.Bak", false, testsupport::Unreadable::Huge, false},
        {"BXLData.Bak", true, testsupport::Unreadable::Pipe, false},
        {"BXLData.Bak", true, testsupport::Unreadable::Huge, false},
        {"ini/Tai.ini", false, testsupport::Unreadable::Socket, false},
        {"ini/SendP01.ini", false, testsupport::Unreadable::Socket, false},
        {"GJData.Bak", false, testsupport::Unreadable::Socket, false},
    };
    writeSendCopy(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(testsupport::unreadableName(c.kind)) + " at " + c.file);
        const QString path = home.file(QString::fromUtf8(c.file));
        const QString kept = path + QStringLiteral(".kept");
        // The fixture writes no SendP01.ini, so there may be nothing to set aside.
        ASSERT_TRUE(!QFile::exists(path) || QFile::rename(path, kept));
        testsupport::makeUnreadable(path, c.kind);
        // The fourth case saves successfully and leaves a database behind. Deleting it makes the
        // template necessary again for the cases that spoil GJData.Bak.
        QFile::remove(home.file(QStringLiteral("Data/GJData.dat")));
        prompter.clear();
        {
            // Lives only for the save: it is gone before the path is removed and the kept file put
            // back.
            testsupport::PipeReleaser releaser(path);
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(save(fourChannels(), paramImage({1}, c.deformation), 0), c.saved);
            EXPECT_TRUE(testsupport::tookNoWait(clock, releaser));
        }
        if (!c.saved) {
            ASSERT_FALSE(prompter.records().empty());
            // The last box is the one checked, as a save may show more than one.
            const QString text = prompter.records().back().box.text;
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path))) << text.toStdString();
            EXPECT_TRUE(text.contains(testsupport::unreadableReason(c.kind))) << text.toStdString();
        }
        QFile::remove(path);
        if (QFile::exists(kept)) {
            ASSERT_TRUE(QFile::rename(kept, path));
        }
    }
}

// Decoding succeeds here and the database work fails, because each deformation save starts from
// the template, now without its Data table. The three samples of the first save must still be
// there.
TEST_F(RunWriterTest, DeformationFailureKeepsThePreviousDeformationData)
{
    writeSendCopy(0);
    ASSERT_TRUE(save(fourChannels(), paramImage({1, 2, 3}, true), 0));
    QFile::remove(home.file(QStringLiteral("BXLData.Bak")));
    makeTemplate(QStringLiteral("BXLData.Bak"), false);
    EXPECT_FALSE(save(fourChannels(), paramImage({1}, true), 0));
    EXPECT_EQ(count(*open(QStringLiteral("Data/BXLData1.dat")), "SELECT COUNT(*) FROM TY_Information"), 3);
    EXPECT_EQ(QDir(home.file(QStringLiteral("Data"))).entryList(QDir::Files).size(), 1);
}

TEST_F(RunWriterTest, DecodingFailureStoresWhatDecodedAndReportsTheChannel)
{
    writeSendCopy(0);
    platform::Bytes image = fourChannels();
    // Channel 2's second stage becomes a t90 stage without readings or check.
    image[kRunHeaderSize + 60 + 10] = 0x01;
    // The save reports failure although it stores something: channel 1 whole and channel 2 up to
    // its first stage. Channel 3 would decode, but nothing after the failing channel is stored.
    EXPECT_FALSE(save(image, paramImage({1, 2, 3}), 0));
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_TRUE(prompter.records()[0].box.text.startsWith(QStringLiteral("#2 第2通道")));
    auto db = open(QStringLiteral("Data/GJData.dat"));
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM TY_Information"), 2);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM StepData s JOIN TY_Information t ON s.TYID = t.TYID WHERE t.TDH = 2"), 1);
}

// The message must show the value as it stands in the send copy. Cut to a byte first, 300 would be
// reported as 44 and -1 as 255, both within range.
TEST_F(RunWriterTest, AStoredChannelStateOutsideAByteIsNamedAsStored)
{
    const struct {
        const char* sql;
        const char* named;
    } cases[] = {
        {"UPDATE TDTZ SET TDZT = 300 WHERE ID = 2", "通道特征300不在0到255之间"},
        {"UPDATE TDTZ SET TDZT = -1 WHERE ID = 2", "通道特征-1不在0到255之间"},
        {"UPDATE TDTZ SET TDZT = 2.5 WHERE ID = 2", "通道特征2.5不在0到255之间"},
        {"UPDATE TDTZ SET TDZT = 'x' WHERE ID = 2", "通道特征x不在0到255之间"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // Starts each case from a fresh send copy, so the update of the case before is gone.
        writeSendCopy(0);
        params::Database db;
        QString error;
        ASSERT_TRUE(params::OpenJetDatabase(db, home.file(QStringLiteral("ini/SendGJ1.ini")), error)) << error.toStdString();
        ASSERT_TRUE(db.exec(c.sql, error)) << error.toStdString();
        // Closed before the save opens the same file.
        db.close();
        prompter.clear();
        EXPECT_FALSE(save(fourChannels(), paramImage({1, 2, 3}), 0));
        ASSERT_EQ(prompter.records().size(), 1u);
        EXPECT_TRUE(prompter.records()[0].box.text.contains(QStringLiteral("第2通道数据处理失败：") + QString::fromUtf8(c.named)))
            << prompter.records()[0].box.text.toStdString();
    }
}

// With no channel in use the save fails before a record database is created. When the raw data
// file cannot be written, the box is a different one, with its own title, an icon and no "#2 "
// prefix.
TEST_F(RunWriterTest, NothingInUseOrNothingOnDiskIsAFailure)
{
    writeSendCopy(0);
    EXPECT_FALSE(save(fourChannels(), paramImage({}), 0));
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_TRUE(prompter.records()[0].box.text.startsWith(QStringLiteral("#2 ")));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("Data/GJData.dat"))));

    prompter.clear();
    QFile blocker(home.file(QStringLiteral("DataBak")));
    // Clears whatever folder the first save left, since a file cannot take the name of an existing
    // folder.
    QDir(home.file(QStringLiteral("DataBak"))).removeRecursively();
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    EXPECT_FALSE(save(fourChannels(), paramImage({1}), 0));
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.records()[0].box.text, QStringLiteral("数据处理错误!"));
    EXPECT_EQ(prompter.records()[0].box.title, QStringLiteral("提示"));
    EXPECT_EQ(prompter.records()[0].box.icon, platform::BoxIcon::Information);
}

// Units are counted from 0 in the code and from 1 in the text shown.
TEST(RunWriterText, ConsoleReportsTheOutcome)
{
    EXPECT_EQ(saveRunOutcomeText(0, true), QStringLiteral("第1台采集器，保存数据成功"));
    EXPECT_EQ(saveRunOutcomeText(1, false), QStringLiteral("第2台采集器，保存数据时，处理数据失败"));
}

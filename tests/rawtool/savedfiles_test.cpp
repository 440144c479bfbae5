// Kavrel's run save and Rondix against each other on one program folder: the record
// database one of them made is the one both store into, every raw data file Kavrel keeps
// opens in Rondix whenever the save is cut short, and leftovers of killed saves go.
#include "params/paramdb.h"
#include "platform/prompter.h"
#include "rawtool/rawdatasession.h"
#include "rawtool/runstore.h"
#include "records/recorddb.h"
#include "records/runwriter.h"
#include "records/sendcopy.h"
#include "tests/rawtool/rawfilebuilder.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace records;

namespace {

const QString kPassword = QStringLiteral("shared-folder");
const QDateTime kKavrelSave(QDate(2019, 5, 6), QTime(14, 3, 9));

// Gives each test its own program folder, with one prompter per program so that a failure shows
// the messages of the program that failed. SetUp leaves no Data or DataBak folder behind, so the
// saves under test have to create what they store into.
struct SavedFilesTest : ::testing::Test {
    testsupport::TempHome home;
    platform::FakePrompter kavrelPrompter;
    platform::FakePrompter rondixPrompter;
    SendCopyFile sendCopy;

    void SetUp() override
    {
        {
            // The settings object sits in its own block because QSettings writes its file at the
            // latest when it is destroyed. The password has to be on disk before a program reads
            // settings.ini.
            QSettings ini(home.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Database/Password"), kPassword);
        }
        QString error;
        // Both templates are keyed with the password that settings.ini holds; with another key, a
        // database copied from them would not open for runsSavedAt.
        for (const char* name : {"GJData.Bak", "BXLData.Bak"}) {
            params::Database db;
            ASSERT_TRUE(params::createKeyedDatabase(db, home.file(QLatin1String(name)), kPassword, error)) << error.toStdString();
            ASSERT_TRUE(createRecordSchema(db, error)) << error.toStdString();
        }
        QDir().mkpath(home.file(QStringLiteral("ini")));
        testsupport::writeBytes(home.file(QStringLiteral("ini/Tai.ini")), {'5', '\r', '\n'});
        params::CS_Record record;
        // Channel c gets the sample number K-(c+1), so the second channel carries "K-2", the text
        // the raw file test looks for in a completed header.
        for (int c = 0; c < 2; ++c) {
            record.GCMC[c] = QStringLiteral("工程");
            record.GCBH[c] = QStringLiteral("GC-1");
            record.TYBH[c] = QStringLiteral("K-%1").arg(c + 1);
            record.TDZT[c] = 1;
        }
        params::Database db;
        // Despite its ending, SendGJ1.ini is a keyed database. It belongs to the unit that the
        // saves address with index 0.
        ASSERT_TRUE(params::createKeyedDatabase(db, home.file(QStringLiteral("ini/SendGJ1.ini")), kPassword, error));
        ASSERT_TRUE(params::createParamDbSchema(db, error)) << error.toStdString();
        ASSERT_TRUE(params::insertParamDbRows(db, record, params::T90_FixedTime{}, error)) << error.toStdString();
    }

    // Two channels of 60 bytes, one plain stage each.
    static platform::Bytes kavrelImage()
    {
        testsupport::ImageBuilder b(2, 60);
        // The value returned by record() is the index at which 0x08 is written, closing the
        // channel's list after its one stage. The channels start 60 bytes apart, at kRunHeaderSize
        // and kRunHeaderSize + 60.
        for (std::size_t c = 0; c < 2; ++c)
            b.image[b.record(kRunHeaderSize + 60 * c, 0x03, 1000, {100})] = 0x08;
        return b.image;
    }

    // Both channels in use.
    static platform::Bytes sentBlock()
    {
        platform::Bytes block(2436, 0);
        block[1713] = 1;
        block[1717] = 1;
        return block;
    }

    // Runs the whole save for unit 0 with the fixed save time. The progress callback is the hook
    // by which a test can act in the middle of the save; left empty, nothing happens there.
    bool kavrelSaves(std::function<void(int)> progress = {})
    {
        RunWriterContext context{kavrelPrompter, sendCopy, std::move(progress), kKavrelSave};
        return SaveRunRecords(kavrelImage(), sentBlock(), 0, context);
    }

    // Stores a different run, timed 2026-12-16 10:20:30, so that the two programs' runs can be
    // counted apart in one database. The headers are cleaned before decoding, and the decoded run
    // is dereferenced without a check.
    rawtool::StoreOutcome rondixStores()
    {
        std::vector<ChannelHeader> headers;
        for (const auto& h : testsupport::smallRunHeaders())
            headers.push_back(rawtool::cleanChannelHeader(h));
        const auto run = rawtool::DecodeRunImage(testsupport::smallRun().image, headers, 60, QStringLiteral("2026-12-16 10:20:30"));
        return rawtool::SaveDecodedRun(*run, rondixPrompter);
    }

    // Counts the runs with this save time. A database that cannot be opened gives -1, which a test
    // can tell from 0, an open database without the run; expecting exactly 1 also catches a run
    // stored twice.
    std::int64_t runsSavedAt(const char* saveTime)
    {
        params::Database db;
        QString error;
        if (!params::OpenJetDatabase(db, home.file(QStringLiteral("Data/GJData.dat")), kPassword, error))
            return -1;
        params::Statement st(db, QStringLiteral("SELECT COUNT(*) FROM GC_Information WHERE BCSJ = ?"));
        st.bind(1, QString::fromLatin1(saveTime));
        return st.step() == params::Statement::Step::Row ? st.integer(0) : -1;
    }

    // The temporaries have names that begin with a dot, and QDir leaves such files out on Unix
    // unless QDir::Hidden is given.
    QStringList hiddenFiles(const char* folder) const
    {
        return QDir(home.file(QLatin1String(folder))).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    }
};

} // namespace

TEST_F(SavedFilesTest, ADatabaseTheOtherProgramMadeMeanwhileKeepsItsRunAndTakesOurs)
{
    ASSERT_FALSE(QFile::exists(home.file(QStringLiteral("Data/GJData.dat"))));
    // Rondix stores while Kavrel's save is under way, at the moment Kavrel starts on the database.
    bool rondixRan = false;
    // The callback can be called repeatedly, so the flag lets Rondix store at the first report of
    // 0 only. It is set before the store starts, and a second store could otherwise add to the
    // count expected below.
    EXPECT_TRUE(kavrelSaves([&](int value) {
        if (value != 0 || rondixRan)
            return;
        rondixRan = true;
        EXPECT_EQ(rondixStores(), rawtool::StoreOutcome::Stored) << rondixPrompter.messageTexts().join('|').toStdString();
    })) << kavrelPrompter.messageTexts().join('|').toStdString();
    // Shows that the callback did report 0; without that the two saves would not have overlapped.
    ASSERT_TRUE(rondixRan);
    EXPECT_EQ(runsSavedAt("2026-12-16 10:20:30"), 1);
    EXPECT_EQ(runsSavedAt("2019-05-06 14:03:09"), 1);
    EXPECT_EQ(hiddenFiles("Data"), QStringList());

    // And the other way round: Rondix makes the database, Kavrel finds it there.
    ASSERT_TRUE(QFile::remove(home.file(QStringLiteral("Data/GJData.dat"))));
    // The database was just removed, so the counts below start again from nothing and are 1 for
    // both runs, not 2.
    ASSERT_EQ(rondixStores(), rawtool::StoreOutcome::Stored);
    ASSERT_TRUE(kavrelSaves());
    EXPECT_EQ(runsSavedAt("2026-12-16 10:20:30"), 1);
    EXPECT_EQ(runsSavedAt("2019-05-06 14:03:09"), 1);
}

TEST_F(SavedFilesTest, ARawDataFileOpensInRondixWhereverTheSaveWasCut)
{
    const platform::Bytes image = kavrelImage();
    struct Case {
        BackupStep killedAfter;
        bool headersFilled;
    };
    // The three cuts leave a raw file whose channel headers are still blank, and BackupStep::None
    // lets the save run through and fill them. In all four cases the file must already be complete
    // enough to open.
    const Case cases[] = {
        {BackupStep::RawFilePlaced, false},
        {BackupStep::LastImageWritten, false},
        {BackupStep::Decoded, false},
        {BackupStep::None, true},
    };
    for (const Case& c : cases) {
        // All cases use the same save time and so the same file name. Without the removal, a file
        // from the case before could pass for this one's.
        QDir(home.file(QStringLiteral("DataBak"))).removeRecursively();
        {
            // The stop applies within this block, so it has ended before the folder is listed and
            // the file opened.
            BackupStopScope kill(c.killedAfter);
            MakeRunBackup(image, 0, kKavrelSave, sendCopy);
        }
        const QStringList kept = QDir(home.file(QStringLiteral("DataBak"))).entryList(QDir::Files);
        ASSERT_EQ(kept, QStringList{QStringLiteral("2019-05-06 14@03@09.cjq")}) << static_cast<int>(c.killedAfter);
        EXPECT_EQ(hiddenFiles("DataBak"), QStringList());

        rawtool::RawDataSession rondix;
        // open() returns an error text, and an empty one means success.
        ASSERT_EQ(rondix.open(home.file(QStringLiteral("DataBak/") + kept[0])), QString()) << static_cast<int>(c.killedAfter);
        EXPECT_EQ(rondix.image(), image);
        ASSERT_EQ(rondix.headers().size(), 2u);
        // Index 1 is the second channel, whose number "K-2" comes from the send copy. After a cut
        // save the field is blank, and trimmed() makes a field of spaces equal to an empty string.
        EXPECT_EQ(rondix.headers()[1].TYBH.trimmed(), c.headersFilled ? QStringLiteral("K-2") : QString());
    }
}

TEST_F(SavedFilesTest, LeftoversOfKilledSavesGoOnlyWhenTheirProgramIsGone)
{
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
    // Linux gives out process ids below pid_max, so the limit itself is a number that cannot
    // belong to a running process.
    const QString deadPid = QString::fromLatin1(pidMax.readAll()).trimmed();  // no process has this id
    const QString livePid = QString::number(::getpid());
    // The live leftovers carry this test process's own name and id, so their owner is certain to
    // be running during both saves.
    const QString self = QString::fromLocal8Bit(program_invocation_short_name);
    QDir().mkpath(home.file(QStringLiteral("Data")));
    QDir().mkpath(home.file(QStringLiteral("DataBak")));
    // The dead names mix both programs, both folders and a database journal, since each program
    // has to clear away the other's leftovers as well as its own.
    const QStringList dead = {
        QStringLiteral("Data/.GJData.dat.rondix-%1.tmp").arg(deadPid),
        QStringLiteral("Data/.BXLData1.dat.kavrel-%1.tmp-journal").arg(deadPid),
        QStringLiteral("DataBak/.2019-05-06 14@03@08.cjq.kavrel-%1.tmp").arg(deadPid),
    };
    const QStringList live = {
        QStringLiteral("Data/.BXLData2.dat.%1-%2.tmp").arg(self, livePid),
        QStringLiteral("DataBak/.2019-05-06 14@03@07.cjq.%1-%2.tmp").arg(self, livePid),
    };
    auto plant = [&] {
        for (const QString& f : dead + live)
            testsupport::writeBytes(home.file(f), {1, 2, 3});
    };
    plant();
    ASSERT_TRUE(kavrelSaves()) << kavrelPrompter.messageTexts().join('|').toStdString();
    for (const QString& f : dead)
        EXPECT_FALSE(QFile::exists(home.file(f))) << f.toStdString();
    for (const QString& f : live)
        EXPECT_TRUE(QFile::exists(home.file(f))) << f.toStdString();

    // The first save has removed the dead files, so they are planted again to give Rondix the same
    // work.
    plant();
    ASSERT_EQ(rondixStores(), rawtool::StoreOutcome::Stored);
    for (const QString& f : dead)
        EXPECT_FALSE(QFile::exists(home.file(f))) << f.toStdString();
    for (const QString& f : live)
        EXPECT_TRUE(QFile::exists(home.file(f))) << f.toStdString();
}

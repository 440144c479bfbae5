/*
 * Runs SaveDecodedRun against a real record database in a temporary home. A test decodes the small
 * run, stores it, counts rows through a reading connection of its own and checks the boxes the
 * prompter recorded. The store makes Data/GJData.dat from the template GJData.Bak when it is
 * absent, asks before storing a partly decoded or already stored run, and leaves no rows behind
 * when it fails. The last tests go through the window's save action and store while the record
 * browser is open.
 */
#include "rawtool/rawdatawindow.h"
#include "rawtool/runstore.h"
#include "platform/prompter.h"
#include "records/recordbrowser.h"
#include "records/recorddb.h"
#include "tests/rawtool/rawfilebuilder.h"
#include "tests/support/testsupport.h"
#include "tests/support/unprivileged.h"
#include "tests/support/writelockprobe.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QComboBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace records;
using platform::BoxAnswer;
using platform::FakePrompter;
using rawtool::RondixRun;
using rawtool::StoreOutcome;

namespace {

// The settings, the template and the reading connection have to use the same key, or the store
// could not open what the fixture made.
const QString kPassword = QStringLiteral("rondix-test");

// An installation with its settings and the empty record template, without \Data.
struct StoreTest : ::testing::Test {
    // Declared before reader and so destroyed after it, because the reader's database file lies in
    // this directory.
    testsupport::TempHome home;
    FakePrompter prompter;

    void SetUp() override
    {
        {
            // The inner scope ends the QSettings object, which writes the file out before a store
            // reads the password from it.
            QSettings ini(home.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Database/Password"), kPassword);
        }
        params::Database db;
        QString error;
        // Only the template is made here. The database itself is left out so that a test's first
        // store has to create it.
        ASSERT_TRUE(params::createKeyedDatabase(db, home.file(QStringLiteral("GJData.Bak")), kPassword, error)) << error.toStdString();
        ASSERT_TRUE(createRecordSchema(db, error)) << error.toStdString();
    }

    // Static, so that the child test without this fixture can use it too. The result is
    // dereferenced unchecked, so the image must have at least one channel and suit a stride of 60.
    // The save time is part of what identifies a run: the same one makes the store ask, another
    // one makes a new run.
    static RondixRun decoded(const QString& saveTime, const platform::Bytes& image = testsupport::smallRun().image,
                             std::vector<ChannelHeaderBytes> raw = testsupport::smallRunHeaders())
    {
        std::vector<ChannelHeader> headers;
        for (const auto& h : raw)
            headers.push_back(rawtool::cleanChannelHeader(h));
        return *rawtool::DecodeRunImage(image, headers, 60, saveTime);
    }

    // One reading connection for the whole test (keying a connection is slow); it holds
    // no lock between counts.
    params::Database reader;
    // Gives the first column of the first row, so it serves for single values as well as counts. A
    // database that cannot be opened or a query without a row gives -1, which differs from every
    // value expected here and cannot pass for an empty table.
    std::int64_t count(const char* sql)
    {
        QString error;
        // Opened at the first count and not in SetUp, because the file does not exist until a
        // store or a test has made it.
        if (!reader.isOpen() && !params::OpenJetDatabase(reader, home.file(QStringLiteral("Data/GJData.dat")), kPassword, error))
            return -1;
        params::Statement st(reader, QString::fromUtf8(sql));
        return st.step() == params::Statement::Step::Row ? st.integer(0) : -1;
    }
    std::int64_t rows(const char* table)
    {
        // A table name cannot be bound as a parameter, so it is put into the text. The temporary
        // UTF-8 bytes live until the full expression ends, which is after count has returned.
        return count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)).toUtf8().constData());
    }
};

} // namespace

TEST_F(StoreTest, AFreshInstallationGetsItsDatabaseAndEveryRow)
{
    ASSERT_FALSE(QDir(home.file(QStringLiteral("Data"))).exists());
    EXPECT_EQ(rawtool::SaveDecodedRun(decoded(QStringLiteral("2026-12-16 10:20:30")), prompter), StoreOutcome::Stored)
        << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    // A complete run that is not stored yet brings up no box at all; reporting success is left to
    // the window.
    EXPECT_TRUE(prompter.records().empty());

    EXPECT_EQ(rows("GC_Information"), 1);  // both channels share the run identity
    EXPECT_EQ(rows("TY_Information"), 2);  // the empty channel has its sample row
    EXPECT_EQ(rows("StepData"), 2);
    // Three readings of the t90 stage, one of the plain stage and none from the empty channel.
    EXPECT_EQ(rows("Data"), 4);
    // Texts trimmed, as Kavrel stores them; the unit, P0 and save time as decoded.
    EXPECT_EQ(count("SELECT COUNT(*) FROM GC_Information WHERE GCMC = '试验工程' AND GCBH = 'GC-01' "
                    "AND BCSJ = '2026-12-16 10:20:30' AND Tai_NO = 2 AND P0 = 1"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TY_Information WHERE TYBH IN ('A-1', 'A-2') AND SYMJ = 0"), 2);
    EXPECT_EQ(count("SELECT PWJG FROM StepData WHERE StepNO = 1"), 120);  // seconds
    EXPECT_EQ(count("SELECT PWJG FROM StepData WHERE StepNO = 2"), 90);
    EXPECT_EQ(count("SELECT TZ FROM StepData WHERE StepNO = 2"), 221);
    // The stable value is compared with a tolerance because -0.005 has no exact binary form.
    EXPECT_EQ(count("SELECT COUNT(*) FROM StepData WHERE HZ = 200 AND JHSJ = 200 AND ABS(WDZ + 0.005) < 1e-6"), 1);
    // Follows the keys from a reading through its stage to its sample, so it fails if rows were
    // inserted but linked to the wrong parent.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Data d JOIN StepData s ON d.StepID = s.StepID JOIN TY_Information t "
                    "ON s.TYID = t.TYID WHERE t.TDH = 1 AND s.StepNO = 1 AND d.CJNO = 3 AND d.CJSJ = 60"),
              1);
}

TEST_F(StoreTest, StoringTwiceAsksBeforeAddingTheSamplesAgain)
{
    // The same decoded run is stored each time, so its save time stays equal and the store
    // recognises it.
    const RondixRun run = decoded(QStringLiteral("2026-12-16 10:20:30"));
    ASSERT_EQ(rawtool::SaveDecodedRun(run, prompter), StoreOutcome::Stored);

    // Answers are queued before the call that shows the box.
    prompter.answerMessage(BoxAnswer::No);
    EXPECT_EQ(rawtool::SaveDecodedRun(run, prompter), StoreOutcome::Declined);
    const platform::MessageBoxSpec* box = prompter.lastMessage();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, QStringLiteral("提示"));
    EXPECT_EQ(box->text, QStringLiteral("该数据已经存入数据库，是否再次存入？"));
    EXPECT_EQ(box->buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(box->defaultButton, 1);  // No
    EXPECT_EQ(rows("TY_Information"), 2);

    prompter.answerMessage(BoxAnswer::Yes);
    EXPECT_EQ(rawtool::SaveDecodedRun(run, prompter), StoreOutcome::Stored);
    EXPECT_EQ(rows("GC_Information"), 1);  // the run row is reused
    // Yes adds the samples a second time beside the first ones: 2 + 2 samples, and 4 + 4 readings
    // below.
    EXPECT_EQ(rows("TY_Information"), 4);
    EXPECT_EQ(rows("Data"), 8);

    // A later decode has a new save time: a new run, no question.
    prompter.clear();
    EXPECT_EQ(rawtool::SaveDecodedRun(decoded(QStringLiteral("2026-12-16 10:20:31")), prompter), StoreOutcome::Stored);
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_EQ(rows("GC_Information"), 2);
}

TEST_F(StoreTest, APartlyDecodedRunAsksNamingTheDecodedChannels)
{
    testsupport::ImageBuilder b = testsupport::smallRun();
    b.image[257] = 3;  // a third channel without a header
    const RondixRun run = decoded(QStringLiteral("2026-12-16 10:20:30"), b.image);
    // The image now announces three channels but there are only two headers, so decoding stops
    // after channel 2.
    ASSERT_EQ(run.channels.size(), 2u);

    prompter.answerMessage(BoxAnswer::No);
    EXPECT_EQ(rawtool::SaveDecodedRun(run, prompter), StoreOutcome::Declined);
    ASSERT_EQ(prompter.records().size(), 1u);
    const platform::MessageBoxSpec& box = prompter.records()[0].box;
    EXPECT_EQ(box.title, QStringLiteral("提示"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("只解码了2个通道"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("共3个通道"))) << box.text.toStdString();
    EXPECT_EQ(box.defaultButton, 1);
    // The question comes before anything is written, so declining it does not even create the
    // database.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("Data/GJData.dat"))));

    prompter.answerMessage(BoxAnswer::Yes);
    // Yes stores the two decoded channels. The database is new, so the question about a run
    // already stored does not follow.
    EXPECT_EQ(rawtool::SaveDecodedRun(run, prompter), StoreOutcome::Stored);
    EXPECT_EQ(rows("TY_Information"), 2);
    EXPECT_EQ(count("SELECT MAX(TDH) FROM TY_Information"), 2);
}

TEST_F(StoreTest, AFailureStoresNothingAndSaysWhy)
{
    const RondixRun run = decoded(QStringLiteral("2026-12-16 10:20:30"));

    // No template: nothing made.
    QFile::remove(home.file(QStringLiteral("GJData.Bak")));
    EXPECT_EQ(rawtool::SaveDecodedRun(run, prompter), StoreOutcome::Failed);
    ASSERT_NE(prompter.lastMessage(), nullptr);
    EXPECT_EQ(prompter.lastMessage()->title, QStringLiteral("Rondix"));
    EXPECT_TRUE(prompter.lastMessage()->text.startsWith(QStringLiteral("#2 ")));
    EXPECT_TRUE(prompter.lastMessage()->text.contains(QStringLiteral("GJData.Bak")));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("Data/GJData.dat"))));
    // Listing a missing directory also gives an empty list, so this holds whether or not Data was
    // made. It would show a partial copy left under another name.
    EXPECT_EQ(QDir(home.file(QStringLiteral("Data"))).entryList(QDir::Files), QStringList());

    // A statement refused halfway (the readings' table is gone): the run and sample rows
    // inserted before it are rolled back.
    {
        // The connection lives only in this block and is gone before the store opens the same
        // file.
        params::Database db;
        QString error;
        ASSERT_TRUE(params::createKeyedDatabase(db, home.file(QStringLiteral("Data/GJData.dat")), kPassword, error));
        ASSERT_TRUE(createRecordSchema(db, error));
        ASSERT_TRUE(db.exec("DROP TABLE Data", error));
    }
    prompter.clear();
    EXPECT_EQ(rawtool::SaveDecodedRun(run, prompter), StoreOutcome::Failed);
    // Only the failure is reported. The database holds no run yet, so no question comes first.
    EXPECT_EQ(prompter.messageTexts().size(), 1);
    // Zero and not -1: the database opens and the table is there, but the inserted row is gone.
    EXPECT_EQ(rows("GC_Information"), 0);
    EXPECT_EQ(rows("TY_Information"), 0);

    // Not a database at all.
    reader.close();
    testsupport::writeBytes(home.file(QStringLiteral("Data/GJData.dat")), platform::Bytes(4096, 0x5A));
    prompter.clear();
    EXPECT_EQ(rawtool::SaveDecodedRun(run, prompter), StoreOutcome::Failed);
    EXPECT_TRUE(prompter.lastMessage()->text.startsWith(QStringLiteral("#2 ")));
}

// Rondix's store, run by the parent below as a user who may not read the record
// database: its box names the database and the system's reason.
TEST(StoreAsUser, DISABLED_StoreWhereTheUserMayNotReadTheDatabase)
{
    // A plain test without the fixture, whose SetUp would make a new installation. The child has
    // to work on the database its parent has already filled.
    FakePrompter prompter;
    EXPECT_EQ(rawtool::SaveDecodedRun(StoreTest::decoded(QStringLiteral("2026-12-16 10:20:30")), prompter),
              StoreOutcome::Failed);
    ASSERT_NE(prompter.lastMessage(), nullptr);
    EXPECT_EQ(prompter.lastMessage()->text.toStdString(), unprivileged::expected().toStdString());
}

TEST_F(StoreTest, ARecordDatabaseTheUserMayNotReadIsNamedWithTheSystemsReason)
{
    UNPRIVILEGED_OR_STOP(QCoreApplication::applicationFilePath());
    // The database must exist before access to it is denied; otherwise there would be no file to
    // refuse.
    ASSERT_EQ(rawtool::SaveDecodedRun(decoded(QStringLiteral("2026-12-16 10:20:30")), prompter), StoreOutcome::Stored);
    const unprivileged::ChildRun run = unprivileged::runWithDatabaseDenied(
        QStringLiteral("StoreAsUser.DISABLED_StoreWhereTheUserMayNotReadTheDatabase"), home.path(),
        home.file(QStringLiteral("Data/GJData.dat")), QStringLiteral("#2 "));
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

TEST_F(StoreTest, FailureBoxIsShownOnlyAfterTheWriteLockIsGone)
{
    const RondixRun run = decoded(QStringLiteral("2026-12-16 10:20:30"));
    // The first store creates the database and its rows, so the next one gets as far as asking and
    // then fails at the readings.
    ASSERT_EQ(rawtool::SaveDecodedRun(run, prompter), StoreOutcome::Stored);
    {
        params::Database db;
        QString error;
        ASSERT_TRUE(params::OpenJetDatabase(db, home.file(QStringLiteral("Data/GJData.dat")), kPassword, error));
        ASSERT_TRUE(db.exec("DROP TABLE Data", error));  // the next store fails inside its transaction
    }
    // Takes the prompter's place and notes at each box whether the database is write-locked at
    // that moment. A box waits for the operator, and a lock held meanwhile would keep other
    // programs from writing.
    testsupport::WriteLockProbe probe(home.file(QStringLiteral("Data/GJData.dat")), kPassword);
    probe.answerMessage(BoxAnswer::Yes);  // store again
    EXPECT_EQ(rawtool::SaveDecodedRun(run, probe), StoreOutcome::Failed);
    ASSERT_EQ(probe.messageTexts().size(), 2);
    EXPECT_TRUE(probe.messageTexts()[1].startsWith(QStringLiteral("#2 ")));
    // One entry for each box: the question whether to store again, then the failure.
    EXPECT_EQ(probe.lockedAtBox(), (std::vector<bool>{false, false}));
    // The samples of the first store remain, and those inserted before the failure are rolled
    // back.
    EXPECT_EQ(rows("TY_Information"), 2);
}

TEST_F(StoreTest, TheWindowReportsTheStore)
{
    const QString path = home.file(QStringLiteral("small.cjq"));
    testsupport::writeBytes(path, testsupport::rawDataFile(testsupport::smallRun().image, testsupport::smallRunHeaders()));
    // The window takes its time from the function passed in, so the save time is fixed.
    rawtool::RawDataWindow window(prompter, [] { return QDateTime(QDate(2026, 12, 16), QTime(10, 20, 30)); });
    // The file dialog's answer must be queued before openClicked asks for it.
    prompter.answerFile(path);
    window.openClicked();
    ASSERT_TRUE(window.saveAction()->isEnabled());

    window.saveAction()->trigger();
    const platform::MessageBoxSpec* box = prompter.lastMessage();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, QStringLiteral("提示"));
    EXPECT_EQ(box->text, QStringLiteral("数据保存成功!"));
    EXPECT_EQ(box->icon, platform::BoxIcon::Information);
    EXPECT_EQ(rows("TY_Information"), 2);

    // Declining the second store says nothing more.
    prompter.clear();
    prompter.answerMessage(BoxAnswer::No);
    window.saveAction()->trigger();
    EXPECT_EQ(prompter.messageTexts(), QStringList{QStringLiteral("该数据已经存入数据库，是否再次存入？")});

    // A failed store: its own box, then the window's; the records stay for another try.
    QFile::remove(home.file(QStringLiteral("Data/GJData.dat")));
    QFile::remove(home.file(QStringLiteral("GJData.Bak")));
    prompter.clear();
    window.saveAction()->trigger();
    ASSERT_EQ(prompter.messageTexts().size(), 2);
    EXPECT_TRUE(prompter.messageTexts()[0].startsWith(QStringLiteral("#2 ")));
    EXPECT_EQ(prompter.lastMessage()->text, QStringLiteral("数据保存失败!"));
    EXPECT_EQ(prompter.lastMessage()->title, QStringLiteral("提示"));
    EXPECT_EQ(prompter.lastMessage()->icon, platform::BoxIcon::Critical);
    EXPECT_TRUE(window.saveAction()->isEnabled());
}

// The record browser finishes every query before it hands control back: while it shows a
// run with its first sample and stage, Rondix's write still commits.
TEST_F(StoreTest, RondixStoresARunWhileTheRecordBrowserShowsOne)
{
    ASSERT_EQ(rawtool::SaveDecodedRun(decoded(QStringLiteral("2026-12-16 10:20:30")), prompter), StoreOutcome::Stored);
    FakePrompter browsing;
    records::DataBaseForm browser(browsing);
    ASSERT_EQ(browser.tree()->topLevelItemCount(), 1);
    // The run lies two levels below the top item. It is the only run stored, so the first child is
    // taken at each level.
    QTreeWidgetItem* runNode = browser.tree()->topLevelItem(0)->child(0)->child(0);
    ASSERT_NE(runNode, nullptr);
    // Emitting the signal runs the browser's handler just as a click would, without needing a
    // visible window.
    emit browser.tree()->itemClicked(runNode, 0);
    // The sample without stages is listed too.
    ASSERT_EQ(browser.sampleCombo()->count(), 2);
    // Row 0 holds no stage; the first one stands in row 1, and the readings below are checked in
    // the same row.
    ASSERT_EQ(browser.stageGrid()->item(1, 0)->text(), QStringLiteral("第1级"));
    ASSERT_FALSE(browser.readingGrid()->item(1, 0)->text().isEmpty());

    // A later save time makes this a new run, so no question comes up and the result depends only
    // on whether the write can commit beside the open browser.
    EXPECT_EQ(rawtool::SaveDecodedRun(decoded(QStringLiteral("2026-12-16 11:00:00")), prompter), StoreOutcome::Stored)
        << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rows("GC_Information"), 2);
    // The browser has a prompter of its own, so a box it raised would show up here and not among
    // the store's.
    EXPECT_TRUE(browsing.records().empty());
}

/*
 * Creates record installations in temporary folders and checks the files they leave: two
 * password-protected template databases and a text list of unit numbers. The first test makes
 * three calls on one folder, so its later steps depend on the files of the earlier ones: a plain
 * repeat keeps them, a forced one replaces them. The others start from an empty folder and cover a
 * refused unit number and a rewrite that fails halfway. Results are judged by reading the files
 * back as bytes or opening them as databases, besides the returned lists.
 */
#include "records/installfiles.h"

#include "params/database.h"
#include "platform/bytes.h"
#include "platform/safefile.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace records;

TEST(RecordInstallation, MakesKeyedTemplatesAndUnitNumbersAndKeepsExistingFiles)
{
    testsupport::TempHome home;
    RecordInstallResult result;
    QString error;
    ASSERT_TRUE(makeRecordInstallation(home.path(), QStringLiteral("pw"), {5, 7}, false, result, error))
        << error.toStdString();
    EXPECT_EQ(result.made.size(), 3);
    // Each unit number is written as decimal text followed by a carriage return and a line feed,
    // so {5, 7} gives six bytes.
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("ini/Tai.ini"))),
              (platform::Bytes{'5', '\r', '\n', '7', '\r', '\n'}));
    for (const char* name : {"GJData.Bak", "BXLData.Bak"}) {
        params::Database db;
        ASSERT_TRUE(params::OpenJetDatabase(db, home.file(QLatin1String(name)), QStringLiteral("pw"), error))
            << error.toStdString();
        // Naming all four tables in one query makes it fail if one of them is missing. The count
        // is the product of their row counts, so rows in all four would make it more than 0.
        params::Statement st(db, QStringLiteral("SELECT COUNT(*) FROM GC_Information, TY_Information, StepData, Data"));
        ASSERT_EQ(st.step(), params::Statement::Step::Row) << name;
        EXPECT_EQ(st.integer(0), 0) << name;
        params::Database wrong;
        EXPECT_FALSE(params::OpenJetDatabase(wrong, home.file(QLatin1String(name)), QStringLiteral("other"), error));
    }

    RecordInstallResult again;
    // With the flag false, existing files win: the new numbers {1, 2} are not written and the list
    // still begins with 5. The call succeeds all the same and reports the three files as kept.
    ASSERT_TRUE(makeRecordInstallation(home.path(), QStringLiteral("pw"), {1, 2}, false, again, error));
    EXPECT_TRUE(again.made.isEmpty());
    EXPECT_EQ(again.kept.size(), 3);
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("ini/Tai.ini"))).front(), '5');

    ASSERT_TRUE(makeRecordInstallation(home.path(), QStringLiteral("pw"), {1, 2}, true, again, error));
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("ini/Tai.ini"))).front(), '1');
}

TEST(RecordInstallation, RefusesUnitNumbersOutsideAByte)
{
    testsupport::TempHome home;
    RecordInstallResult result;
    QString error;
    // 256 is the first value that does not fit a byte. The valid 1 beside it is not saved either,
    // because the whole list is refused before Tai.ini is created.
    EXPECT_FALSE(makeRecordInstallation(home.path(), QStringLiteral("pw"), {1, 256}, false, result, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("ini/Tai.ini"))));
}

TEST(RecordInstallation, TemplatesArePrivateAndAFailedRewriteKeepsTheOldOnes)
{
    testsupport::TempHome home;
    RecordInstallResult result;
    QString error;
    ASSERT_TRUE(makeRecordInstallation(home.path(), QStringLiteral("pw"), {5, 7}, false, result, error));
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    for (const char* name : {"GJData.Bak", "BXLData.Bak"})
        EXPECT_EQ(QFileInfo(home.file(QLatin1String(name))).permissions() & others, QFileDevice::Permissions()) << name;
    // Hidden files are listed too, so a dot-named temporary left by a failed rewrite would change
    // the listing.
    const QStringList before = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
    const platform::Bytes template1 = testsupport::readBytes(home.file(QStringLiteral("GJData.Bak")));

    for (const platform::WriteFault fault : {platform::WriteFault::RenameFails, platform::WriteFault::SyncFails}) {
        // The fault is aimed at GJData.Bak and ends with each pass of the loop. The rewrite uses
        // another password and the force flag, so unchanged bytes mean that the old template
        // survived.
        const platform::WriteFaultScope failing(fault, QStringLiteral("GJData.Bak"));
        RecordInstallResult again;
        EXPECT_FALSE(makeRecordInstallation(home.path(), QStringLiteral("other"), {1, 2}, true, again, error));
        EXPECT_TRUE(error.contains(QStringLiteral("GJData.Bak"))) << error.toStdString();
        EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("GJData.Bak"))), template1);
        EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), before) << "no temporary is left";
    }
}

#include "params/database.h"
#include "tests/support/testsupport.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace params;

namespace {

const QString kPassword = QStringLiteral("harbourlamp55021");

// A plain (unkeyed) SQLite file with one table of `rows` rows, written directly with the
// engine so that the gateway's conversion is what the test sees.
void makePlainFile(const QString& path, int rows)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Samples (ID INTEGER PRIMARY KEY, Name TEXT); BEGIN;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    for (int i = 0; i < rows; ++i)
        sqlite3_exec(db, "INSERT INTO Samples (Name) VALUES (hex(randomblob(40)))", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// True when the file opens as plain SQLite (no key).
bool opensWithoutKey(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const bool ok = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

int countRows(Database& db)
{
    Statement st(db, QStringLiteral("SELECT count(*) FROM Samples"));
    return st.step() == Statement::Step::Row ? static_cast<int>(st.integer(0)) : -1;
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(DatabaseGateway, KeyedFileOpensOnlyWithItsPassword)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("keyed.dat"));
    {
        Database db;
        QString error;
        ASSERT_TRUE(createKeyedDatabase(db, path, kPassword, error)) << error.toStdString();
        ASSERT_TRUE(db.exec("CREATE TABLE Samples (ID INTEGER PRIMARY KEY, Name TEXT)", error));
    }
    EXPECT_FALSE(opensWithoutKey(path));

    Database right;
    QString error;
    ASSERT_TRUE(OpenJetDatabase(right, path, kPassword, error)) << error.toStdString();
    EXPECT_EQ(countRows(right), 0);

    EXPECT_FALSE(OpenJetDatabase(right, path, kPassword, error)) << "an open connection is refused";
    EXPECT_TRUE(right.isOpen());
    Database wrong;
    const QString otherPassword = QStringLiteral("quietriver11223");
    EXPECT_FALSE(OpenJetDatabase(wrong, path, otherPassword, error));
    EXPECT_FALSE(wrong.isOpen());
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path)));
    EXPECT_FALSE(error.contains(otherPassword));
    EXPECT_FALSE(error.contains(kPassword));
}

TEST(DatabaseGateway, PlainFileIsKeyedOnFirstOpenAndKeepsItsRows)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("plain.dat"));
    makePlainFile(path, 50);
    ASSERT_TRUE(opensWithoutKey(path));

    {
        Database db;
        QString error;
        ASSERT_TRUE(OpenJetDatabase(db, path, kPassword, error)) << error.toStdString();
        EXPECT_EQ(countRows(db), 50);
        Statement mode(db, QStringLiteral("PRAGMA journal_mode"));
        ASSERT_EQ(mode.step(), Statement::Step::Row);
        EXPECT_EQ(mode.text(0), QStringLiteral("delete"));
    }
    EXPECT_FALSE(opensWithoutKey(path)) << "the file now needs the password";
    EXPECT_EQ(folderEntries(home.path()), QStringList{QStringLiteral("plain.dat")}) << "no temporary file is left";

    Database second;
    QString error;
    ASSERT_TRUE(OpenJetDatabase(second, path, kPassword, error)) << error.toStdString();
    EXPECT_EQ(countRows(second), 50);
}

TEST(DatabaseGateway, FailedConversionLeavesThePlainFileUntouched)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("damaged.dat"));
    makePlainFile(path, 400);
    // Spoil the last page: the schema still reads, the export of the rows does not.
    auto bytes = testsupport::readBytes(path);
    const std::size_t pageSize = (std::size_t{bytes[16]} << 8) | bytes[17];
    ASSERT_GT(bytes.size(), 3 * pageSize);
    std::fill(bytes.end() - static_cast<std::ptrdiff_t>(pageSize), bytes.end(), std::uint8_t{0xA5});
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(pageSize),
              bytes.begin() + static_cast<std::ptrdiff_t>(2 * pageSize), std::uint8_t{0xA5});
    testsupport::writeBytes(path, bytes);

    Database db;
    QString error;
    EXPECT_FALSE(OpenJetDatabase(db, path, kPassword, error));
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("加密失败"))) << "the schema read, the export failed: " << error.toStdString();
    EXPECT_FALSE(error.contains(kPassword));
    EXPECT_EQ(testsupport::readBytes(path), bytes);
    EXPECT_EQ(folderEntries(home.path()), QStringList{QStringLiteral("damaged.dat")});
}

TEST(DatabaseGateway, MissingEmptyAndForeignFilesAreNotDatabases)
{
    testsupport::TempHome home;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> content;  // empty with `create` false: no file at all
        bool create;
    };
    const Case cases[] = {
        {"missing.dat", {}, false},
        {"empty.dat", {}, true},
        {"text.dat", {'h', 'e', 'l', 'l', 'o', '\n'}, true},
        {"noise.dat", std::vector<std::uint8_t>(4096, 0x5C), true},
    };
    for (const Case& c : cases) {
        const QString path = home.file(QString::fromLatin1(c.name));
        if (c.create)
            testsupport::writeBytes(path, c.content);
        Database db;
        QString error;
        EXPECT_FALSE(OpenJetDatabase(db, path, kPassword, error)) << c.name;
        EXPECT_FALSE(db.isOpen()) << c.name;
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << c.name;
        EXPECT_EQ(QFile::exists(path), c.create) << c.name << ": a missing file is never created";
        if (c.create) {
            EXPECT_EQ(testsupport::readBytes(path), c.content) << c.name;
        }
    }
}

TEST(DatabaseGateway, EmptyPasswordSettingIsRefused)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("plain.dat"));
    makePlainFile(path, 1);
    Database db;
    QString error;
    EXPECT_FALSE(OpenJetDatabase(db, path, error)) << "no settings.ini: no password";
    EXPECT_TRUE(opensWithoutKey(path)) << "the file is not touched";
}

TEST(DatabaseGateway, TransactionRollsBackUnlessCommitted)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("t.dat"));
    Database db;
    QString error;
    ASSERT_TRUE(createKeyedDatabase(db, path, kPassword, error));
    ASSERT_TRUE(db.exec("CREATE TABLE Samples (ID INTEGER PRIMARY KEY, Name TEXT)", error));
    auto insert = [&](const QString& name) {
        Statement st(db, QStringLiteral("INSERT INTO Samples (Name) VALUES (?1)"));
        st.bind(1, name);
        return st.step() == Statement::Step::Done;
    };
    {
        Transaction t(db);
        ASSERT_TRUE(t.begin(error));
        ASSERT_TRUE(insert(QStringLiteral("dropped")));
    }
    EXPECT_EQ(countRows(db), 0);
    {
        Transaction t(db);
        ASSERT_TRUE(t.begin(error));
        ASSERT_TRUE(insert(QStringLiteral("x'); DROP TABLE Samples; --")));
        ASSERT_TRUE(t.commit(error));
    }
    EXPECT_EQ(countRows(db), 1);
}

TEST(DatabaseGateway, KeyedCopyTakesThePlaceOfKeyedFilesOnlyOnCommit)
{
    testsupport::TempHome home;
    const QString keyed = home.file(QStringLiteral("keyed.dat"));
    const QString plain = home.file(QStringLiteral("plain.dat"));
    {
        Database db;
        QString error;
        ASSERT_TRUE(createKeyedDatabase(db, keyed, kPassword, error));
        ASSERT_TRUE(db.exec("CREATE TABLE Samples (ID INTEGER PRIMARY KEY, Name TEXT); INSERT INTO Samples (Name) VALUES ('a')",
                            error));
    }
    makePlainFile(plain, 3);
    const auto plainBytes = testsupport::readBytes(plain);
    const QString newPassword = QStringLiteral("northwindgate42");
    QString error;
    {
        KeyedCopy notKeyed;
        EXPECT_EQ(notKeyed.prepare(plain, kPassword, newPassword, error), KeyedCopy::Result::NotKeyed);
        KeyedCopy dropped;
        ASSERT_EQ(dropped.prepare(keyed, kPassword, newPassword, error), KeyedCopy::Result::Ready) << error.toStdString();
    }
    EXPECT_EQ(testsupport::readBytes(plain), plainBytes);
    EXPECT_EQ(folderEntries(home.path()), (QStringList{QStringLiteral("keyed.dat"), QStringLiteral("plain.dat")}));
    Database stillOld;
    ASSERT_TRUE(OpenJetDatabase(stillOld, keyed, kPassword, error)) << "a copy not committed changes nothing";
    stillOld.close();

    KeyedCopy copy;
    ASSERT_EQ(copy.prepare(keyed, kPassword, newPassword, error), KeyedCopy::Result::Ready) << error.toStdString();
    ASSERT_TRUE(copy.commit(error)) << error.toStdString();
    Database old;
    EXPECT_FALSE(OpenJetDatabase(old, keyed, kPassword, error));
    Database renewed;
    ASSERT_TRUE(OpenJetDatabase(renewed, keyed, newPassword, error)) << error.toStdString();
    EXPECT_EQ(countRows(renewed), 1);
}

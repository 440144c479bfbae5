/*
 * Exercises opening, keying and re-keying of database files in a temporary folder. Files are
 * prepared and inspected partly with the raw engine, so the result is not judged by the same code
 * that produced it. Where an open must fail, the tests also look at the file's bytes, the folder's
 * entries or the error text. Two kinds of state outlive a single test: the keys kept for the run,
 * counted by keyDerivations, and the cipher library's defaults. Tests therefore compare counter
 * differences and put the defaults back.
 */
#include "params/database.h"
#include "params/installsetup.h"
#include "tests/support/testsupport.h"

// Has to precede the include, because the header declares sqlite3_key only when this is defined.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <optional>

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
    // The transaction stays open for the inserts and is closed by the COMMIT below; otherwise
    // every row would be committed to disk on its own.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Samples (ID INTEGER PRIMARY KEY, Name TEXT); BEGIN;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // Each name is 80 hex digits of random data, so a few hundred rows fill several pages. The
    // damage test depends on that.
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
    // Opening does not read the file yet; this first query does, and fails on an encrypted file.
    // The read-only flag keeps a missing file from being created.
    const bool ok = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

int countRows(Database& db)
{
    Statement st(db, QStringLiteral("SELECT count(*) FROM Samples"));
    // -1 keeps a failed query apart from an empty table, so a comparison with 0 also proves that
    // the table can be read.
    return st.step() == Statement::Step::Row ? static_cast<int>(st.integer(0)) : -1;
}

QStringList folderEntries(const QString& folder)
{
    // Hidden files are included so that a leftover journal or temporary copy shows up. Folders,
    // pipes and sockets are not listed under these filters.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(DatabaseGateway, KeyedFileOpensOnlyWithItsPassword)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("keyed.dat"));
    {
        // The inner scope closes this connection before the file is examined from outside.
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

    // The refusal must not disturb the connection already held, which the next check confirms.
    EXPECT_FALSE(OpenJetDatabase(right, path, kPassword, error)) << "an open connection is refused";
    EXPECT_TRUE(right.isOpen());
    Database wrong;
    const QString otherPassword = QStringLiteral("quietriver11223");
    EXPECT_FALSE(OpenJetDatabase(wrong, path, otherPassword, error));
    EXPECT_FALSE(wrong.isOpen());
    // The message has to name the file but neither the password tried nor the right one.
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
        // In this mode the journal is deleted after each transaction, so no write-ahead files stay
        // beside the database for the folder check below.
        Statement mode(db, QStringLiteral("PRAGMA journal_mode"));
        ASSERT_EQ(mode.step(), Statement::Step::Row);
        EXPECT_EQ(mode.text(0), QStringLiteral("delete"));
    }
    EXPECT_FALSE(opensWithoutKey(path)) << "the file now needs the password";
    EXPECT_EQ(folderEntries(home.path()), QStringList{QStringLiteral("plain.dat")}) << "no temporary file is left";

    // This open meets a file that is already keyed, so it takes the ordinary path and must find
    // the same 50 rows.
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
    // An SQLite header stores the page size in bytes 16 and 17, high byte first: 0x10, 0x00 means
    // 4096.
    const std::size_t pageSize = (std::size_t{bytes[16]} << 8) | bytes[17];
    // With more than three pages, the second and the last are different pages and the first, with
    // the schema, stays intact.
    ASSERT_GT(bytes.size(), 3 * pageSize);
    std::fill(bytes.end() - static_cast<std::ptrdiff_t>(pageSize), bytes.end(), std::uint8_t{0xA5});
    // The second page is overwritten as well. The first must survive so that the file is still
    // recognised as plain and the conversion really starts.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(pageSize),
              bytes.begin() + static_cast<std::ptrdiff_t>(2 * pageSize), std::uint8_t{0xA5});
    testsupport::writeBytes(path, bytes);

    Database db;
    QString error;
    EXPECT_FALSE(OpenJetDatabase(db, path, kPassword, error));
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
    // The text says that encryption failed, which separates this case from a file rejected before
    // conversion.
    EXPECT_TRUE(error.contains(QStringLiteral("加密失败"))) << "the schema read, the export failed: " << error.toStdString();
    EXPECT_FALSE(error.contains(kPassword));
    // The original must be byte for byte what it was, and the folder check after it shows that no
    // half-made copy remains.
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
    // The engine itself takes a file of zero length for a new, empty database, so the gateway has
    // to reject it. The noise is 4096 bytes long, so it cannot be turned away for being too short.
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

TEST(DatabaseGateway, APipeFolderOrSocketAtADatabasePathIsRefusedBeforeTheEngineOpensIt)
{
    testsupport::TempHome home;
    for (const testsupport::NonRegular kind : testsupport::kNonRegularKinds) {
        SCOPED_TRACE(testsupport::nonRegularName(kind));
        // The number gives each kind its own path, because the earlier ones stay in the same
        // folder.
        const QString path = home.file(QStringLiteral("Data/GJData%1.dat").arg(static_cast<int>(kind)));
        testsupport::makeNonRegular(path, kind);
        // Compared in full, so the reason, not a regular file, has to be given and not a general
        // failure to open. Reading a pipe that nobody writes to could wait without end, hence the
        // need to look at the kind first.
        const QString expected = QStringLiteral("数据库文件%1打不开：不是普通文件").arg(QDir::toNativeSeparators(path));
        Database db;
        QString error;
        EXPECT_FALSE(OpenJetDatabase(db, path, kPassword, error));
        EXPECT_FALSE(db.isOpen());
        EXPECT_EQ(error, expected);
        // Cleared so that the message compared next must come from checkKey.
        error.clear();
        EXPECT_EQ(checkKey(path, kPassword, error), KeyCheck::Failed);
        EXPECT_EQ(error, expected);
        EXPECT_EQ(folderEntries(QFileInfo(path).absolutePath()), QStringList()) << "no journal, no copy left";
        EXPECT_FALSE(QFileInfo(path).isFile()) << "the thing at the path stays as it was";
    }
}

TEST(DatabaseGateway, EmptyPasswordSettingIsRefused)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("plain.dat"));
    makePlainFile(path, 1);
    Database db;
    QString error;
    // This overload takes no password argument and looks it up in the settings. The plain file
    // must not be converted with an empty one.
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
    // The statement ends with the lambda, so none is still active when the transaction is
    // committed or rolled back.
    auto insert = [&](const QString& name) {
        Statement st(db, QStringLiteral("INSERT INTO Samples (Name) VALUES (?1)"));
        st.bind(1, name);
        return st.step() == Statement::Step::Done;
    };
    {
        // Leaving the scope without commit makes the destructor roll back, so the row inserted
        // here is gone at the count below.
        Transaction t(db);
        ASSERT_TRUE(t.begin(error));
        ASSERT_TRUE(insert(QStringLiteral("dropped")));
    }
    EXPECT_EQ(countRows(db), 0);
    {
        Transaction t(db);
        ASSERT_TRUE(t.begin(error));
        // The name is bound as a value, so the SQL inside it is stored as text. A count of 1
        // afterwards shows that the table still exists and that the earlier row did not come back.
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
        // Preparing a plain file reports NotKeyed and does not convert it, unlike opening it with
        // a password.
        EXPECT_EQ(notKeyed.prepare(plain, kPassword, newPassword, error), KeyedCopy::Result::NotKeyed);
        // Prepared but destroyed without commit: its working copy must vanish with it, leaving two
        // files in the folder and the old password in force.
        KeyedCopy dropped;
        ASSERT_EQ(dropped.prepare(keyed, kPassword, newPassword, error), KeyedCopy::Result::Ready) << error.toStdString();
    }
    EXPECT_EQ(testsupport::readBytes(plain), plainBytes);
    EXPECT_EQ(folderEntries(home.path()), (QStringList{QStringLiteral("keyed.dat"), QStringLiteral("plain.dat")}));
    Database stillOld;
    ASSERT_TRUE(OpenJetDatabase(stillOld, keyed, kPassword, error)) << "a copy not committed changes nothing";
    // Closed before the new copy takes the file's place, so this connection no longer holds the
    // old file.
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

namespace {

// A byte copy of a file, as the record writer's template copies are made.
void copyFile(const QString& from, const QString& to)
{
    // The copy includes the salt at the start of an encrypted file, so a key derived for the
    // original fits it too.
    testsupport::writeBytes(to, testsupport::readBytes(from));
}

void makeKeyedFile(const QString& path, const QString& password)
{
    // The connection closes on return, leaving a finished file with one row, which the callers
    // expect to count.
    Database db;
    QString error;
    ASSERT_TRUE(createKeyedDatabase(db, path, password, error)) << error.toStdString();
    ASSERT_TRUE(db.exec("CREATE TABLE Samples (ID INTEGER PRIMARY KEY, Name TEXT); INSERT INTO Samples (Name) VALUES ('a')",
                        error));
}

// Sets the process-wide defaults of the cipher library for as long as it lives, as a
// library version with other defaults would have them.
class OtherLibraryDefaults {
public:
    OtherLibraryDefaults() { set("PRAGMA cipher_default_kdf_iter = 4000; PRAGMA cipher_default_page_size = 4096;"
                                 "PRAGMA cipher_default_use_hmac = OFF;"); }
    // Puts back fixed values, not ones read beforehand, so they have to match the defaults of the
    // library the tests run with. Later tests in the same process depend on this.
    ~OtherLibraryDefaults() { set("PRAGMA cipher_default_kdf_iter = 64000; PRAGMA cipher_default_page_size = 1024;"
                                  "PRAGMA cipher_default_use_hmac = ON;"); }

private:
    static void set(const char* sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
};

// True when the file opens keyed with the password and the library's current defaults.
bool opensWithLibraryDefaults(const QString& path, const QString& password)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray key = password.toUtf8();
    sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
    const bool ok = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

TEST(DatabaseGateway, KeyIsDerivedOncePerFileSaltAndPassword)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("keyed.dat"));
    makeKeyedFile(path, kPassword);
    QString error;

    // Taken after the file is made. The first open still costs one derivation, so making a file
    // does not spare the next open its own.
    const std::uint64_t before = keyDerivations();
    {
        Database first;
        ASSERT_TRUE(OpenJetDatabase(first, path, kPassword, error)) << error.toStdString();
    }
    EXPECT_EQ(keyDerivations(), before + 1);
    {
        Database again;
        ASSERT_TRUE(OpenJetDatabase(again, path, kPassword, error)) << error.toStdString();
        EXPECT_EQ(countRows(again), 1);
    }
    const QString copy = home.file(QStringLiteral("copy.dat"));
    copyFile(path, copy);
    {
        Database ofCopy;
        ASSERT_TRUE(OpenJetDatabase(ofCopy, copy, kPassword, error)) << error.toStdString();
        EXPECT_EQ(countRows(ofCopy), 1);
    }
    EXPECT_EQ(keyDerivations(), before + 1) << "a second open and a byte copy cost no derivation";

    const QString wrongPassword = QStringLiteral("quietriver11223");
    Database wrong;
    // A failed open leaves the object closed, so it can be used for the second try. That try must
    // fail as well: a key kept from the first must not be mistaken for a proven one.
    EXPECT_FALSE(OpenJetDatabase(wrong, path, wrongPassword, error));
    EXPECT_FALSE(OpenJetDatabase(wrong, path, wrongPassword, error)) << "a wrong key kept for the run stays wrong";
    EXPECT_FALSE(wrong.isOpen());
    EXPECT_FALSE(error.contains(wrongPassword));
}

TEST(DatabaseGateway, FileRekeyedByTheInstallationProgramOpensOnlyWithTheNewPassword)
{
    testsupport::TempHome home;
    SetupRequest request;
    request.folder = home.path();
    // A small count keeps the hashing of the access codes quick; the database key does not depend
    // on it in these checks.
    request.codeIterations = 1000;
    SetupResult result;
    QString error;
    ASSERT_TRUE(makeInstallation(request, result, error)) << error.toStdString();
    const QString path = home.file(QStringLiteral("ini/GJ1.ini"));
    // The first request names no database password, so the files are keyed with the default one.
    const QString oldPassword = defaultDatabasePassword();
    {
        Database warm;  // the old password's key is now kept for the run
        ASSERT_TRUE(OpenJetDatabase(warm, path, oldPassword, error)) << error.toStdString();
    }

    SetupRequest change;
    change.folder = home.path();
    change.codeIterations = 1000;
    // A second run on the same folder with a password set re-keys the existing files.
    change.databasePassword = QStringLiteral("northwindgate42");
    ASSERT_TRUE(makeInstallation(change, result, error)) << error.toStdString();

    Database old;
    EXPECT_FALSE(OpenJetDatabase(old, path, oldPassword, error)) << "the old password's key no longer fits";
    // Read after the failed open with the old password, so any derivation that open needed is not
    // counted against the new one.
    const std::uint64_t before = keyDerivations();
    Database renewed;
    ASSERT_TRUE(OpenJetDatabase(renewed, path, error)) << error.toStdString();  // settings.ini's new password
    EXPECT_EQ(keyDerivations(), before) << "the copy's key was derived once, when the copy was checked";
    Statement tables(renewed, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"));
    ASSERT_EQ(tables.step(), Statement::Step::Row) << tables.error().toStdString();
    EXPECT_GT(tables.integer(0), 0);
}

TEST(DatabaseGateway, InstallationFilesOpenWhateverTheLibraryDefaults)
{
    // A record-database template made by the installation program before the cipher
    // settings were fixed in code: the library's defaults of that time.
    const QString password = QStringLiteral("lighthousekey907864");
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("GJData.Bak"));
    // Works on a copy, because the test later re-keys the file and the fixture must stay usable.
    copyFile(testsupport::fixture(QStringLiteral("GJData.Bak")), path);
    ASSERT_TRUE(opensWithLibraryDefaults(path, password)) << "fixture missing or not keyed with the default password";

    // An optional lets the other defaults end in the middle of the test with reset. If an ASSERT
    // returns early, its destructor still restores them.
    std::optional<OtherLibraryDefaults> otherLibrary(std::in_place);
    EXPECT_FALSE(opensWithLibraryDefaults(path, password)) << "the other defaults do not read the installation";
    QString error;
    {
        Database db;
        // Succeeds although the defaults do not fit, so the gateway must set the cipher values
        // itself on the connection.
        ASSERT_TRUE(OpenJetDatabase(db, path, password, error)) << error.toStdString();
        Statement tables(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"));
        ASSERT_EQ(tables.step(), Statement::Step::Row) << tables.error().toStdString();
        EXPECT_GT(tables.integer(0), 0);
    }

    // Files made and re-keyed now are made the same way.
    const QString made = home.file(QStringLiteral("made.dat"));
    makeKeyedFile(made, password);
    const QString newPassword = QStringLiteral("northwindgate42");
    KeyedCopy rekey;
    // Both files are now written while the other defaults are in force. If those leaked in, the
    // checks after the reset would fail.
    ASSERT_EQ(rekey.prepare(path, password, newPassword, error), KeyedCopy::Result::Ready) << error.toStdString();
    ASSERT_TRUE(rekey.commit(error)) << error.toStdString();
    {
        Database db;
        EXPECT_TRUE(OpenJetDatabase(db, path, newPassword, error)) << error.toStdString();
    }
    // Checked from both sides: the new file is unreadable with the other defaults, and readable
    // once the usual ones are back.
    EXPECT_FALSE(opensWithLibraryDefaults(made, password));
    otherLibrary.reset();
    EXPECT_TRUE(opensWithLibraryDefaults(made, password));
    EXPECT_TRUE(opensWithLibraryDefaults(path, newPassword));
}

TEST(DatabaseGateway, FileShorterThanOnePageIsNotADatabase)
{
    testsupport::TempHome home;
    // The smallest SQLite page has 512 bytes, so 511 is the longest file that cannot hold one.
    for (const int size : {1, 511}) {
        const QString path = home.file(QStringLiteral("short%1.dat").arg(size));
        const std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0x31);
        testsupport::writeBytes(path, bytes);
        Database db;
        QString error;
        EXPECT_FALSE(OpenJetDatabase(db, path, kPassword, error)) << size;
        EXPECT_TRUE(error.contains(QStringLiteral("不是数据库"))) << error.toStdString();
        KeyedCopy copy;
        EXPECT_EQ(copy.prepare(path, kPassword, QStringLiteral("northwindgate42"), error), KeyedCopy::Result::NotKeyed);
        EXPECT_EQ(testsupport::readBytes(path), bytes) << size << ": the file is left as it was";
        // Both sizes share one folder, so it holds one file after the first pass and two after the
        // second; anything more would be a leftover.
        EXPECT_EQ(folderEntries(home.path()).size(), static_cast<qsizetype>(size == 1 ? 1 : 2));
    }
}

TEST(DatabaseGateway, ValueThatDoesNotBindFailsTheStatement)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("t.dat"));
    makeKeyedFile(path, kPassword);
    Database db;
    QString error;
    ASSERT_TRUE(OpenJetDatabase(db, path, kPassword, error)) << error.toStdString();
    Statement st(db, QStringLiteral("INSERT INTO Samples (Name) VALUES (?1)"));
    // The statement has a single parameter, so index 2 does not exist. The failure is kept and
    // comes out at step, which must not insert a row.
    st.bind(2, QStringLiteral("lost"));
    EXPECT_EQ(st.step(), Statement::Step::Error) << "a value bound to no parameter would store NULL";
    EXPECT_TRUE(st.error().contains(QStringLiteral("绑定"))) << st.error().toStdString();
    EXPECT_EQ(countRows(db), 1);
    // Clears the kept failure; after it the same statement accepts a valid value and runs, taking
    // the count from 1 to 2.
    st.reset();
    st.bind(1, QStringLiteral("kept"));
    EXPECT_EQ(st.step(), Statement::Step::Done) << st.error().toStdString();
    EXPECT_EQ(countRows(db), 2);
}

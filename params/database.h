#pragma once
// The database gateway: every database of the system (parameter databases, their send
// copies, the record databases) is an SQLCipher file keyed with the installation's
// database password, and every open goes through OpenJetDatabase. Statements take their
// values through bound parameters only; no value and no key is ever pasted into SQL.
#include <QString>
#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace params {

// One open database file. Closed on destruction; not copyable.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;

    bool isOpen() const { return db_ != nullptr; }
    const QString& path() const { return path_; }
    sqlite3* handle() const { return db_; }
    void close();

    // Runs statements without parameters (schema, transaction control). False with
    // `error` set (naming the file) when one fails.
    [[nodiscard]] bool exec(const char* sql, QString& error);

    // The file name and the engine's last message, for error texts.
    QString lastError() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

private:
    friend struct GatewayAccess;
    sqlite3* db_ = nullptr;
    QString path_;
};

// A prepared statement with bound parameters (1-based, as in SQL "?").
class Statement {
public:
    Statement(Database& db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return stmt_ != nullptr; }

    // A value that does not bind (an index the statement lacks, no memory) makes the next
    // step() fail with error() naming it, until reset().
    void bind(int index, const QString& text);
    void bind(int index, double value);
    void bind(int index, std::int64_t value);
    void bindNull(int index);

    enum class Step { Row, Done, Error };
    [[nodiscard]] Step step();
    // Rewinds for another run with new bindings.
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    bool isNumber(int column) const;  // stored as an integer or a real
    QString text(int column) const;
    double real(int column) const;
    std::int64_t integer(int column) const;

    // "file: message" of the last failure.
    QString error() const;

private:
    void checkBind(int index, int rc);
    Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
    QString prepareError_;
    QString bindError_;
};

// A write transaction, rolled back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Database& db) : db_(db) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // BEGIN IMMEDIATE: the write lock is taken at once (waiting up to the busy timeout).
    [[nodiscard]] bool begin(QString& error);
    [[nodiscard]] bool commit(QString& error);

private:
    Database& db_;
    bool open_ = false;
};

// How long a statement waits for another connection's lock (Kavrel and Rondix write the
// same record database).
constexpr int kBusyTimeoutMs = 5000;

// Every keyed connection is set to the cipher settings the installations were made with
// (1,024-byte pages, PBKDF2-HMAC-SHA1 with 64,000 iterations, SHA1 page HMAC), whatever
// the installed library's defaults. The key of an existing file is derived from the
// password and the file's salt once per program run and kept in memory only; later
// opens of the file, or of a byte copy of it, key with it directly.
//
// Opens the database file at `path` on `db` (which must be closed) with the password.
// A plain SQLite file is first converted into a keyed one: while a write lock keeps
// every other connection from changing it, it is exported into a temporary file in the
// same folder, which is synced and renamed over it; when that fails the original stays
// as it was and the open fails. A missing file is never created; a file shorter than
// one database page (512 bytes) is not a database. The journal is a rollback journal,
// so that a byte copy of a closed file is complete. False with `error` naming the file
// (never the password); the gateway shows nothing itself.
[[nodiscard]] bool OpenJetDatabase(Database& db, const QString& path, const QString& password, QString& error);

// Whether the database file at `path` reads with `password`. Nothing is written (a plain
// file is not converted). OtherKey: another password, or not a database; Failed: the file
// cannot be read at all, with `error` naming it and the reason (never the password), and
// what to do where the reason tells it (a damaged file, one another program holds locked).
enum class KeyCheck { Opens, OtherKey, Failed };
KeyCheck checkKey(const QString& path, const QString& password, QString& error);

// Whether the regular file at `path` is keyed with no password at all: a database without
// one (a plain SQLite file, which OpenJetDatabase gives the password on its first open), or
// a file shorter than one database page, which is no database (an empty file included).
// Nothing is written.
bool needsNoPassword(const QString& path);

// How many key derivations (PBKDF2 runs) the gateway has caused in this process.
std::uint64_t keyDerivations();

// The same with the database password of the installation's settings.ini.
[[nodiscard]] bool OpenJetDatabase(Database& db, const QString& path, QString& error);

// Creates a new, empty keyed database file (kavrel-setup). Fails when the file exists.
[[nodiscard]] bool createKeyedDatabase(Database& db, const QString& path, const QString& password, QString& error);

// A copy of a database file keyed with a new password, made while a write lock keeps
// every other connection from changing the file (readers may go on reading; an exclusive
// lock would also bar the copy's own read), and put in the file's place by commit(): the
// copy is exported into a temporary file in the same folder, checked, synced and renamed
// over the file. Until commit() the file is untouched; a copy not committed is removed
// and the lock released when the object goes. Keys never enter SQL text.
class KeyedCopy {
public:
    KeyedCopy() = default;
    ~KeyedCopy();
    KeyedCopy(const KeyedCopy&) = delete;
    KeyedCopy& operator=(const KeyedCopy&) = delete;

    enum class Result { Ready, NotKeyed, Failed };
    // `oldPassword` empty: the file is read as plain SQLite. NotKeyed: the file does not
    // open with it (not a database, an empty file, another password); nothing is done.
    Result prepare(const QString& path, const QString& oldPassword, const QString& newPassword, QString& error);
    [[nodiscard]] bool commit(QString& error);
    const QString& path() const { return path_; }

private:
    void release();
    sqlite3* guard_ = nullptr;
    QString path_;
    QString temp_;
};

} // namespace params

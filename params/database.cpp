#include "params/database.h"

#include "platform/installation.h"
#include "platform/regularfile.h"
#include "platform/safefile.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <atomic>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace params {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString engineMessage(sqlite3* db)
{
    if (!db)
        return QStringLiteral("out of memory");
    const QString engine = QString::fromUtf8(sqlite3_errmsg(db));
    // Where a call to the system failed (the file opened or read), the system's reason says
    // why: "unable to open database file" alone does not tell a file the user may not read.
    const int code = sqlite3_errcode(db) & 0xff;
    const int err = code == SQLITE_CANTOPEN || code == SQLITE_IOERR ? sqlite3_system_errno(db) : 0;
    return err != 0 ? QStringLiteral("%1（%2）").arg(qt_error_string(err), engine) : engine;
}

// The cipher settings every installation was made with (those of SQLCipher 3.4): set on
// every connection so that another library version, whose defaults differ, still reads
// the files and writes new ones the same way. Pragmas a library does not know are
// ignored by it (3.4 has no algorithm pragmas; it always uses SHA1).
const char* const kPinnedCipher[] = {
    "cipher_page_size = 1024",
    "kdf_iter = 64000",
    "fast_kdf_iter = 2",
    "cipher_use_hmac = ON",
    "cipher_hmac_algorithm = HMAC_SHA1",
    "cipher_kdf_algorithm = PBKDF2_HMAC_SHA1",
    "cipher_plaintext_header_size = 0",
};
constexpr int kKdfIterations = 64000;
constexpr int kKeyBytes = 32;
constexpr int kSaltBytes = 16;
// The smallest page a database file may have; a shorter file is not a database.
constexpr qint64 kSmallestDatabase = 512;

// Sets the pinned settings on schema `schema` ("main" or an attached one) of a keyed
// connection, before its first page is read.
bool pinCipher(sqlite3* db, const char* schema)
{
    for (const char* setting : kPinnedCipher) {
        const QByteArray sql = QByteArray("PRAGMA ") + schema + '.' + setting;
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    return true;
}

std::atomic<std::uint64_t> derivations{0};

// Keys derived from the database password for a file's salt, kept for the program's
// run so that a file (and every byte copy of it, which shares its salt) costs one
// derivation. In memory only; a changed password is another entry.
class KeyCache {
public:
    // The raw key for `salt` and `password`, derived on first use.
    QByteArray key(const QByteArray& salt, const QByteArray& password)
    {
        const QByteArray id = salt + '\0' + password;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto found = keys_.find(id);
            if (found != keys_.end())
                return found->second;
        }
        QByteArray derived(kKeyBytes, '\0');
        derivations.fetch_add(1, std::memory_order_relaxed);
        if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), static_cast<int>(password.size()),
                                   reinterpret_cast<const unsigned char*>(salt.constData()),
                                   static_cast<int>(salt.size()), kKdfIterations, kKeyBytes,
                                   reinterpret_cast<unsigned char*>(derived.data()))
            != 1)
            return {};
        std::lock_guard<std::mutex> lock(mutex_);
        keys_.emplace(id, derived);
        return derived;
    }

private:
    std::mutex mutex_;
    std::map<QByteArray, QByteArray> keys_;
};

KeyCache& keyCache()
{
    static KeyCache cache;
    return cache;
}

// The salt of the file a connection has open, read through the connection's own file
// handle (a file renamed into its place meanwhile cannot mix its salt with another's).
QByteArray fileSalt(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return {};
    QByteArray salt(kSaltBytes, '\0');
    if (file->pMethods->xRead(file, salt.data(), kSaltBytes, 0) != SQLITE_OK)
        return {};
    return salt;
}

// Keys a fresh connection with the password: with the key derived for the file's salt
// when the file has one, else (a new file) by passphrase, letting the engine derive.
int keyConnection(sqlite3* db, const QString& password)
{
    const QByteArray utf8 = password.toUtf8();
    const QByteArray salt = fileSalt(db);
    if (salt.size() == kSaltBytes) {
        QByteArray key = keyCache().key(salt, utf8);
        if (!key.isEmpty()) {
            QByteArray raw = "x'" + key.toHex() + "'";
            const int rc = sqlite3_key(db, raw.constData(), static_cast<int>(raw.size()));
            OPENSSL_cleanse(raw.data(), static_cast<std::size_t>(raw.size()));
            return rc;
        }
    }
    derivations.fetch_add(1, std::memory_order_relaxed);
    return sqlite3_key(db, utf8.constData(), static_cast<int>(utf8.size()));
}

// A raw handle closed on scope exit unless released.
class Handle {
public:
    Handle() = default;
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    sqlite3* get() const { return db_; }
    sqlite3* release() { sqlite3* d = db_; db_ = nullptr; return d; }
    void reset()
    {
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    // Opens an existing file for reading and writing (never creates one). With a
    // password the connection is keyed; without it the file is read as plain SQLite.
    bool open(const QString& path, const QString* password, bool create, QString& error)
    {
        reset();
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            error = QStringLiteral("数据库文件%1打不开：%2").arg(shown(path), engineMessage(db_));
            reset();
            return false;
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        if (password) {
            if (keyConnection(db_, *password) != SQLITE_OK || !pinCipher(db_, "main")) {
                error = QStringLiteral("数据库文件%1打不开：%2").arg(shown(path), engineMessage(db_));
                reset();
                return false;
            }
        }
        return true;
    }
    // Reads the schema: the first access that needs the right key.
    int probe() const
    {
        return sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* db_ = nullptr;
};

// A database is opened only when a regular file is at its path: a directory or a named
// pipe under a database's name is refused before the engine touches it.
bool existingRegularFile(const QString& path, QString& error)
{
    QString reason;
    switch (platform::regularFileAt(path, reason)) {
    case platform::FileAt::Regular:
        return true;
    case platform::FileAt::Nothing:
        error = QStringLiteral("数据库文件%1不存在").arg(shown(path));
        return false;
    case platform::FileAt::Refused:
        break;
    }
    error = QStringLiteral("数据库文件%1打不开：%2").arg(shown(path), reason);
    return false;
}

bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void removeWithJournal(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

bool configure(sqlite3* db, const QString& path, QString& error)
{
    if (sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = QStringLiteral("数据库文件%1打不开：%2").arg(shown(path), engineMessage(db));
        return false;
    }
    return true;
}

} // namespace

struct GatewayAccess {
    static void adopt(Database& db, sqlite3* handle, const QString& path)
    {
        db.db_ = handle;
        db.path_ = path;
    }
};

// ---------------------------------------------------------------- Database

Database::~Database()
{
    close();
}

Database::Database(Database&& other) noexcept : db_(other.db_), path_(std::move(other.path_))
{
    other.db_ = nullptr;
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        db_ = other.db_;
        path_ = std::move(other.path_);
        other.db_ = nullptr;
    }
    return *this;
}

void Database::close()
{
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Database::exec(const char* sql, QString& error)
{
    if (!db_) {
        error = QStringLiteral("数据库未打开");
        return false;
    }
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = lastError();
        return false;
    }
    return true;
}

QString Database::lastError() const
{
    return QStringLiteral("%1：%2").arg(shown(path_), engineMessage(db_));
}

int Database::changes() const
{
    return db_ ? sqlite3_changes(db_) : 0;
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Database& db, const QString& sql) : db_(db)
{
    if (!db.isOpen()) {
        prepareError_ = QStringLiteral("数据库未打开");
        return;
    }
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db.handle(), text.constData(), text.size(), &stmt_, nullptr) != SQLITE_OK) {
        prepareError_ = db.lastError();
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

void Statement::checkBind(int index, int rc)
{
    if (rc == SQLITE_OK || !bindError_.isEmpty())
        return;
    bindError_ = stmt_ ? QStringLiteral("%1：第%2个参数绑定失败：%3")
                             .arg(shown(db_.path()))
                             .arg(index)
                             .arg(QString::fromUtf8(sqlite3_errstr(rc)))
                       : prepareError_;
}

void Statement::bind(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    checkBind(index, sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
}

void Statement::bind(int index, double value)
{
    checkBind(index, sqlite3_bind_double(stmt_, index, value));
}

void Statement::bind(int index, std::int64_t value)
{
    checkBind(index, sqlite3_bind_int64(stmt_, index, value));
}

void Statement::bindNull(int index)
{
    checkBind(index, sqlite3_bind_null(stmt_, index));
}

Statement::Step Statement::step()
{
    // A value that did not bind would run the statement with NULL in its place.
    if (!stmt_ || !bindError_.isEmpty())
        return Step::Error;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    return Step::Error;
}

void Statement::reset()
{
    if (!stmt_)
        return;  // a statement that failed to prepare has nothing to reset
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    bindError_.clear();
}

int Statement::columnCount() const
{
    return sqlite3_column_count(stmt_);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

bool Statement::isNumber(int column) const
{
    const int type = sqlite3_column_type(stmt_, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

QString Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column)) : QString();
}

double Statement::real(int column) const
{
    return sqlite3_column_double(stmt_, column);
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

QString Statement::error() const
{
    if (!bindError_.isEmpty())
        return bindError_;
    return stmt_ ? db_.lastError() : prepareError_;
}

// ---------------------------------------------------------------- Transaction

Transaction::~Transaction()
{
    if (open_)
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Transaction::begin(QString& error)
{
    open_ = db_.exec("BEGIN IMMEDIATE", error);
    return open_;
}

bool Transaction::commit(QString& error)
{
    if (!db_.exec("COMMIT", error))
        return false;
    open_ = false;
    return true;
}

// ---------------------------------------------------------------- the gateway

bool OpenJetDatabase(Database& db, const QString& path, const QString& password, QString& error)
{
    if (db.isOpen()) {
        error = QStringLiteral("数据库连接已经打开，不能再打开%1").arg(shown(path));
        return false;
    }
    if (password.isEmpty()) {
        error = QStringLiteral("没有数据库密码，打不开数据库文件%1").arg(shown(path));
        return false;
    }
    if (!existingRegularFile(path, error))
        return false;
    const QFileInfo info(path);
    if (info.size() == 0) {
        error = QStringLiteral("数据库文件%1是空文件，不是数据库").arg(shown(path));
        return false;
    }
    if (info.size() < kSmallestDatabase) {
        error = QStringLiteral("数据库文件%1只有%2字节，不到一个数据库页，不是数据库").arg(shown(path)).arg(info.size());
        return false;
    }

    Handle keyed;
    if (!keyed.open(path, &password, false, error))
        return false;
    int rc = keyed.probe();
    if (rc == SQLITE_NOTADB) {
        keyed.reset();
        Handle plain;
        if (!plain.open(path, nullptr, false, error))
            return false;
        if (plain.probe() != SQLITE_OK) {
            error = QStringLiteral("数据库文件%1打不开：密码与本装置的数据库密码不符，或者它不是数据库").arg(shown(path));
            return false;
        }
        plain.reset();
        KeyedCopy copy;
        const KeyedCopy::Result prepared = copy.prepare(path, QString(), password, error);
        if (prepared == KeyedCopy::Result::NotKeyed)
            error = QStringLiteral("数据库文件%1打不开：它不是数据库").arg(shown(path));
        if (prepared != KeyedCopy::Result::Ready || !copy.commit(error))
            return false;
        if (!keyed.open(path, &password, false, error))
            return false;
        rc = keyed.probe();
    }
    if (rc != SQLITE_OK) {
        error = QStringLiteral("数据库文件%1打不开：%2").arg(shown(path), engineMessage(keyed.get()));
        return false;
    }
    if (!configure(keyed.get(), path, error))
        return false;
    GatewayAccess::adopt(db, keyed.release(), path);
    return true;
}

KeyCheck checkKey(const QString& path, const QString& password, QString& error)
{
    if (!existingRegularFile(path, error))
        return KeyCheck::Failed;
    const QFileInfo info(path);
    if (password.isEmpty() || info.size() < kSmallestDatabase)
        return KeyCheck::OtherKey;
    Handle keyed;
    if (!keyed.open(path, &password, false, error))
        return KeyCheck::Failed;
    const int rc = keyed.probe();
    if (rc == SQLITE_OK)
        return KeyCheck::Opens;
    if (rc == SQLITE_NOTADB)
        return KeyCheck::OtherKey;
    error = QStringLiteral("数据库文件%1打不开：%2").arg(shown(path), engineMessage(keyed.get()));
    // What to do, where the engine tells it: the key fits, the file does not serve.
    if ((rc & 0xff) == SQLITE_CORRUPT)
        error += QStringLiteral("（数据库已损坏）：请从备份恢复它，或把它移到别处");
    else if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        error += QStringLiteral("（另一个程序正占用它）：请先关闭占用它的程序");
    return KeyCheck::Failed;
}

bool needsNoPassword(const QString& path)
{
    QString error;
    if (!existingRegularFile(path, error))
        return false;
    if (QFileInfo(path).size() < kSmallestDatabase)
        return true;
    Handle plain;
    return plain.open(path, nullptr, false, error) && plain.probe() == SQLITE_OK;
}

std::uint64_t keyDerivations()
{
    return derivations.load(std::memory_order_relaxed);
}

bool OpenJetDatabase(Database& db, const QString& path, QString& error)
{
    // Without a password the reason is settings.ini's verdict, as told at start-up (missing,
    // unreadable with its reason, or without a password), never a guess at it.
    const platform::Settings settings = platform::readSettings();
    if (settings.databasePassword.isEmpty()) {
        error = QStringLiteral("数据库文件%1打不开：%2").arg(shown(path), settings.problem);
        return false;
    }
    return OpenJetDatabase(db, path, settings.databasePassword, error);
}

bool createKeyedDatabase(Database& db, const QString& path, const QString& password, QString& error)
{
    if (db.isOpen()) {
        error = QStringLiteral("数据库连接已经打开，不能再建立%1").arg(shown(path));
        return false;
    }
    if (password.isEmpty()) {
        error = QStringLiteral("没有数据库密码，不能建立数据库文件%1").arg(shown(path));
        return false;
    }
    if (QFileInfo::exists(path)) {
        error = QStringLiteral("数据库文件%1已经存在").arg(shown(path));
        return false;
    }
    Handle keyed;
    if (!keyed.open(path, &password, true, error))
        return false;
    if (keyed.probe() != SQLITE_OK || !configure(keyed.get(), path, error)) {
        error = QStringLiteral("数据库文件%1建立失败：%2").arg(shown(path), engineMessage(keyed.get()));
        keyed.reset();
        QFile::remove(path);
        return false;
    }
    GatewayAccess::adopt(db, keyed.release(), path);
    return true;
}

// ---------------------------------------------------------------- KeyedCopy

KeyedCopy::~KeyedCopy()
{
    release();
}

void KeyedCopy::release()
{
    if (!temp_.isEmpty())
        removeWithJournal(temp_);
    temp_.clear();
    if (guard_) {
        sqlite3_exec(guard_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(guard_);
    }
    guard_ = nullptr;
}

KeyedCopy::Result KeyedCopy::prepare(const QString& path, const QString& oldPassword, const QString& newPassword,
                                     QString& error)
{
    release();
    path_ = path;
    const QFileInfo info(path);
    QString notRegular;
    if (platform::regularFileAt(path, notRegular) != platform::FileAt::Regular || info.size() < kSmallestDatabase)
        return Result::NotKeyed;
    const QString* sourceKey = oldPassword.isEmpty() ? nullptr : &oldPassword;
    const QString failed = sourceKey ? QStringLiteral("数据库文件%1改密码失败：%2")
                                     : QStringLiteral("数据库文件%1未加密，加密失败：%2");
    if (newPassword.isEmpty()) {
        error = failed.arg(shown(path), QStringLiteral("没有新密码"));
        return Result::Failed;
    }

    Handle guard;
    if (!guard.open(path, sourceKey, false, error))
        return Result::Failed;
    const int rc = guard.probe();
    if (rc == SQLITE_NOTADB)
        return Result::NotKeyed;
    if (rc != SQLITE_OK || sqlite3_exec(guard.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = failed.arg(shown(path), engineMessage(guard.get()));
        return Result::Failed;
    }
    guard_ = guard.release();

    QTemporaryFile reserve(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".keying-XXXXXX"));
    reserve.setAutoRemove(false);
    if (!reserve.open()) {
        error = failed.arg(shown(path), reserve.errorString());
        release();
        return Result::Failed;
    }
    temp_ = reserve.fileName();
    reserve.close();

    auto fail = [&](const QString& why) {
        error = failed.arg(shown(path), why);
        release();
        return Result::Failed;
    };
    {
        Handle exporter;
        QString openError;
        if (!exporter.open(path, sourceKey, false, openError))
            return fail(openError);
        sqlite3_stmt* attach = nullptr;
        if (sqlite3_prepare_v2(exporter.get(), "ATTACH DATABASE ?1 AS keyed KEY ?2", -1, &attach, nullptr) != SQLITE_OK)
            return fail(engineMessage(exporter.get()));
        const QByteArray tempName = QFile::encodeName(temp_);
        const QByteArray key = newPassword.toUtf8();
        const bool bound =
            sqlite3_bind_text(attach, 1, tempName.constData(), static_cast<int>(tempName.size()), SQLITE_TRANSIENT)
                == SQLITE_OK
            && sqlite3_bind_text(attach, 2, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT)
                   == SQLITE_OK;
        // The new file's key is derived by the engine from its (new, random) salt.
        derivations.fetch_add(1, std::memory_order_relaxed);
        const int attached = bound ? sqlite3_step(attach) : SQLITE_MISUSE;
        sqlite3_finalize(attach);
        if (attached != SQLITE_DONE)
            return fail(engineMessage(exporter.get()));
        if (!pinCipher(exporter.get(), "keyed")
            || sqlite3_exec(exporter.get(), "PRAGMA keyed.journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_exec(exporter.get(), "PRAGMA keyed.synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_exec(exporter.get(), "SELECT sqlcipher_export('keyed')", nullptr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_exec(exporter.get(), "DETACH DATABASE keyed", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(engineMessage(exporter.get()));
    }
    {
        Handle check;
        QString openError;
        if (!check.open(temp_, &newPassword, false, openError))
            return fail(openError);
        if (check.probe() != SQLITE_OK)
            return fail(engineMessage(check.get()));
    }
    QFile::setPermissions(temp_, info.permissions());  // the copy takes the file's place, and its mode
    if (!syncFile(temp_))
        return fail(QStringLiteral("临时文件写不进磁盘"));
    return Result::Ready;
}

bool KeyedCopy::commit(QString& error)
{
    if (!guard_ || temp_.isEmpty()) {
        error = QStringLiteral("数据库文件%1没有准备好的副本").arg(shown(path_));
        return false;
    }
    if (::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(path_).constData()) != 0) {
        error = QStringLiteral("数据库文件%1改密码失败：临时文件不能改名").arg(shown(path_));
        release();
        return false;
    }
    temp_.clear();
    platform::syncFolderOf(path_);
    release();
    return true;
}

} // namespace params

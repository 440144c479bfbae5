#include "params/database.h"

#include "platform/installation.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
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
            const QByteArray key = password->toUtf8();
            if (sqlite3_key(db_, key.constData(), key.size()) != SQLITE_OK) {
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

void Statement::bind(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt_, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

void Statement::bind(int index, double value)
{
    sqlite3_bind_double(stmt_, index, value);
}

void Statement::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(stmt_, index, value);
}

void Statement::bindNull(int index)
{
    sqlite3_bind_null(stmt_, index);
}

Statement::Step Statement::step()
{
    if (!stmt_)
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
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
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
        error = QStringLiteral("settings.ini 中没有数据库密码，打不开数据库文件%1").arg(shown(path));
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        error = QStringLiteral("数据库文件%1不存在").arg(shown(path));
        return false;
    }
    if (info.size() == 0) {
        error = QStringLiteral("数据库文件%1是空文件，不是数据库").arg(shown(path));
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

bool OpenJetDatabase(Database& db, const QString& path, QString& error)
{
    return OpenJetDatabase(db, path, platform::readSettings().databasePassword, error);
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
    if (!info.isFile() || info.size() == 0)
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
        sqlite3_bind_text(attach, 1, tempName.constData(), static_cast<int>(tempName.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(attach, 2, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        const int attached = sqlite3_step(attach);
        sqlite3_finalize(attach);
        if (attached != SQLITE_DONE)
            return fail(engineMessage(exporter.get()));
        if (sqlite3_exec(exporter.get(), "PRAGMA keyed.journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK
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
    syncFile(QFileInfo(path_).absolutePath());
    release();
    return true;
}

} // namespace params

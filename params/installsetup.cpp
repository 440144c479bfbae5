#include "params/installsetup.h"

#include "params/accesscode.h"
#include "params/database.h"
#include "params/defaultparams.h"
#include "params/paramdb.h"
#include "platform/folderlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace params {

namespace {

const char* const kFolders[] = {"ini", "Data", "DataBak", "Temporary", "run"};

const QString kPasswordKey = QStringLiteral("Database/Password");
const QString kServiceKey = QStringLiteral("Access/ServiceCode");
const QString kExpertKey = QStringLiteral("Access/ExpertCode");
const QString kChipKey = QStringLiteral("Link/Chip");

bool acceptablePassword(const QString& password)
{
    if (password.isEmpty())
        return false;
    for (QChar c : password)
        if (c.isSpace() || !c.isPrint())
            return false;
    return true;
}

bool faulted(const SetupRequest& request, RekeyStep step, const QString& file, QString& error)
{
    if (!request.rekeyFault || request.rekeyFault(step, file))
        return false;
    error = QStringLiteral("数据库密码没有改：%1写不上").arg(QDir::toNativeSeparators(file));
    return true;
}

// Copies of every database of the installation with the new password, made and checked,
// ready to take the files' places; nothing when one of them cannot be made.
bool prepareRekey(const SetupRequest& request, const QString& oldPassword, const QString& newPassword,
                  std::vector<std::unique_ptr<KeyedCopy>>& copies, QString& error)
{
    for (const QString& file : installationDatabases(request.folder)) {
        auto copy = std::make_unique<KeyedCopy>();
        QString why;
        if (faulted(request, RekeyStep::Copy, file, error)) {
            copies.clear();
            return false;
        }
        if (copy->prepare(file, oldPassword, newPassword, why) != KeyedCopy::Result::Ready) {
            copies.clear();
            error = QStringLiteral("数据库密码没有改：%1")
                        .arg(why.isEmpty() ? QStringLiteral("%1不是用本装置的数据库密码加密的数据库")
                                                 .arg(QDir::toNativeSeparators(file))
                                           : why);
            return false;
        }
        copies.push_back(std::move(copy));
    }
    return true;
}

// The databases swapped for their re-keyed copies, each old file kept aside under a second
// name until the change is done: undo() puts every one back, done() drops the old ones.
class RekeySwap {
public:
    ~RekeySwap() { undo(); }

    bool swap(const SetupRequest& request, KeyedCopy& copy, QString& error)
    {
        const QString file = copy.path();
        const QString kept = QFileInfo(file).dir().filePath(
            QStringLiteral(".%1.kavrel-setup-%2.old").arg(QFileInfo(file).fileName()).arg(::getpid()));
        ::unlink(QFile::encodeName(kept).constData());
        if (faulted(request, RekeyStep::KeepOld, file, error))
            return false;
        if (::link(QFile::encodeName(file).constData(), QFile::encodeName(kept).constData()) != 0) {
            error = QStringLiteral("数据库密码没有改：%1不能另存：%2").arg(QDir::toNativeSeparators(file), qt_error_string(errno));
            return false;
        }
        swapped_.push_back({file, kept});
        swapped_.back().moved = !faulted(request, RekeyStep::Swap, file, error) && copy.commit(error);
        return swapped_.back().moved;
    }

    void undo()
    {
        for (auto it = swapped_.rbegin(); it != swapped_.rend(); ++it) {
            if (it->moved)
                ::rename(QFile::encodeName(it->kept).constData(), QFile::encodeName(it->file).constData());
            else
                ::unlink(QFile::encodeName(it->kept).constData());
        }
        swapped_.clear();
    }

    void done()
    {
        for (const Swapped& s : swapped_)
            ::unlink(QFile::encodeName(s.kept).constData());
        swapped_.clear();
    }

private:
    struct Swapped {
        QString file;
        QString kept;
        bool moved = false;
    };
    std::vector<Swapped> swapped_;
};

bool writeParamDb(const QString& path, const QString& password, int unitIndex, QString& error)
{
    const QString temp = path + QStringLiteral(".new");
    QFile::remove(temp);
    {
        Database db;
        const UnitModel& unit = kBenchUnits[unitIndex];
        if (!createKeyedDatabase(db, temp, password, error) || !createParamDbSchema(db, error)
            || !insertParamDbRows(db, defaultRecord(unit, kBenchDataLength), defaultFixedTimes(), error)) {
            db.close();
            QFile::remove(temp);
            return false;
        }
    }
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        error = QStringLiteral("%1写不上").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

struct SettingsValues {
    QString password;
    QString serviceHash;
    QString expertHash;
    QString chip;
};

// Writes the new settings.ini into `temp`, a file of mode 0600 beside it.
bool prepareSettings(const QString& path, const QString& temp, const QSettings* keep, const SettingsValues& v,
                     QString& error)
{
    QFile::remove(temp);
    const mode_t previousMask = ::umask(077);
    {
        QSettings ini(temp, QSettings::IniFormat);
        if (keep)
            for (const QString& key : keep->allKeys())
                ini.setValue(key, keep->value(key));
        ini.setValue(kPasswordKey, v.password);
        ini.setValue(kServiceKey, v.serviceHash);
        ini.setValue(kExpertKey, v.expertHash);
        ini.setValue(kChipKey, v.chip);
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            ::umask(previousMask);
            QFile::remove(temp);
            error = QStringLiteral("%1写不上").arg(QDir::toNativeSeparators(path));
            return false;
        }
    }
    ::umask(previousMask);
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool replaceFile(const QString& temp, const QString& path, QString& error)
{
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
        error = QStringLiteral("%1写不上").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

} // namespace

QStringList installationDatabases(const QString& folder)
{
    const QDir root(folder);
    QStringList names;
    for (int n = 1; n <= 2; ++n)
        names << QStringLiteral("ini/GJ%1.ini").arg(n) << QStringLiteral("ini/SendGJ%1.ini").arg(n);
    names << QStringLiteral("GJData.Bak") << QStringLiteral("BXLData.Bak") << QStringLiteral("Data/GJData.dat");
    for (int n = 1; n <= 2; ++n)
        names << QStringLiteral("Data/BXLData%1.dat").arg(n);
    QStringList files;
    for (const QString& name : names)
        if (QFileInfo(root.filePath(name)).isFile())
            files << root.filePath(name);
    return files;
}

QString defaultDatabasePassword()
{
    return QStringLiteral("lighthousekey907864");
}

QString defaultServiceCode()
{
    return QStringLiteral("QZWMB");
}

QString defaultExpertCode()
{
    return QStringLiteral("qzwmb");
}

bool makeInstallation(const SetupRequest& request, SetupResult& result, QString& error)
{
    const int iterations = request.codeIterations > 0 ? request.codeIterations : kAccessCodeIterations;
    if (request.databasePassword && !acceptablePassword(*request.databasePassword)) {
        error = QStringLiteral("数据库密码不能为空，也不能含空白或控制字符");
        return false;
    }
    std::optional<QString> serviceHash;
    if (request.serviceCode && !(serviceHash = hashAccessCode(AccessCode::Service, *request.serviceCode, iterations))) {
        error = QStringLiteral("服务密码必须是五个字母");
        return false;
    }
    std::optional<QString> expertHash;
    if (request.expertCode && !(expertHash = hashAccessCode(AccessCode::Expert, *request.expertCode, iterations))) {
        error = QStringLiteral("专家密码必须是一到六个字符");
        return false;
    }

    const QDir root(request.folder);
    for (const char* sub : kFolders) {
        if (!root.mkpath(QLatin1String(sub))) {
            error = QStringLiteral("文件夹%1建不成").arg(QDir::toNativeSeparators(root.filePath(QLatin1String(sub))));
            return false;
        }
    }
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString settingsFile = root.filePath(QStringLiteral("settings.ini"));
    const bool haveSettings = QFileInfo::exists(settingsFile);
    std::optional<QSettings> existing;
    if (haveSettings)
        existing.emplace(settingsFile, QSettings::IniFormat);
    const QString currentPassword = existing ? existing->value(kPasswordKey).toString() : QString();
    const QString password = request.databasePassword.value_or(
        currentPassword.isEmpty() ? defaultDatabasePassword() : currentPassword);

    // A new password: copies of every database keyed with it are made first; they take
    // the files' places together with the new settings.ini, or not at all.
    std::vector<std::unique_ptr<KeyedCopy>> copies;
    std::unique_ptr<platform::FolderLock> lock;
    const bool rekey = !currentPassword.isEmpty() && password != currentPassword;
    if (rekey) {
        QString why;
        if (!(lock = platform::FolderLock::take(request.folder, platform::FolderLock::Kind::Exclusive, why))) {
            error = QStringLiteral("数据库密码没有改：%1").arg(why);
            return false;
        }
        if (!prepareRekey(request, currentPassword, password, copies, error))
            return false;
    }

    const bool settingsChange = request.databasePassword || request.serviceCode || request.expertCode;
    const QString settingsTemp = settingsFile + QStringLiteral(".new");
    const bool writeNewSettings = !haveSettings || request.overwrite || settingsChange;
    if (writeNewSettings) {
        const bool keepOld = existing && !request.overwrite;
        auto keptOr = [&](const QString& key, const QString& fallback) {
            const QString old = keepOld ? existing->value(key).toString() : QString();
            return old.isEmpty() ? fallback : old;
        };
        SettingsValues values;
        values.password = password;
        values.serviceHash = serviceHash.value_or(keptOr(kServiceKey, QString()));
        if (values.serviceHash.isEmpty())
            values.serviceHash = *hashAccessCode(AccessCode::Service, defaultServiceCode(), iterations);
        values.expertHash = expertHash.value_or(keptOr(kExpertKey, QString()));
        if (values.expertHash.isEmpty())
            values.expertHash = *hashAccessCode(AccessCode::Expert, defaultExpertCode(), iterations);
        values.chip = keptOr(kChipKey, QStringLiteral("bench"));
        if (!prepareSettings(settingsFile, settingsTemp, keepOld ? &*existing : nullptr, values, error))
            return false;
    }
    RekeySwap swap;
    QStringList rekeyed;
    for (const auto& copy : copies) {
        if (!swap.swap(request, *copy, error)) {
            QFile::remove(settingsTemp);
            return false;  // every database goes back
        }
        rekeyed << copy->path();
    }
    if (writeNewSettings) {
        if ((rekey && faulted(request, RekeyStep::Settings, settingsFile, error))
            || !replaceFile(settingsTemp, settingsFile, error)) {
            QFile::remove(settingsTemp);
            return false;  // every database goes back
        }
        result.made << settingsFile;
    } else {
        result.kept << settingsFile;
    }
    swap.done();
    result.rekeyed = rekeyed;

    for (int unit = 0; unit < 2; ++unit) {
        const QString path = root.filePath(QStringLiteral("ini/GJ%1.ini").arg(unit + 1));
        if (QFileInfo::exists(path) && !request.overwrite) {
            if (!rekeyed.contains(path))
                result.kept << path;
            continue;
        }
        if (!writeParamDb(path, password, unit, error))
            return false;
        result.made << path;
    }
    return true;
}

} // namespace params

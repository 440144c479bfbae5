#include "params/installsetup.h"

#include "params/accesscode.h"
#include "params/database.h"
#include "params/defaultparams.h"
#include "params/paramdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <memory>
#include <vector>

#include <sys/stat.h>

namespace params {

namespace {

const char* const kFolders[] = {"ini", "Data", "DataBak", "Temporary", "run"};
// Folders whose files may be databases of the installation.
const char* const kDatabaseFolders[] = {"", "ini", "Data", "DataBak"};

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

QStringList databaseCandidates(const QString& folder)
{
    QStringList files;
    for (const char* sub : kDatabaseFolders) {
        const QDir dir(QDir(folder).filePath(QLatin1String(sub)));
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
            if (info.fileName() != QLatin1String("settings.ini"))
                files << info.absoluteFilePath();
    }
    return files;
}

// Copies of every keyed database of the installation with the new password, ready to
// take the files' places; nothing when one of them cannot be made.
bool prepareRekey(const QString& folder, const QString& oldPassword, const QString& newPassword,
                  std::vector<std::unique_ptr<KeyedCopy>>& copies, QString& error)
{
    for (const QString& file : databaseCandidates(folder)) {
        auto copy = std::make_unique<KeyedCopy>();
        QString why;
        const KeyedCopy::Result prepared = copy->prepare(file, oldPassword, newPassword, why);
        if (prepared == KeyedCopy::Result::Ready) {
            copies.push_back(std::move(copy));
        } else if (prepared == KeyedCopy::Result::Failed) {
            copies.clear();
            error = QStringLiteral("数据库密码没有改：%1").arg(why);
            return false;
        }
    }
    return true;
}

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
    if (!currentPassword.isEmpty() && password != currentPassword
        && !prepareRekey(request.folder, currentPassword, password, copies, error))
        return false;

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
    QStringList rekeyed;
    for (const auto& copy : copies) {
        if (!copy->commit(error)) {
            QFile::remove(settingsTemp);
            if (!rekeyed.isEmpty())
                error += QStringLiteral("；已改用新密码的数据库：") + rekeyed.join(QStringLiteral("，"));
            return false;
        }
        rekeyed << copy->path();
    }
    result.rekeyed = rekeyed;
    if (writeNewSettings) {
        if (!replaceFile(settingsTemp, settingsFile, error))
            return false;
        result.made << settingsFile;
    } else {
        result.kept << settingsFile;
    }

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

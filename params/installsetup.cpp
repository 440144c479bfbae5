#include "params/installsetup.h"

#include "params/accesscode.h"
#include "params/database.h"
#include "params/defaultparams.h"
#include "params/paramdb.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <map>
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

enum class FileOutcome { Made, Kept, Failed };

// A parameter database with the default rows, private, built beside `path` and moved in:
// over the old file with `overwrite`, else only when no file is there.
FileOutcome writeParamDb(const QString& path, const QString& password, int unitIndex, bool overwrite, QString& error)
{
    platform::PreparedFile file(path);
    QFile::remove(file.temporaryPath());  // our own name: only a leftover of this process id
    {
        Database db;
        const UnitModel& unit = kBenchUnits[unitIndex];
        if (!createKeyedDatabase(db, file.temporaryPath(), password, error) || !createParamDbSchema(db, error)
            || !insertParamDbRows(db, defaultRecord(unit, kBenchDataLength), defaultFixedTimes(), error))
            return FileOutcome::Failed;
    }
    switch (file.publishWritten(platform::kPrivateFileMode, overwrite)) {
    case platform::CreateOutcome::Created: return FileOutcome::Made;
    case platform::CreateOutcome::AlreadyExists: return FileOutcome::Kept;
    case platform::CreateOutcome::Failed: break;
    }
    error = QStringLiteral("%1写不上").arg(file.error());
    return FileOutcome::Failed;
}

struct SettingsValues {
    QString password;
    QString serviceHash;
    QString expertHash;
    QString chip;
};

// Writes the new settings.ini (the `wanted` keys of the old one and the values `v`) into
// `temp`, a file of mode 0600 beside it, and reads it back: a write cut short by a full disk must not pass for a good file.
bool prepareSettings(const QString& path, const QString& temp, std::map<QString, QVariant> wanted,
                     const SettingsValues& v, QString& error)
{
    QFile::remove(temp);
    const mode_t previousMask = ::umask(077);
    wanted[kPasswordKey] = v.password;
    wanted[kServiceKey] = v.serviceHash;
    wanted[kExpertKey] = v.expertHash;
    wanted[kChipKey] = v.chip;
    bool written = false;
    {
        QSettings ini(temp, QSettings::IniFormat);
        for (const auto& [key, value] : wanted)
            ini.setValue(key, value);
        ini.sync();
        written = ini.status() == QSettings::NoError;
    }
    ::umask(previousMask);
    if (written) {
        const QSettings back(temp, QSettings::IniFormat);
        written = back.status() == QSettings::NoError && back.allKeys().size() == static_cast<qsizetype>(wanted.size());
        for (const auto& [key, value] : wanted)
            written = written && back.value(key).toString() == value.toString();
    }
    if (!written) {
        QFile::remove(temp);
        error = QStringLiteral("%1写不上").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

// Moves the prepared settings.ini (at its temporary) into place, synced and 0600 (also
// when the old one was wider).
bool commitSettings(const QString& path, QString& error)
{
    platform::PreparedFile file(path);
    if (file.publishWritten(platform::kPrivateFileMode, true) == platform::CreateOutcome::Created)
        return true;
    error = QStringLiteral("%1写不上").arg(file.error());
    return false;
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
    const QString settingsTemp = platform::temporaryPathFor(settingsFile);
    const bool writeNewSettings = !haveSettings || request.overwrite || settingsChange;
    if (writeNewSettings) {
        // Rewritten afresh with --force, the file still keeps the installation's secrets
        // and its link choice: only their own options change those.
        auto keptOr = [&](const QString& key, const QString& fallback) {
            const QString old = existing ? existing->value(key).toString() : QString();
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
        std::map<QString, QVariant> kept;
        if (existing)
            for (const QString& key : existing->allKeys())
                if (!request.overwrite || key.startsWith(QLatin1String("Link/")))
                    kept[key] = existing->value(key);
        if (!prepareSettings(settingsFile, settingsTemp, kept, values, error))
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
        if (!commitSettings(settingsFile, error))
            return false;
        result.made << settingsFile;
    } else {
        result.kept << settingsFile;
        bool changed = false;
        if (!platform::restrictToOwner(settingsFile, &changed, &error))
            return false;
        if (changed)
            result.madePrivate << settingsFile;
    }

    for (int unit = 0; unit < 2; ++unit) {
        const QString path = root.filePath(QStringLiteral("ini/GJ%1.ini").arg(unit + 1));
        if (QFileInfo::exists(path) && !request.overwrite) {
            if (!rekeyed.contains(path))
                result.kept << path;
            continue;
        }
        switch (writeParamDb(path, password, unit, request.overwrite, error)) {
        case FileOutcome::Made: result.made << path; break;
        case FileOutcome::Kept: result.kept << path; break;
        case FileOutcome::Failed: return false;
        }
    }
    return true;
}

} // namespace params

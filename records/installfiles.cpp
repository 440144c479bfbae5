#include "records/installfiles.h"

#include "params/database.h"
#include "records/recorddb.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <filesystem>

namespace records {

namespace {

bool makeTemplate(const QString& path, const QString& password, QString& error)
{
    QTemporaryFile temp(path + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        error = QStringLiteral("无法在%1建立临时文件").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
        return false;
    }
    const QString tempPath = temp.fileName();
    temp.close();
    QFile::remove(tempPath);
    {
        params::Database db;
        if (!params::createKeyedDatabase(db, tempPath, password, error) || !createRecordSchema(db, error)) {
            QFile::remove(tempPath);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tempPath.toStdString(), path.toStdString(), ec);
    if (ec) {
        QFile::remove(tempPath);
        error = QStringLiteral("无法写入%1：%2").arg(QDir::toNativeSeparators(path), QString::fromStdString(ec.message()));
        return false;
    }
    return true;
}

} // namespace

bool makeRecordInstallation(const QString& folder, const QString& password, const std::array<int, 2>& unitNumbers,
                            bool overwrite, RecordInstallResult& result, QString& error)
{
    const QDir root(folder);
    for (const char* name : {"GJData.Bak", "BXLData.Bak"}) {
        const QString path = root.filePath(QLatin1String(name));
        if (QFileInfo::exists(path) && !overwrite) {
            result.kept << path;
            continue;
        }
        if (!makeTemplate(path, password, error))
            return false;
        result.made << path;
    }

    for (int n : unitNumbers) {
        if (n < 0 || n > 255) {
            error = QStringLiteral("台号%1不在0到255之间").arg(n);
            return false;
        }
    }
    const QString tai = root.filePath(QStringLiteral("ini/Tai.ini"));
    if (QFileInfo::exists(tai) && !overwrite) {
        result.kept << tai;
        return true;
    }
    if (!root.mkpath(QStringLiteral("ini"))) {
        error = QStringLiteral("无法创建文件夹%1").arg(QDir::toNativeSeparators(root.filePath(QStringLiteral("ini"))));
        return false;
    }
    QSaveFile file(tai);
    const QByteArray text = QByteArray::number(unitNumbers[0]) + "\r\n" + QByteArray::number(unitNumbers[1]) + "\r\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        error = QStringLiteral("无法写入%1：%2").arg(QDir::toNativeSeparators(tai), file.errorString());
        return false;
    }
    result.made << tai;
    return true;
}

} // namespace records

/*
 * Sets up the record part of an installation folder and checks its unit numbers.
 * makeRecordInstallation makes the two database templates first and the unit-number file last,
 * noting each path in the result as made or kept. Every new file is prepared under a temporary
 * name and then published, so a failure while building leaves an existing file alone. A failure
 * ends the work at once, and files already published stay.
 */
#include "records/installfiles.h"

#include "params/database.h"
#include "platform/regularfile.h"
#include "platform/safefile.h"
#include "records/recorddb.h"
#include "records/runbackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace records {

namespace {

enum class TemplateOutcome { Made, Kept, Failed };

// A new empty record database, keyed and private, built beside `path` and moved into
// place: over the old file with `overwrite`, else only when no file is there.
TemplateOutcome makeTemplate(const QString& path, const QString& password, bool overwrite, QString& error)
{
    platform::PreparedFile file(path);
    QFile::remove(file.temporaryPath());  // our own name: only a leftover of this process id
    {
        // The block ends the life of db before the file is published, so the database object no
        // longer exists when its file is moved.
        params::Database db;
        if (!params::createKeyedDatabase(db, file.temporaryPath(), password, error) || !createRecordSchema(db, error))
            return TemplateOutcome::Failed;
    }
    switch (file.publishWritten(platform::kPrivateFileMode, overwrite)) {
    case platform::CreateOutcome::Created: return TemplateOutcome::Made;
    // Without overwrite, a file that appeared after the caller's own existence check is kept and
    // is no error.
    case platform::CreateOutcome::AlreadyExists: return TemplateOutcome::Kept;
    case platform::CreateOutcome::Failed: break;
    }
    error = QStringLiteral("无法写入%1").arg(file.error());
    return TemplateOutcome::Failed;
}

} // namespace

bool makeRecordInstallation(const QString& folder, const QString& password, const std::array<int, 2>& unitNumbers,
                            bool overwrite, RecordInstallResult& result, QString& error)
{
    const QDir root(folder);
    for (const char* name : {"GJData.Bak", "BXLData.Bak"}) {
        const QString path = root.filePath(QLatin1String(name));
        // Spares building a database that would not be published; publishWritten still makes the
        // final decision.
        if (QFileInfo::exists(path) && !overwrite) {
            result.kept << path;
            continue;
        }
        switch (makeTemplate(path, password, overwrite, error)) {
        case TemplateOutcome::Made: result.made << path; break;
        case TemplateOutcome::Kept: result.kept << path; break;
        case TemplateOutcome::Failed: return false;
        }
    }

    // Both numbers are checked before the kept-file test, so a number outside 0..255 fails the
    // call even when Tai.ini would be kept.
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
    // Units 3 and 4 give "3", CR LF, "4", CR LF; the line order is the unit order.
    const QByteArray text = QByteArray::number(unitNumbers[0]) + "\r\n" + QByteArray::number(unitNumbers[1]) + "\r\n";
    // Written with its mode also over an older file of another one.
    platform::PreparedFile file(tai);
    if (!file.write(text, platform::kSharedFileMode)) {
        error = QStringLiteral("无法写入%1").arg(file.error());
        return false;
    }
    switch (file.publishWritten(platform::kSharedFileMode, overwrite)) {
    case platform::CreateOutcome::Created: result.made << tai; return true;
    case platform::CreateOutcome::AlreadyExists: result.kept << tai; return true;
    case platform::CreateOutcome::Failed: break;
    }
    error = QStringLiteral("无法写入%1").arg(file.error());
    return false;
}

bool holdsOtherUnitNumbers(const QString& folder, const std::array<int, 2>& unitNumbers)
{
    const QString tai = QDir(folder).filePath(QStringLiteral("ini/Tai.ini"));
    QString reason;
    // Only a path with nothing at it answers false here; whatever else is found goes on to the
    // comparison.
    if (platform::regularFileAt(tai, reason) == platform::FileAt::Nothing)
        return false;
    // Unit 0 is the first entry of the array, and the first difference settles the answer.
    for (int unit = 0; unit < 2; ++unit)
        if (readUnitNumberFrom(tai, unit, &reason) != unitNumbers[static_cast<std::size_t>(unit)])
            return true;
    return false;
}

} // namespace records

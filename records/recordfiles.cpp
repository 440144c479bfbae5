/*
 * Makes the record database from a template and clears up after killed saves. The template is read
 * whole and written to a temporary, and commitNew then puts that in place only where no file is.
 * The first step that fails sets the error text and ends the work.
 */
#include "records/recordfiles.h"

#include "platform/installation.h"
#include "platform/regularfile.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFileInfo>

namespace records {

bool prepareTemplateCopy(platform::PreparedFile& copy, const QString& templatePath, QString& error)
{
    const platform::RegularRead source = platform::readRegularFile(templatePath);
    // A missing template gets its own message; other read failures carry the reason from the read.
    if (source.at == platform::FileAt::Nothing) {
        error = QStringLiteral("找不到数据库模板%1").arg(QDir::toNativeSeparators(templatePath));
        return false;
    }
    if (!source.read()) {
        error = QStringLiteral("无法读取数据库模板%1：%2").arg(QDir::toNativeSeparators(templatePath), source.reason);
        return false;
    }
    if (!copy.write(source.bytes, platform::kPrivateFileMode)) {
        error = QStringLiteral("无法复制数据库模板：%1").arg(copy.error());
        return false;
    }
    return true;
}

bool ensureRecordDatabase(const QString& target, const QString& templatePath, QString& error)
{
    // Only a shortcut: a database that appears after this test is still kept, because commitNew
    // decides again.
    if (QFileInfo::exists(target))
        return true;
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("无法创建文件夹%1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    platform::PreparedFile copy(target);
    if (!prepareTemplateCopy(copy, templatePath, error))
        return false;
    switch (copy.commitNew()) {
    case platform::CreateOutcome::Created:
    case platform::CreateOutcome::AlreadyExists:  // made by the other program meanwhile: use that one
        return true;
    case platform::CreateOutcome::Failed:
        break;
    }
    // Reached only from Failed, the one outcome that leaves the switch by break.
    error = QStringLiteral("无法建立数据库%1").arg(copy.error());
    return false;
}

void removeSaveLeftovers()
{
    for (const char* folder : {"Data", "DataBak"})
        platform::removeDeadTemporaries(platform::programPath(QLatin1String(folder)));
}

} // namespace records

#include "platform/installation.h"

#include "platform/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace platform {

QString programFolder()
{
    const QByteArray home = qgetenv("KAVREL_HOME");
    if (!home.isEmpty())
        return QDir(QString::fromLocal8Bit(home)).absolutePath();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString programPath(const QString& relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return QDir(programFolder()).filePath(rel);
}

QString settingsPath()
{
    return programPath(QStringLiteral("settings.ini"));
}

Settings readSettings()
{
    Settings s;
    const QString kDefaultSocket = QStringLiteral("run/bench.sock");
    // Only a regular file of a sane size goes to QSettings, which would wait for good on a
    // named pipe and read a device without end.
    QString reason;
    if (regularFileAt(settingsPath(), reason, kWholeFileLimit) == FileAt::Refused) {
        s.benchSocket = programPath(kDefaultSocket);
        s.problem = QStringLiteral("设置文件%1无法读取：%2，数据库无法打开。")
                        .arg(QDir::toNativeSeparators(settingsPath()), reason);
        return s;
    }
    QSettings ini(settingsPath(), QSettings::IniFormat);
    s.databasePassword = ini.value(QStringLiteral("Database/Password")).toString();
    s.serviceCodeHash = ini.value(QStringLiteral("Access/ServiceCode")).toString();
    s.expertCodeHash = ini.value(QStringLiteral("Access/ExpertCode")).toString();
    const QString chip = ini.value(QStringLiteral("Link/Chip"), QStringLiteral("bench")).toString().trimmed().toLower();
    if (chip == QLatin1String("socket"))
        s.chip = ChipKind::Socket;
    else if (chip == QLatin1String("ch341"))
        s.chip = ChipKind::Ch341;
    else if (chip == QLatin1String("bench"))
        s.chip = ChipKind::Bench;
    else
        s.chipProblem = QStringLiteral("settings.ini: [Link] Chip=%1 is not bench, socket or ch341").arg(chip);
    QString socket = ini.value(QStringLiteral("Link/BenchSocket"), kDefaultSocket).toString();
    if (QDir::isRelativePath(socket))
        socket = programPath(socket);
    s.benchSocket = socket;

    const QString shown = QDir::toNativeSeparators(settingsPath());
    const QFileInfo file(settingsPath());
    if (!file.exists())
        s.problem = QStringLiteral("设置文件%1不存在，数据库无法打开。安装所在的文件夹由环境变量KAVREL_HOME指定"
                                   "（没有设置时是程序所在的文件夹）：已有安装时请把KAVREL_HOME设为它的文件夹，"
                                   "否则请先用kavrel-setup建立安装。")
                        .arg(shown);
    else if (!file.isFile() || !file.isReadable() || ini.status() != QSettings::NoError)
        s.problem = QStringLiteral("设置文件%1无法读取，数据库无法打开。").arg(shown);
    else if (s.databasePassword.isEmpty())
        s.problem = QStringLiteral("设置文件%1没有数据库密码，数据库无法打开。请用kavrel-setup --database-password设置。").arg(shown);
    return s;
}

} // namespace platform

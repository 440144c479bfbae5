#include "platform/installation.h"

#include "platform/regularfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSettings>

#include <optional>

#include <sys/stat.h>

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

namespace {

// Which file a path named at one moment: a file swapped in by an editor's save is another
// file even where its size and time are the same.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at `path`; nothing when there is none.
std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, static_cast<qint64>(st.st_size),
                        static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// QSettings keeps what it parsed of a file for the life of the process and, while the
// file's size and time stay the same, gives it again unparsed, without the error that the
// parse found. That error is kept here with the file it was found in, so that a file
// refused once is refused at every read (Kavrel reads settings.ini several times), and
// only that file.
struct ParseError {
    FileIdentity file;
    QString reason;
};

// The reason a parse of the file `parsed` at `path` that gave `status` is refused; empty
// when it is not. Without `parsed` (the file changed during the parse) nothing is kept.
QString rememberedParseError(const QString& path, const std::optional<FileIdentity>& parsed, QSettings::Status status)
{
    static QMutex guard;
    static QHash<QString, ParseError> errors;
    const QString key = QFileInfo(path).absoluteFilePath();
    QString reason;
    if (status == QSettings::FormatError)
        reason = QStringLiteral("不是INI格式");
    else if (status == QSettings::AccessError)
        reason = QStringLiteral("读取时出错");
    if (!parsed)
        return reason;
    const QMutexLocker lock(&guard);
    if (!reason.isEmpty()) {
        errors.insert(key, {*parsed, reason});
        return reason;
    }
    const auto known = errors.constFind(key);
    if (known == errors.cend())
        return {};
    if (known->file == *parsed)
        return known->reason;
    errors.erase(known);
    return {};
}

} // namespace

SettingsFile readSettingsFile(const QString& path)
{
    SettingsFile out;
    out.path = path;
    // A file replaced while QSettings parses it (an editor saving) is read again: what was
    // parsed must be the file whose identity the verdict is kept under.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        const RegularRead judged = readRegularFile(path, kWholeFileLimit);
        if (judged.at == FileAt::Nothing)
            return out;
        if (judged.at == FileAt::Refused) {
            out.at = SettingsAt::Refused;
            out.reason = withKind(path, judged.reason);
            return out;
        }
        const std::optional<FileIdentity> before = identityOf(path);
        if (!before && attempt < kAttempts)
            continue;  // gone or replaced by what is no file since it was judged: judged again
        if (!before) {
            out.at = SettingsAt::Refused;
            out.reason = QStringLiteral("读取时出错");
            return out;
        }
        const QSettings ini(path, QSettings::IniFormat);
        const QSettings::Status status = ini.status();
        const bool same = identityOf(path) == before;
        if (!same && attempt < kAttempts)
            continue;
        // A file that keeps changing is taken as parsed, its error kept for no file.
        out.reason = rememberedParseError(path, same ? before : std::nullopt, status);
        if (!out.reason.isEmpty()) {
            out.at = SettingsAt::Refused;
            return out;
        }
        for (const QString& key : ini.allKeys())
            out.values.insert(key, ini.value(key));
        out.at = SettingsAt::Read;
        return out;
    }
}

QString newInstallationWayOut()
{
    return QStringLiteral("请先在程序所在的文件夹以外建立安装（例如~/kavrel）：\nkavrel-setup --home <文件夹>\n"
                          "再以KAVREL_HOME=<文件夹>启动");
}

Settings settingsFrom(const SettingsFile& file)
{
    Settings s;
    const QVariantMap& ini = file.values;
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
    QString socket = ini.value(QStringLiteral("Link/BenchSocket"), QStringLiteral("run/bench.sock")).toString();
    if (QDir::isRelativePath(socket))
        socket = programPath(socket);
    s.benchSocket = socket;

    const QString shown = QDir::toNativeSeparators(file.path);
    switch (file.at) {
    case SettingsAt::Missing:
        s.problem = QStringLiteral("设置文件%1不存在，数据库无法打开。安装所在的文件夹由环境变量KAVREL_HOME指定"
                                   "（没有设置时是程序所在的文件夹）：已有安装时请把KAVREL_HOME设为它的文件夹，"
                                   "否则%2。")
                        .arg(shown, newInstallationWayOut());
        break;
    case SettingsAt::Refused:
        s.problem = QStringLiteral("设置文件%1无法读取：%2，数据库无法打开。").arg(shown, file.reason);
        break;
    case SettingsAt::Read:
        if (s.databasePassword.isEmpty())
            s.problem = QStringLiteral("设置文件%1没有数据库密码，数据库无法打开。数据库已有密码时，请用kavrel-setup "
                                       "--current-database-password把它写回设置文件；仍用默认密码的安装，请用kavrel-setup "
                                       "--database-password设置新密码。")
                            .arg(shown);
        break;
    }
    return s;
}

Settings readSettings()
{
    return settingsFrom(readSettingsFile(settingsPath()));
}

} // namespace platform

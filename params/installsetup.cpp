#include "params/installsetup.h"

#include "params/accesscode.h"
#include "params/database.h"
#include "params/defaultparams.h"
#include "params/paramdb.h"
#include "platform/folderlock.h"
#include "platform/installation.h"
#include "platform/regularfile.h"
#include "platform/safefile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <map>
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

// The program whose id names the old files kept aside during a password change.
const QString kKeepingProgram = QStringLiteral("kavrel-setup");

// The name the old `file` is kept under while process `pid` changes the password.
QString keptPathFor(const QString& file, qint64 pid)
{
    const QFileInfo info(file);
    return info.dir().filePath(QStringLiteral(".%1.%2-%3.old").arg(info.fileName(), kKeepingProgram).arg(pid));
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Judged by code point: a character outside the basic plane is one character, printable
// or not; a lone surrogate is not one.
bool acceptablePassword(const QString& password)
{
    if (password.isEmpty())
        return false;
    for (qsizetype i = 0; i < password.size(); ++i) {
        char32_t c = password[i].unicode();
        if (password[i].isHighSurrogate() && i + 1 < password.size() && password[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(password[i], password[i + 1]);
            ++i;
        }
        if (QChar::isSpace(c) || !QChar::isPrint(c))
            return false;
    }
    return true;
}

bool faulted(const SetupRequest& request, RekeyStep step, const QString& file, QString& error)
{
    if (!request.rekeyFault || request.rekeyFault(step, file))
        return false;
    error = QStringLiteral("数据库密码没有改：%1写不上").arg(QDir::toNativeSeparators(file));
    return true;
}

// What a run does to the paths it judges.
struct RunKind {
    bool passwordChange = false;  // a new database password is asked for
    bool force = false;           // the files it makes are made again
    bool writesSettings = false;  // settings.ini is written (new, --force, or a value changed)
};

// A path of the installation that a run may make, write or re-key.
struct PlannedPath {
    DatabasePath where;
    bool database = false;  // re-keyed by a password change
    bool made = false;      // made by kavrel-setup when missing, made again by --force
    bool settings = false;  // settings.ini
};

// The symbolic link on the way from the program folder `root` to `relative` (a folder of
// it or the file itself); empty when there is none. `root` itself is not judged.
QString linkOnTheWay(const QString& root, const QString& relative)
{
    QString at = root;
    for (const QString& part : relative.split(QLatin1Char('/'))) {
        at = QDir(at).filePath(part);
        struct stat st {};
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0)
            return {};
        if (S_ISLNK(st.st_mode))
            return at;
    }
    return {};
}

DatabasePath judgedPath(const QString& root, const QString& relative)
{
    DatabasePath p;
    p.path = QDir(root).filePath(relative);
    p.link = linkOnTheWay(root, relative);
    switch (platform::regularFileAt(p.path, p.reason)) {
    case platform::FileAt::Nothing: p.at = DatabasePath::At::Nothing; break;
    case platform::FileAt::Regular: p.at = DatabasePath::At::File; break;
    case platform::FileAt::Refused: p.at = DatabasePath::At::Refused; break;
    }
    return p;
}

const char* const kDatabaseNames[] = {"ini/GJ1.ini",     "ini/SendGJ1.ini",   "ini/GJ2.ini",
                                      "ini/SendGJ2.ini", "GJData.Bak",        "BXLData.Bak",
                                      "Data/GJData.dat", "Data/BXLData1.dat", "Data/BXLData2.dat"};
// The databases kavrel-setup makes (and --force makes again).
const char* const kMadeDatabases[] = {"ini/GJ1.ini", "ini/GJ2.ini", "GJData.Bak", "BXLData.Bak"};
// The other files of the installation that kavrel-setup makes (the record subsystem and
// the bench write them).
const char* const kMadeFiles[] = {"ini/Tai.ini", "bench.ini", "pz1.sys", "pz2.sys"};

bool madeDatabase(const QString& root, const QString& path)
{
    for (const char* name : kMadeDatabases)
        if (QDir(root).filePath(QLatin1String(name)) == path)
            return true;
    return false;
}

// Every path a run may make, write or re-key, judged; settings.ini as `settings` found it.
std::vector<PlannedPath> plannedPaths(const QString& root, const platform::SettingsFile& settings)
{
    std::vector<PlannedPath> paths;
    PlannedPath& ini = paths.emplace_back();
    ini.where.path = settings.path;
    ini.where.link = linkOnTheWay(root, QStringLiteral("settings.ini"));
    ini.where.at = settings.at == platform::SettingsAt::Read ? DatabasePath::At::File : DatabasePath::At::Nothing;
    ini.made = ini.settings = true;
    for (const DatabasePath& database : installationDatabases(root))
        paths.push_back({database, true, madeDatabase(root, database.path), false});
    for (const char* name : kMadeFiles)
        paths.push_back({judgedPath(root, QLatin1String(name)), false, true, false});
    return paths;
}

// Why a folder of the tree cannot be made or used, one line a folder; empty: none.
QString folderProblems(const QString& root)
{
    QStringList problems;
    for (const char* sub : kFolders) {
        const QString path = QDir(root).filePath(QLatin1String(sub));
        const QString shown = QDir::toNativeSeparators(path);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            if (errno != ENOENT)
                problems << QStringLiteral("文件夹%1建不成：%2").arg(shown, qt_error_string(errno));
            continue;
        }
        if (S_ISDIR(st.st_mode))
            continue;
        if (S_ISLNK(st.st_mode)) {
            const QString target = QDir::toNativeSeparators(QFile::symLinkTarget(path));
            if (::stat(QFile::encodeName(path).constData(), &st) != 0)
                problems << QStringLiteral("文件夹%1建不成：它是指向%2的符号链接，%2%3")
                                .arg(shown, target, errno == ENOENT ? QStringLiteral("不存在") : QStringLiteral("打不开：")
                                                                                                     + qt_error_string(errno));
            else if (!S_ISDIR(st.st_mode))
                problems << QStringLiteral("文件夹%1建不成：它是指向%2的符号链接，%2不是文件夹").arg(shown, target);
            continue;
        }
        const QString kind = platform::nonRegularKind(path);
        problems << QStringLiteral("文件夹%1建不成：那里是%2").arg(shown, kind.isEmpty() ? QStringLiteral("文件") : kind);
    }
    return problems.join(QLatin1Char('\n'));
}

// What stops `run`, as told: a password change says that it changed nothing.
QString refusal(const QString& problems, const RunKind& run)
{
    return problems.isEmpty() || !run.passwordChange ? problems : QStringLiteral("数据库密码没有改：%1").arg(problems);
}

// What a run refuses while another program holds folder.lock (`why` names it): the
// password change and the files other than settings.ini that it would have written.
QString heldFolderRefusal(bool passwordChange, const QStringList& files, const QString& why)
{
    QStringList shown;
    for (const QString& file : files)
        shown << QDir::toNativeSeparators(file);
    const QString list = shown.join(QStringLiteral("、"));
    if (!passwordChange)
        return QStringLiteral("没有写%1，没有改动任何文件：%2").arg(list, why);
    if (files.isEmpty())
        return QStringLiteral("数据库密码没有改：%1").arg(why);
    return QStringLiteral("数据库密码没有改，也没有写%1：%2").arg(list, why);
}

// Why a run stops at the link on the way to `p` (which it would write or re-key through).
QString linkProblem(const PlannedPath& p, const RunKind& run)
{
    const QString& link = p.where.link;
    const QString shown = QDir::toNativeSeparators(link);
    const QString target = QDir::toNativeSeparators(QFile::symLinkTarget(link));
    const bool atFile = link == p.where.path;
    const QString noun = p.database ? QStringLiteral("数据库") : p.settings ? QStringLiteral("设置文件") : QStringLiteral("文件");
    if (run.passwordChange && p.database) {
        if (atFile)
            return QStringLiteral("数据库%1是指向%2的符号链接，数据库密码不经由链接修改：请把数据库文件本身放在%1，"
                                  "或到数据库文件所在的程序文件夹修改数据库密码")
                .arg(shown, target);
        return QStringLiteral("数据库文件夹%1是指向%2的符号链接，数据库密码不经由链接修改：请到该文件夹所属的"
                              "程序文件夹修改数据库密码，或把另一块磁盘挂载在%1")
            .arg(shown, target);
    }
    if (atFile && p.where.at == DatabasePath::At::Nothing)
        return QStringLiteral("%1%2不能用：符号链接指向的%3不存在").arg(noun, shown, target);
    const QString what = run.force ? QStringLiteral("--force不经由链接重写文件") : QStringLiteral("kavrel-setup不经由链接写文件");
    if (atFile)
        return QStringLiteral("%1%2是指向%3的符号链接，%4：请把文件本身放在%2，或到文件所在的程序文件夹运行kavrel-setup")
            .arg(noun, shown, target, what);
    return QStringLiteral("文件夹%1是指向%2的符号链接，%3：请到该文件夹所属的程序文件夹运行kavrel-setup，"
                          "或把另一块磁盘挂载在%1")
        .arg(shown, target, what);
}

// What stops `run` at the paths it may make, write or re-key, one line a path or link;
// empty: nothing. What is no regular file stops every run; a link stops a run that would
// write or re-key through it, and a link to nothing at a database stops every run.
QString pathProblems(const std::vector<PlannedPath>& paths, const RunKind& run)
{
    QStringList problems;
    QStringList linksNamed;
    for (const PlannedPath& p : paths) {
        const DatabasePath& at = p.where;
        const QString shown = QDir::toNativeSeparators(at.path);
        if (at.at == DatabasePath::At::Refused) {
            const QString noun = p.database ? QStringLiteral("数据库") : QStringLiteral("文件");
            problems << QStringLiteral("%1%2不能用：%3").arg(noun, shown, platform::withKind(at.path, at.reason));
            continue;
        }
        if (at.link.isEmpty() || linksNamed.contains(at.link))
            continue;
        const bool writes = (at.at == DatabasePath::At::Nothing && p.made) || (p.settings && run.writesSettings);
        const bool dangling = at.link == at.path && at.at == DatabasePath::At::Nothing;
        if (run.force || (run.passwordChange && p.database) || writes || (dangling && p.database)) {
            linksNamed << at.link;
            problems << linkProblem(p, run);
        }
    }
    return refusal(problems.join(QLatin1Char('\n')), run);
}

// The databases that do not open with a password, as told.
struct Unopened {
    QStringList lines;  // one a database, naming it and why
    int wrongKey = 0;   // how many of them fail on their key (another password, or no database)
};

// The existing databases among `databases` opened with `password`: those that open go to
// `opening`, every one judged to `checked`. A line for each that does not open with it
// and needs a password (needsNoPassword), unless `exempt`.
Unopened unopened(const std::vector<DatabasePath>& databases, const QString& password,
                  const std::function<bool(const QString&)>& exempt, QSet<QString>& opening, QSet<QString>& checked)
{
    Unopened out;
    for (const DatabasePath& p : databases) {
        if (p.at != DatabasePath::At::File)
            continue;
        checked.insert(p.path);
        QString why;
        const KeyCheck key = checkKey(p.path, password, why);
        if (key == KeyCheck::Opens) {
            opening.insert(p.path);
            continue;
        }
        if (exempt(p.path) || (key == KeyCheck::OtherKey && needsNoPassword(p.path)))
            continue;
        if (key == KeyCheck::OtherKey) {
            why = QStringLiteral("数据库%1打不开：密码不符或不是数据库").arg(QDir::toNativeSeparators(p.path));
            ++out.wrongKey;
        }
        out.lines << why;  // else `why` names the file, the reason and what to do
    }
    return out;
}

// Copies of the installation's databases keyed with the new password, made and checked,
// ready to take the files' places; nothing when one of them cannot be made. Those that
// opened with `oldPassword` when judged are copied; one judged and not opening (a database
// without a password, left to its first open, a file too short to be one, or one that
// --force makes again) is left.
bool prepareRekey(const SetupRequest& request, const RunKind& run, const QString& oldPassword,
                  const QString& newPassword, QSet<QString> opening, QSet<QString> checked,
                  std::vector<std::unique_ptr<KeyedCopy>>& copies, QString& error)
{
    // Judged again under the folder lock: what is re-keyed is what was judged.
    std::vector<PlannedPath> paths;
    for (const DatabasePath& database : installationDatabases(request.folder))
        paths.push_back({database, true, false, false});
    if (!(error = pathProblems(paths, run)).isEmpty())
        return false;
    for (const PlannedPath& p : paths) {
        const QString& file = p.where.path;
        if (p.where.at != DatabasePath::At::File)
            continue;
        if (!checked.contains(file)) {
            // Made since it was judged (Kavrel makes a record database when first needed).
            const Unopened failing = unopened({p.where}, oldPassword, [](const QString&) { return false; }, opening, checked);
            if (!failing.lines.isEmpty()) {
                error = QStringLiteral("数据库密码没有改：%1").arg(failing.lines.join(QLatin1Char('\n')));
                return false;
            }
        }
        if (!opening.contains(file))
            continue;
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
        const QString kept = keptPathFor(file, ::getpid());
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

    // The kept old files are left where they are (as when they cannot be removed).
    void leave() { swapped_.clear(); }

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

// A key or section name as QSettings writes it in an INI file: letters, digits, "_", "-"
// and "." as they are, "/" as a backslash, anything else as %XX or %UXXXX.
void appendIniKey(QByteArray& out, const QString& key)
{
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (u == u'/')
            out += '\\';
        else if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
                 || u == u'-' || u == u'.')
            out += static_cast<char>(u);
        else if (u <= 0xFF)
            out += '%' + QByteArray::number(static_cast<uint>(u), 16).toUpper().rightJustified(2, '0');
        else
            out += "%U" + QByteArray::number(static_cast<uint>(u), 16).toUpper().rightJustified(4, '0');
    }
}

// A value as the text QSettings gives it in an INI file: texts and numbers as they are
// (a leading "@" doubled, a text holding a NUL as "@String(...)"), an empty value as
// "@Invalid()", a byte array as "@ByteArray(...)", any other type as QSettings streams it.
QString iniValueText(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType: return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: return QStringLiteral("@ByteArray(%1)").arg(QString::fromLatin1(value.toByteArray()));
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        const QString text = value.toString();
        if (text.contains(QChar::Null))
            return QStringLiteral("@String(%1)").arg(text);
        return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    }
    default: {
        const bool dateTime = value.metaType().id() == QMetaType::QDateTime;
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
        stream << value;
        return (dateTime ? QStringLiteral("@DateTime(") : QStringLiteral("@Variant(")) + QString::fromLatin1(bytes)
               + QLatin1Char(')');
    }
    }
}

// One text as a quoted INI string, so that commas, semicolons and blanks at either end
// stay as they are. Characters are written in UTF-8, a pair of surrogates as the one
// character it is; control characters and lone surrogates as "\x" escapes, and since such
// an escape takes every hex digit after it, a hex digit that follows one is escaped too.
void appendIniString(QByteArray& out, const QString& text)
{
    out += '"';
    bool afterHexEscape = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool hexDigit = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (u == u'\\' || u == u'"') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == u'\n') {
            out += "\\n";
        } else if (u == u'\r') {
            out += "\\r";
        } else if (u == u'\t') {
            out += "\\t";
        } else if (u < 0x20 || (QChar::isSurrogate(u) && !pair) || (afterHexEscape && hexDigit)) {
            out += "\\x" + QByteArray::number(static_cast<uint>(u), 16);
            afterHexEscape = true;
            continue;
        } else {
            out += QStringView(text).sliced(i, pair ? 2 : 1).toUtf8();
            i += pair ? 1 : 0;
        }
        afterHexEscape = false;
    }
    out += '"';
}

// A value as QSettings writes it: a string list, or a list of other than one element, as
// its elements separated by commas (an empty one as "@Invalid()"); anything else whole.
void appendIniValue(QByteArray& out, const QVariant& value)
{
    const int type = value.metaType().id();
    if (type != QMetaType::QStringList && (type != QMetaType::QVariantList || value.toList().size() == 1)) {
        appendIniString(out, iniValueText(value));
        return;
    }
    const QVariantList list = value.toList();
    if (list.isEmpty())
        appendIniString(out, iniValueText(QVariant()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += ", ";
        appendIniString(out, iniValueText(list[i]));
    }
}

// settings.ini as QSettings reads it back (INI, UTF-8): one section per group, every value
// in quotes. It is built here rather than written by QSettings, which gives no reason when
// a write fails.
QByteArray iniText(const std::map<QString, QVariant>& values)
{
    std::map<QString, std::vector<std::pair<QString, QVariant>>> sections;
    for (const auto& [key, value] : values) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        // Keys outside any group go to [General]; a group of that name is written "%General".
        if (slash < 0)
            sections[QString()].emplace_back(key, value);
        else
            sections[key.left(slash)].emplace_back(key.mid(slash + 1), value);
    }
    QByteArray out;
    for (const auto& [section, entries] : sections) {
        if (!out.isEmpty())
            out += '\n';
        out += '[';
        if (section.isEmpty())
            out += "General";
        else if (section == QLatin1String("General"))
            out += "%General";
        else
            appendIniKey(out, section);
        out += "]\n";
        for (const auto& [key, value] : entries) {
            appendIniKey(out, key);
            out += '=';
            appendIniValue(out, value);
            out += '\n';
        }
    }
    return out;
}

// Writes the new settings.ini (the `wanted` keys of the old one and the values `v`) into
// the temporary of `file`, mode 0600, and reads it back: a file that does not read back
// as written must not pass for a good one.
bool prepareSettings(platform::PreparedFile& file, std::map<QString, QVariant> wanted, const SettingsValues& v,
                     QString& error)
{
    wanted[kPasswordKey] = v.password;
    wanted[kServiceKey] = v.serviceHash;
    wanted[kExpertKey] = v.expertHash;
    wanted[kChipKey] = v.chip;
    if (!file.write(iniText(wanted), platform::kPrivateFileMode)) {
        error = QStringLiteral("%1写不上").arg(file.error());
        return false;
    }
    const QSettings back(file.temporaryPath(), QSettings::IniFormat);
    bool same = back.status() == QSettings::NoError && back.allKeys().size() == static_cast<qsizetype>(wanted.size());
    // Compared as values, not as texts: a kept value that this writer cannot give back as
    // it was (a value of another type) fails here rather than being lost.
    for (const auto& [key, value] : wanted)
        same = same && back.value(key) == value;
    if (!same) {
        file.discard();
        error = QStringLiteral("%1写不上：写出的内容读回来不符").arg(QDir::toNativeSeparators(file.target()));
        return false;
    }
    return true;
}

// Moves the prepared settings.ini into place, synced and 0600 (also when the old one was
// wider).
bool commitSettings(platform::PreparedFile& file, QString& error)
{
    if (file.publishWritten(platform::kPrivateFileMode, true) == platform::CreateOutcome::Created)
        return true;
    error = QStringLiteral("%1写不上").arg(file.error());
    return false;
}

// An old file that a password change kept aside, and the database it was kept for.
struct KeptFile {
    QString kept;
    QString file;
};

// Puts the kept file back over its database; still the same file as the database (the
// change was killed before it swapped that one), it is only a second name, removed.
void putBack(const KeptFile& k, RecoveryResult& out, QStringList& problems)
{
    const QByteArray kept = QFile::encodeName(k.kept);
    if (sameFile(k.kept, k.file) ? ::unlink(kept.constData()) == 0
                                 : ::rename(kept.constData(), QFile::encodeName(k.file).constData()) == 0) {
        platform::syncFolderOf(k.file);
        out.restored << k.file;
        return;
    }
    problems << QStringLiteral("数据库%1没能恢复（旧文件%2保留）：%3")
                    .arg(QDir::toNativeSeparators(k.file), QDir::toNativeSeparators(k.kept), qt_error_string(errno));
}

// Removes the kept file of a change that was complete.
void dropKept(const KeptFile& k, RecoveryResult& out, QStringList& problems)
{
    if (sameFile(k.kept, k.file))
        return putBack(k, out, problems);
    if (::unlink(QFile::encodeName(k.kept).constData()) == 0) {
        platform::syncFolderOf(k.kept);
        out.removed << k.kept;
        return;
    }
    problems << QStringLiteral("旧文件%1删不掉：%2").arg(QDir::toNativeSeparators(k.kept), qt_error_string(errno));
}

// How a change that is left unjudged names each database with its kept file.
QString keptBoth(const KeptFile& k)
{
    return QStringLiteral("数据库%1和另存的旧文件%2都保留")
        .arg(QDir::toNativeSeparators(k.file), QDir::toNativeSeparators(k.kept));
}

// A password a killed change is judged with, and how a message names it.
struct JudgingPassword {
    QString password;
    QString named;
};

// The passwords a killed change is judged with, in turn: settings.ini's where it holds one,
// then the one given where one is given; where settings.ini holds none and none is given,
// the default. None where settings.ini cannot be read: it records nothing then.
std::vector<JudgingPassword> judgingPasswords(const platform::SettingsFile& settings,
                                              const std::optional<QString>& given)
{
    std::vector<JudgingPassword> out;
    if (settings.at == platform::SettingsAt::Refused)
        return out;
    const QString held = settings.at == platform::SettingsAt::Read ? settings.values.value(kPasswordKey).toString()
                                                                    : QString();
    if (!held.isEmpty())
        out.push_back(
            {held, QStringLiteral("设置文件%1中的数据库密码").arg(QDir::toNativeSeparators(settings.path))});
    if (given && *given != held)
        out.push_back({*given, QStringLiteral("--current-database-password给出的密码")});
    else if (!given && held.isEmpty())
        out.push_back({defaultDatabasePassword(), QStringLiteral("默认密码")});
    return out;
}

// What the first line of a killed change that could not be judged says: what settings.ini
// holds, and the passwords tried.
QString unjudgedChange(const platform::SettingsFile& settings, const std::vector<JudgingPassword>& tried)
{
    const QString shown = QDir::toNativeSeparators(settings.path);
    QString record;
    switch (settings.at) {
    case platform::SettingsAt::Missing: record = QStringLiteral("设置文件%1不存在，").arg(shown); break;
    case platform::SettingsAt::Refused:
        record = platform::unreadableFileText(settings.path, settings.reason) + QStringLiteral("，");
        break;
    case platform::SettingsAt::Read:
        if (settings.values.value(kPasswordKey).toString().isEmpty())
            record = QStringLiteral("设置文件%1中没有数据库密码，").arg(shown);
        break;
    }
    if (tried.empty())
        return record + QStringLiteral("中断的数据库密码修改无法判断");
    QStringList names;
    for (const JudgingPassword& p : tried)
        names << p.named;
    return record
           + QStringLiteral("中断的数据库密码修改无法判断：用%1，数据库现在不都打得开，放回另存的旧文件后也不都打得开")
                 .arg(names.join(QStringLiteral("或")));
}

// Judges the kept files of `found` together, for the installation as a whole, with each
// password of judgingPasswords in turn: they are removed when every database opens with it
// as it is, put back when every one would then open with it (a kept file in place of its
// database; a database whose kept file is gone as it is). False when no password decides:
// then nothing is done, and `problems` names each database with its kept file, each file
// that cannot be read at all as the main run names it, and a way out that can work.
bool recoverWholeInstallation(const QString& folder, const std::vector<KeptFile>& found,
                              const platform::SettingsFile& settings, const std::optional<QString>& given,
                              RecoveryResult& out, QStringList& problems)
{
    std::map<QString, QString> keptOf;
    for (const KeptFile& k : found)
        keptOf[k.file] = k.kept;
    // Every database that counts: those without a password do not, unless a change kept one.
    QStringList databases;
    for (const DatabasePath& p : installationDatabases(folder))
        if (p.at == DatabasePath::At::File && (keptOf.count(p.path) > 0 || !needsNoPassword(p.path)))
            databases << p.path;
    for (const KeptFile& k : found)
        if (!databases.contains(k.file))
            databases << k.file;
    // The old file kept aside for each database; empty where none is, or where the kept
    // name is still the database itself (the change was killed before it swapped that one).
    QStringList aside;
    for (const QString& database : databases) {
        const auto kept = keptOf.find(database);
        aside << (kept != keptOf.end() && !sameFile(kept->second, database) ? kept->second : QString());
    }

    const std::vector<JudgingPassword> tried = judgingPasswords(settings, given);
    std::map<QString, QString> unreadable;  // a file that cannot be read at all, as the main run names it
    bool unreadableOnly = false;  // a password would decide but for the files that cannot be read
    bool opensOld = false;        // a password tried opens old files kept aside: the one from before the change
    bool opensSwapped = false;    // one opens databases swapped for their re-keyed copy: the change's new one
    std::vector<bool> neverOpens(static_cast<std::size_t>(databases.size()), true);
    for (const JudgingPassword& p : tried) {
        bool opensNow = true;
        bool opensBack = true;
        bool nowButUnreadable = true;
        bool backButUnreadable = true;
        for (qsizetype i = 0; i < databases.size(); ++i) {
            QString why;
            const KeyCheck now = checkKey(databases[i], p.password, why);
            if (now == KeyCheck::Failed)
                unreadable.emplace(databases[i], why);
            KeyCheck back = now;
            if (!aside[i].isEmpty() && (back = checkKey(aside[i], p.password, why)) == KeyCheck::Failed)
                unreadable.emplace(aside[i], why);
            opensNow = opensNow && now == KeyCheck::Opens;
            opensBack = opensBack && back == KeyCheck::Opens;
            nowButUnreadable = nowButUnreadable && now != KeyCheck::OtherKey;
            backButUnreadable = backButUnreadable && back != KeyCheck::OtherKey;
            opensOld = opensOld || (!aside[i].isEmpty() && back == KeyCheck::Opens);
            opensSwapped = opensSwapped || (!aside[i].isEmpty() && now == KeyCheck::Opens);
            neverOpens[static_cast<std::size_t>(i)] =
                neverOpens[static_cast<std::size_t>(i)] && now == KeyCheck::OtherKey && back == KeyCheck::OtherKey;
        }
        if (opensNow || opensBack) {
            for (const KeptFile& k : found) {
                if (opensNow)
                    dropKept(k, out, problems);
                else
                    putBack(k, out, problems);
            }
            return true;
        }
        unreadableOnly = unreadableOnly || nowButUnreadable || backButUnreadable;
    }

    problems << unjudgedChange(settings, tried);
    for (const KeptFile& k : found)
        problems << keptBoth(k);
    for (const auto& [file, why] : unreadable)
        problems << why;
    // The way out: settings.ini readable again; the files that cannot be read seen to
    // (their lines say how); else the other password of the change, judged from what the
    // passwords tried open, never one of them.
    const QString nothingChanged = QStringLiteral("没有改动任何文件");
    if (settings.at == platform::SettingsAt::Refused) {
        problems << nothingChanged + QStringLiteral("：请先修好设置文件");
    } else if (unreadableOnly) {
        problems << nothingChanged;
    } else if (opensOld && opensSwapped) {
        // Both passwords of the change were tried: what opens with neither is no file of it.
        for (qsizetype i = 0; i < databases.size(); ++i)
            if (neverOpens[static_cast<std::size_t>(i)])
                problems << QStringLiteral("数据库%1用修改前和修改中设的密码都打不开：请从备份恢复它，或把它移到别处")
                                .arg(QDir::toNativeSeparators(databases[i]));
        problems << nothingChanged;
    } else {
        problems << nothingChanged + QStringLiteral("：请用kavrel-setup --current-database-password给出")
                        + (opensOld     ? QStringLiteral("修改中设的新数据库密码，另存的旧文件就会删去")
                           : opensSwapped ? QStringLiteral("修改前的数据库密码，另存的旧文件就会放回")
                                          : QStringLiteral("修改前的数据库密码（另存的旧文件就会放回）"
                                                           "或修改中设的新数据库密码（另存的旧文件就会删去）"));
    }
    return false;
}

} // namespace

std::vector<DatabasePath> installationDatabases(const QString& folder)
{
    std::vector<DatabasePath> paths;
    for (const char* name : kDatabaseNames)
        paths.push_back(judgedPath(folder, QLatin1String(name)));
    return paths;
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

RecoveryResult recoverInterruptedPasswordChange(const QString& folder, const platform::SettingsFile& settings,
                                                const std::optional<QString>& given)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.(.+)\\.%1-(\\d+)\\.old$").arg(QRegularExpression::escape(kKeepingProgram)));
    // Copies keyed with a password that was never adopted (with their journals). Their
    // names carry no process id: only a program that holds the folder exclusively, so
    // that no password change and no other program runs, knows them to be left over.
    static const QRegularExpression keying(QStringLiteral("^\\..+\\.keying-[A-Za-z0-9]+(-journal)?$"));
    // The new settings.ini of a change (it holds the new password in clear text).
    static const QRegularExpression prepared(QStringLiteral("^\\.settings\\.ini\\.([A-Za-z0-9_.-]+)-(\\d+)\\.tmp$"));
    std::vector<KeptFile> found;
    QStringList leftovers;
    const QDir root(folder);
    for (const char* sub : {"", "ini", "Data"}) {
        const QDir dir(root.filePath(QLatin1String(sub)));
        const bool top = *sub == '\0';
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (keying.match(name).hasMatch()) {
                leftovers << dir.filePath(name);
                continue;
            }
            if (const QRegularExpressionMatch m = prepared.match(name); top && m.hasMatch()) {
                if (platform::processGone(m.captured(2).toLongLong(), m.captured(1)))
                    leftovers << dir.filePath(name);
                continue;
            }
            const QRegularExpressionMatch m = pattern.match(name);
            bool ok = false;
            const qint64 pid = m.hasMatch() ? m.captured(2).toLongLong(&ok) : 0;
            if (ok && platform::processGone(pid, kKeepingProgram))
                found.push_back({dir.filePath(name), dir.filePath(m.captured(1))});
        }
    }
    RecoveryResult out;
    if (found.empty() && leftovers.isEmpty())
        return out;
    QString why;
    std::vector<platform::LockHolder> holders;
    const auto lock = platform::FolderLock::take(folder, platform::FolderLock::Kind::Exclusive, why, holders);
    if (!lock) {
        out.folderHeld = true;
        if (found.empty())
            return out;  // leftovers alone wait for a program that holds the folder alone
        out.unjudged = true;
        const QString who = platform::holdersText(holders, QString());
        QStringList problems;
        problems << (who.isEmpty() ? QStringLiteral("中断的数据库密码修改现在无法判断：%1").arg(why)
                                   : QStringLiteral("%1正在使用程序文件夹%2，中断的数据库密码修改现在无法判断")
                                         .arg(who, QDir::toNativeSeparators(folder)));
        for (const KeptFile& k : found)
            problems << keptBoth(k);
        problems << (who.isEmpty() ? QStringLiteral("没有改动任何文件")
                                   : QStringLiteral("没有改动任何文件：请等%1结束后再启动").arg(who));
        out.error = problems.join(QLatin1Char('\n'));
        return out;
    }

    // The installation is judged as a whole, whatever settings.ini holds: a kept file judged
    // on its own could finish a change half-way. What could not be judged keeps every file
    // of the change, its keyed copies and prepared settings.ini included.
    QStringList problems;
    const bool judged = found.empty() || recoverWholeInstallation(folder, found, settings, given, out, problems);
    // A kept file that could not be put back or removed leaves the change as unjudged as one
    // that no password decided.
    out.unjudged = std::any_of(found.begin(), found.end(), [](const KeptFile& k) {
        struct stat st {};
        return ::lstat(QFile::encodeName(k.kept).constData(), &st) == 0;
    });
    if (!judged) {
        out.error = problems.join(QLatin1Char('\n'));
        return out;
    }
    // The change's other leftovers go once none of its kept files is left (one that could
    // not be put back or removed keeps them).
    if (out.unjudged)
        leftovers.clear();
    for (const QString& leftover : leftovers) {
        if (::unlink(QFile::encodeName(leftover).constData()) == 0)
            out.discarded << leftover;
        else if (errno != ENOENT)
            problems << QStringLiteral("中断的数据库密码修改留下的文件%1删不掉：%2")
                            .arg(QDir::toNativeSeparators(leftover), qt_error_string(errno));
    }
    out.error = problems.join(QLatin1Char('\n'));
    return out;
}

bool makeInstallation(const SetupRequest& request, SetupResult& result, QString& error)
{
    result = SetupResult{};  // a lock an earlier run handed over is let go first
    const int iterations = request.codeIterations > 0 ? request.codeIterations : kAccessCodeIterations;
    if (request.databasePassword && !acceptablePassword(*request.databasePassword)) {
        error = QStringLiteral("数据库密码不能为空，也不能含空白或控制字符");
        return false;
    }
    if (request.currentDatabasePassword && request.currentDatabasePassword->isEmpty()) {
        error = QStringLiteral("数据库现在的密码不能为空");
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

    // One run at a time: settings.ini is read, judged against the databases and written
    // inside the one run.
    std::unique_ptr<platform::FolderLock> ownRunLock;
    if (!request.runLock && !(ownRunLock = platform::FolderLock::takeSetupRun(request.folder, error)))
        return false;

    const QDir root(request.folder);
    const QString settingsFile = root.filePath(QStringLiteral("settings.ini"));
    // settings.ini is judged before anything is made or changed: one that cannot be read
    // or parsed is refused, never taken for empty (that would write the default password
    // over one that keys the databases).
    const platform::SettingsFile current = platform::readSettingsFile(settingsFile);
    if (current.at == platform::SettingsAt::Refused) {
        error = platform::unreadableFileText(settingsFile, current.reason);
        return false;
    }
    const bool haveSettings = current.at == platform::SettingsAt::Read;
    RunKind run;
    run.passwordChange = request.databasePassword.has_value();
    run.force = request.overwrite;
    run.writesSettings = !haveSettings || request.overwrite || request.databasePassword || request.currentDatabasePassword
                         || request.serviceCode || request.expertCode;
    // Every path the run may make, write or re-key is judged before anything is made or
    // changed: a password change must reach every database itself, no run passes over what
    // is no file, and none writes through a link.
    const std::vector<PlannedPath> paths = plannedPaths(request.folder, current);
    if (!(error = refusal(folderProblems(request.folder), run)).isEmpty() || !(error = pathProblems(paths, run)).isEmpty()
        || (request.otherRefusal && !(error = request.otherRefusal()).isEmpty()))
        return false;

    const QVariantMap& existing = current.values;
    const QString settingsPassword = existing.value(kPasswordKey).toString();
    QString opening = settingsPassword.isEmpty() ? request.currentDatabasePassword.value_or(defaultDatabasePassword())
                                                 : settingsPassword;
    // A password change killed midway is put right before anything else is changed, for
    // the whole installation: with settings.ini's password, then the one given.
    result.recovered = recoverInterruptedPasswordChange(request.folder, current, request.currentDatabasePassword);
    // A folder that Kavrel or Rondix holds is no failure here: the run goes on to what it
    // may do while they run, and refuses the rest.
    if (result.recovered.folderHeld)
        result.recovered = RecoveryResult{};
    if (!result.recovered.error.isEmpty()) {
        error = result.recovered.error;
        return false;
    }
    // A run refused after that says what it changed.
    const RecoveryResult& recovered = result.recovered;
    const QString nothingChanged = recovered.restored.isEmpty() && recovered.removed.isEmpty()
                                           && recovered.discarded.isEmpty()
                                       ? QStringLiteral("没有改动任何文件")
                                       : QStringLiteral("除了处理中断的数据库密码修改，没有改动别的文件");

    // A run that writes settings.ini or keys a database must know the password that opens
    // the databases: every existing one is opened once with it (those that --force makes
    // again and those without a password need not open).
    std::vector<DatabasePath> databases;
    bool makesDatabase = request.overwrite;
    for (const PlannedPath& p : paths) {
        if (p.database)
            databases.push_back(p.where);
        makesDatabase = makesDatabase || (p.database && p.made && p.where.at == DatabasePath::At::Nothing);
    }
    QSet<QString> opens;
    QSet<QString> checked;
    if (run.writesSettings || run.passwordChange || makesDatabase) {
        const auto exempt = [&](const QString& path) { return request.overwrite && madeDatabase(request.folder, path); };
        Unopened failing = unopened(databases, opening, exempt, opens, checked);
        // Another password is tried only for the databases that fail on their key: a
        // damaged or locked one opens with none.
        if (!settingsPassword.isEmpty() && request.currentDatabasePassword && failing.wrongKey > 0) {
            opening = *request.currentDatabasePassword;
            opens.clear();
            checked.clear();
            failing = unopened(databases, opening, exempt, opens, checked);
        } else if (!settingsPassword.isEmpty() && request.currentDatabasePassword && failing.lines.isEmpty()) {
            error = QStringLiteral("设置文件%1中的数据库密码打得开数据库，用不着--current-database-password：%2")
                        .arg(QDir::toNativeSeparators(settingsFile), nothingChanged);
            return false;
        }
        if (!failing.lines.isEmpty()) {
            const QString shown = QDir::toNativeSeparators(settingsFile);
            // The way out by a password is named for those that fail on their key alone.
            const QString which = failing.wrongKey == failing.lines.size() ? QStringLiteral("以上数据库")
                                                                            : QStringLiteral("以上密码不符的数据库");
            failing.lines << (failing.wrongKey == 0 ? nothingChanged
                              : request.currentDatabasePassword
                                  ? QStringLiteral("用--current-database-password给出的密码打不开%1，%2："
                                                   "请给出数据库现在的密码")
                                        .arg(which, nothingChanged)
                              : settingsPassword.isEmpty()
                                  ? QStringLiteral("设置文件%1中没有数据库密码，%2用默认密码也打不开，%3："
                                                   "请加--current-database-password给出数据库现在的密码")
                                        .arg(shown, which, nothingChanged)
                                  : QStringLiteral("设置文件%1中的数据库密码打不开%2，%3："
                                                   "请加--current-database-password给出数据库现在的密码")
                                        .arg(shown, which, nothingChanged));
            error = refusal(failing.lines.join(QLatin1Char('\n')), run);
            return false;
        }
    }
    const QString password = request.databasePassword.value_or(opening);
    result.databasePassword = password;

    // Kavrel and Rondix hold folder.lock shared while they run, with databases open and
    // pz1.sys and pz2.sys to write back at their exit: a run that re-keys a database or
    // writes any file but settings.ini needs the folder alone, and keeps it to the end.
    const bool rekey = password != opening;
    QStringList otherFiles;
    for (const PlannedPath& p : paths)
        if (p.made && !p.settings && (request.overwrite || p.where.at == DatabasePath::At::Nothing))
            otherFiles << p.where.path;
    if (rekey || !otherFiles.isEmpty()) {
        QString why;
        result.folderLock = platform::FolderLock::take(request.folder, platform::FolderLock::Kind::Exclusive, why);
        if (!result.folderLock) {
            error = heldFolderRefusal(rekey, otherFiles, why);
            return false;
        }
    }

    for (const char* sub : kFolders) {
        if (!root.mkpath(QLatin1String(sub))) {
            error = QStringLiteral("文件夹%1建不成").arg(QDir::toNativeSeparators(root.filePath(QLatin1String(sub))));
            return false;
        }
    }
    // The bench socket's folder is private; one reached through a link is left as it is.
    if (linkOnTheWay(request.folder, QStringLiteral("run")).isEmpty())
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A new password: copies of every database keyed with it are made first; they take
    // the files' places together with the new settings.ini, or not at all.
    std::vector<std::unique_ptr<KeyedCopy>> copies;
    if (rekey && !prepareRekey(request, run, opening, password, opens, checked, copies, error))
        return false;

    platform::PreparedFile newSettings(settingsFile);  // its temporary goes unless committed
    if (run.writesSettings) {
        // Rewritten afresh with --force, the file still keeps the installation's secrets
        // and its link choice: only their own options change those.
        auto keptOr = [&](const QString& key, const QString& fallback) {
            const QString old = existing.value(key).toString();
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
        for (auto it = existing.cbegin(); it != existing.cend(); ++it)
            if (!request.overwrite || it.key().startsWith(QLatin1String("Link/")))
                kept[it.key()] = it.value();
        if (!prepareSettings(newSettings, kept, values, error))
            return false;
    }
    RekeySwap swap;
    QStringList rekeyed;
    for (const auto& copy : copies) {
        if (!swap.swap(request, *copy, error))
            return false;  // every database goes back
        rekeyed << copy->path();
    }
    if (run.writesSettings) {
        if ((rekey && faulted(request, RekeyStep::Settings, settingsFile, error)) || !commitSettings(newSettings, error))
            return false;  // every database goes back
        result.made << settingsFile;
    } else {
        result.kept << settingsFile;
        bool changed = false;
        // No mode is set through a link: the file it leads to is not the installation's.
        if (paths.front().where.link.isEmpty() && !platform::restrictToOwner(settingsFile, &changed, &error))
            return false;
        if (changed)
            result.madePrivate << settingsFile;
    }
    if (rekey && request.rekeyFault && !request.rekeyFault(RekeyStep::DropOld, settingsFile))
        swap.leave();
    else
        swap.done();
    result.rekeyed = rekeyed;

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

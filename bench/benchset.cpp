/*
 * Runs a set of simulated units from a description file, keeps their state on disk and connects
 * them to a library of simulated chips. Opening first takes a lock on the state folder, then reads
 * the description, restores each unit and plugs its wire end into its chip. Time is fed in from
 * outside: wall time is scaled to unit time, and states are saved at intervals on the way.
 * Destruction saves once more, pulls the chips and releases the lock last. The rest checks
 * descriptions and writes a default installation.
 */
#include "bench/benchset.h"

#include "platform/folderlock.h"
#include "platform/installation.h"
#include "platform/regularfile.h"
#include "platform/safefile.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <set>

namespace bench {

namespace {

// Sections are looked for as Unit1 to Unit8; a Unit9 section is not read.
constexpr int kMaxUnits = 8;
// Counted in wall time and not in unit time, so a high acceleration does not make the bench write
// more often.
constexpr std::int64_t kSaveEveryWallMs = 10000;

// Replaces the file whole; on failure the old one stays and `error` says which and why.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error, unsigned mode)
{
    // The result of mkpath is not used: if the folder cannot be made, the replacement below fails
    // and supplies the reason.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return platform::replaceFile(path, bytes, error, mode);
}

// An integer setting within [low, high] of the description `file`; an optional missing key
// leaves `value` as it is.
bool readInt(const QString& file, const QVariantMap& ini, const QString& key, int low, int high, int* value,
             QString* error, bool optional = false)
{
    if (!ini.contains(key)) {
        if (optional)
            return true;
        *error = QStringLiteral("%1中没有%2").arg(file, key);
        return false;
    }
    bool ok = false;
    // The text is trimmed before it is converted, so " 16 " counts as 16, while "16a" or an empty
    // value fails. On failure the target keeps its old value.
    const int v = ini.value(key).toString().trimmed().toInt(&ok);
    if (!ok || v < low || v > high) {
        *error = QStringLiteral("%1中的%2应是%3到%4的整数").arg(file, key, QString::number(low), QString::number(high));
        return false;
    }
    *value = v;
    return true;
}

// Sets a damaged state file aside under a name no other file has: "<name>.damaged", or
// "<name>.damaged-2", "-3", ... while earlier damaged states of the unit are kept there.
// The name it was given, or empty with `error` saying why it could not be set aside.
QString keepDamaged(const QString& path, QString* error)
{
    constexpr int kMostKept = 1000;
    // The first free name wins: with ".damaged" and ".damaged-2" present, the third file becomes
    // ".damaged-3". The rename refuses an existing target, so an earlier copy is not overwritten
    // even if it appears in between.
    for (int n = 1; n <= kMostKept; ++n) {
        const QString aside = path + (n == 1 ? QStringLiteral(".damaged") : QStringLiteral(".damaged-%1").arg(n));
        const int err = platform::renameWithoutReplacing(path, aside);
        if (err == 0) {
            platform::syncFolderOf(aside);  // the file is kept either way; only a power failure could undo the name
            return aside;
        }
        // Only a name already in use is worth another try; a different error would come back for
        // the next name too, so it ends the search.
        if (err != EEXIST) {
            *error = qt_error_string(err);
            return {};
        }
    }
    *error = QStringLiteral("已经另存了%1个损坏的状态文件").arg(kMostKept);
    return {};
}

} // namespace

// The result is built in a local and copied out at the very end, so a failed read leaves the
// caller's description unchanged.
bool readBenchDescription(const QString& path, BenchDescription* description, QString* error)
{
    QString why;
    // Every reason names the file once, by its whole path.
    const QString shown = QDir::toNativeSeparators(path);
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Judged as settings.ini is: a file that cannot be opened or parsed is told with its
    // reason, never taken for one without units.
    const platform::SettingsFile file = platform::readSettingsFile(path);
    switch (file.at) {
    case platform::SettingsAt::Missing: return fail(QStringLiteral("没有试验台说明文件%1").arg(shown));
    case platform::SettingsAt::Refused: return fail(platform::unreadableFileText(path, file.reason));
    case platform::SettingsAt::Read: break;
    }
    const QVariantMap& ini = file.values;
    BenchDescription d;
    // The key is optional; without it the default of BenchDescription stays.
    if (ini.contains(QStringLiteral("Bench/Acceleration"))) {
        bool ok = false;
        d.acceleration = ini.value(QStringLiteral("Bench/Acceleration")).toString().trimmed().toDouble(&ok);
        // The condition is written as a negated range so that "nan" is refused as well: both
        // comparisons are false for it.
        if (!ok || !(d.acceleration >= 1.0 && d.acceleration <= 100000.0))
            return fail(QStringLiteral("%1中的Bench/Acceleration应是1到100000的数").arg(shown));
    }
    std::set<int> chips;
    std::set<QString> serials;
    for (int n = 1; n <= kMaxUnits; ++n) {
        const QString group = QStringLiteral("Unit%1/").arg(n);
        // Numbering has to be without gaps: with Unit1 and Unit3 present, reading stops at the
        // missing Unit2 and Unit3 is ignored. The slash in the prefix keeps Unit1 from matching
        // keys of Unit10.
        if (std::none_of(ini.keyBegin(), ini.keyEnd(), [&](const QString& key) { return key.startsWith(group); }))
            break;
        UnitDescription u;
        int dataLength = kDefaultDataLength;
        // The chain stops at the first bad value, so the reason names that one. DataLength alone
        // may be missing and then keeps its default.
        if (!readInt(shown, ini, group + "Chip", 0, platform::ChipLibrary::kMaxChips - 1, &u.chip, &why)
            || !readInt(shown, ini, group + "Channels", 1, 64, &u.identity.channels, &why)
            || !readInt(shown, ini, group + "PressureClass", 0, 2, &u.identity.pressureClass, &why)
            || !readInt(shown, ini, group + "BeamType", 1, 2, &u.identity.beamType, &why)
            || !readInt(shown, ini, group + "DataLength", 1, 65535, &dataLength, &why, true))
            return fail(why);
        u.dataLength = static_cast<std::uint16_t>(dataLength);
        u.identity.serial = ini.value(group + "Serial").toString().trimmed();
        // Exactly six ASCII digits are required because the serial becomes part of the state
        // file's name and fills six single bytes in configRecord.
        const bool digits = u.identity.serial.size() == 6
            && std::all_of(u.identity.serial.begin(), u.identity.serial.end(), [](QChar c) { return c >= '0' && c <= '9'; });
        if (!digits)
            return fail(QStringLiteral("%1中的%2Serial应是六位十进制数字").arg(shown, group));
        if (!chips.insert(u.chip).second)
            return fail(QStringLiteral("%1中芯片%2分给了两台采集器").arg(shown, QString::number(u.chip)));
        // State files are named by serial, so two units with the same one would overwrite each
        // other's state.
        if (!serials.insert(u.identity.serial).second)
            return fail(QStringLiteral("%1中序列号%2分给了两台采集器").arg(shown, u.identity.serial));
        d.units.push_back(u);
    }
    if (d.units.empty())
        return fail(QStringLiteral("%1中没有采集器（Unit1、Unit2……各节）").arg(shown));
    *description = d;
    return true;
}

// Builds the 64-byte record of one unit. It starts as spaces, and bytes 23 to 42 and 53 to 62 stay
// so. The serial must have at least six characters, since they are read by index without a check.
platform::Bytes configRecord(int unitNo, const UnitIdentity& identity, const QString& installDate)
{
    platform::Bytes r(64, ' ');
    // Writes the lowest byte first, whatever the machine's byte order: 1130, which is 0x046A, is
    // stored as 6A 04 00 00.
    auto put32 = [&r](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            r[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    r[0] = static_cast<std::uint8_t>(unitNo);
    for (int i = 0; i < 6; ++i)
        r[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(identity.serial.at(i).toLatin1());
    r[7] = static_cast<std::uint8_t>(identity.beamType);
    r[8] = 0;
    r[9] = static_cast<std::uint8_t>(identity.channels);
    r[10] = 0;
    // A pressure class is present when its range is above 0: the low class always, the
    // high class on a high-pressure unit.
    put32(11, 1130);
    put32(15, identity.pressureClass == 1 ? 1600 : 0);
    put32(19, identity.pressureClass == 2 ? 3150 : 0);
    // Cut to ten characters so that the date stays within bytes 43 to 52; a shorter one leaves
    // spaces behind it.
    const QByteArray date = installDate.toLatin1().left(10);
    for (int i = 0; i < date.size(); ++i)
        r[43 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(date.at(i));
    r[63] = 0;
    return r;
}

// Writes the three files one after another and stops at the first failure; those already written
// stay and are listed in made. The error pointer and both lists may be null.
bool writeDefaultInstallation(const QString& folder, bool overwrite, QString* error, QStringList* made, QStringList* kept)
{
    UnitIdentity first;
    first.serial = QStringLiteral("240101");
    first.channels = 64;
    first.pressureClass = 2;
    first.beamType = 1;
    UnitIdentity second;
    second.serial = QStringLiteral("240102");
    second.channels = 16;
    second.pressureClass = 0;
    second.beamType = 2;

    QString ini = QStringLiteral("; The simulated bench: one section per unit (see docs/bench.md).\n"
                                 "[Bench]\nAcceleration=60\n");
    int n = 1;
    for (const UnitIdentity& u : {first, second}) {
        // Sections count from 1 and chips from 0, so Unit2 gets Chip=1.
        ini += QStringLiteral("\n[Unit%1]\nChip=%2\nSerial=%3\nChannels=%4\nPressureClass=%5\nBeamType=%6\nDataLength=%7\n")
                   .arg(n).arg(n - 1).arg(u.serial).arg(u.channels).arg(u.pressureClass).arg(u.beamType).arg(kDefaultDataLength);
        ++n;
    }
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    struct File {
        QString name;
        QByteArray bytes;
    };
    const platform::Bytes pz1 = configRecord(1, first, date);
    const platform::Bytes pz2 = configRecord(2, second, date);
    const File files[] = {
        {QStringLiteral("bench.ini"), ini.toUtf8()},
        {QStringLiteral("pz1.sys"), QByteArray(reinterpret_cast<const char*>(pz1.data()), 64)},
        {QStringLiteral("pz2.sys"), QByteArray(reinterpret_cast<const char*>(pz2.data()), 64)},
    };
    QDir().mkpath(folder);
    for (const File& f : files) {
        const QString path = QDir(folder).filePath(f.name);
        // Without overwrite an existing file is reported as kept and its contents are not looked
        // at.
        if (!overwrite && QFileInfo::exists(path)) {
            if (kept)
                *kept << path;
            continue;
        }
        // Made with its mode also over a file Kavrel left read-only at its exit.
        platform::PreparedFile file(path);
        // Starting from Failed means that a write that does not succeed takes the same error path
        // as a failed publish.
        platform::CreateOutcome outcome = platform::CreateOutcome::Failed;
        if (file.write(f.bytes, platform::kSharedFileMode))
            outcome = file.publishWritten(platform::kSharedFileMode, overwrite);
        if (outcome == platform::CreateOutcome::Failed) {
            if (error)
                *error = file.error();
            return false;
        }
        // An outcome that is neither Failed nor Created is listed as kept, as for a file found in
        // place at publishing time.
        if (QStringList* list = outcome == platform::CreateOutcome::Created ? made : kept)
            *list << path;
    }
    return true;
}

// The chip library is held by reference and used again in the destructor, so it has to outlive the
// bench.
BenchSet::BenchSet(platform::SimulatedChipLibrary& chips) : chips_(chips) {}

BenchSet::~BenchSet()
{
    // Saving has to come first, because closing empties the list of units. There is nobody left to
    // tell of a failure, so no error text is asked for.
    saveState(nullptr);
    closeWithoutSaving();
}

// Unsaved changes are dropped. It can be called twice: the second time there are no units and no
// lock left.
void BenchSet::closeWithoutSaving()
{
    for (const Plugged& p : units_)
        chips_.pull(p.chip, false);
    units_.clear();
    // Removed while still locked, so that no other bench takes the folder meanwhile; it
    // goes only when empty.
    if (lock_ && madeFolder_)
        QDir().rmdir(lockedFolder_);
    lock_.reset();
}

namespace {

// Why the units are not this bench's: who runs them, and the way out for each holder.
QString heldText(const QString& folder, const std::vector<platform::LockHolder>& holders)
{
    const QString who = platform::holdersText(holders, QStringLiteral("另一个模拟试验台"));
    QString wayOut;
    // The first holder decides the advice. An empty list gives an empty name, which matches
    // neither program and leads to the general text, so front() is not called on an empty list.
    const QString program = holders.empty() ? QString() : holders.front().program;
    if (program == QLatin1String("Kavrel"))
        wayOut = QStringLiteral("请先关闭Kavrel；要在Kavrel关闭时让试验继续，在settings.ini中设[Link] Chip=socket，"
                                "由kavrel-bench运行采集器，Kavrel通过它使用采集器。");
    else if (program == QLatin1String("kavrel-bench"))
        // A bench started under nohup, or from a terminal since closed, takes no commands:
        // SIGTERM ends it as quit does, saving its units first.
        wayOut = QStringLiteral("请先结束kavrel-bench（输入quit）；要让Kavrel使用kavrel-bench运行的采集器，"
                                "在settings.ini中设[Link] Chip=socket。kavrel-bench不接受命令时（用nohup启动，"
                                "或它的终端已关闭），用kill %1结束它，它会像quit一样先保存采集器的状态。")
                     .arg(holders.front().pid);
    else
        wayOut = QStringLiteral("请先结束%1。").arg(who);
    return QStringLiteral("模拟试验台的采集器（%1）正由%2运行，没有读写任何状态文件。%3")
        .arg(QDir::toNativeSeparators(folder), who, wayOut);
}

} // namespace

bool BenchSet::lock(QString* error)
{
    return takeUnits(error, true);
}

bool BenchSet::takeUnits(QString* error, bool describedHere)
{
    // Calling again while the lock is held succeeds at once, which lets open() follow an earlier
    // lock().
    if (lock_)
        return true;
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("模拟试验台无法启动：%1").arg(why);
        return false;
    };
    // A start that cannot go on makes nothing: no program folder (a mistyped name is told
    // as missing) and no bench/ beside a missing description.
    const QString home = platform::programFolder();
    if (!QFileInfo(home).isDir())
        return fail(QStringLiteral("程序文件夹%1不存在（由--home或环境变量KAVREL_HOME给出），没有建立任何文件夹。"
                                   "请检查文件夹名；还没有安装时，请先用kavrel-setup --home <文件夹>建立安装。")
                        .arg(QDir::toNativeSeparators(home)));
    const QString description = platform::programPath(QStringLiteral("bench.ini"));
    QString why;
    // Skipped when the caller brings its own description. Only a missing file is refused here; one
    // that exists but cannot be read is reported by readBenchDescription with its reason.
    if (describedHere && platform::regularFileAt(description, why) == platform::FileAt::Nothing)
        return fail(QStringLiteral("没有试验台说明文件%1。运行kavrel-setup --home %2（不带其他选项）会补建它。")
                        .arg(QDir::toNativeSeparators(description), QDir::toNativeSeparators(home)));
    const QString folder = platform::programPath(QStringLiteral("bench"));
    std::vector<platform::LockHolder> holders;
    bool made = false;
    lock_ = platform::FolderLock::takeFolder(folder, holders, why, platform::FolderLock::Making::Itself, &made);
    if (!lock_) {
        // No lock and no reason means that someone else holds the folder, so the text names the
        // holders; otherwise the reason itself is passed on.
        if (why.isEmpty()) {
            if (error)
                *error = heldText(folder, holders);
            return false;
        }
        return fail(why);
    }
    lockedFolder_ = folder;
    // Remembered so that closing removes the folder only if this bench made it.
    madeFolder_ = made;
    return true;
}

QString BenchSet::statePath(const QString& serial)
{
    return platform::programPath(QStringLiteral("bench/unit-%1.state").arg(serial));
}

bool BenchSet::open(QString* error)
{
    // The lock comes before the description is read, so a bench that is already running elsewhere
    // is reported first.
    if (!lock(error))
        return false;
    BenchDescription d;
    if (!readBenchDescription(platform::programPath(QStringLiteral("bench.ini")), &d, error))
        return false;
    return open(d, error);
}

bool BenchSet::open(const BenchDescription& description, QString* error)
{
    // A second open would add the units twice; closeWithoutSaving() has to empty the list first.
    if (!units_.empty()) {
        if (error)
            *error = QStringLiteral("模拟试验台已经打开");
        return false;
    }
    if (!takeUnits(error, false))
        return false;
    description_ = description;
    for (const UnitDescription& u : description.units) {
        Plugged p;
        p.chip = u.chip;
        p.unit = std::make_shared<Unit>(u.identity, u.dataLength);
        const QString path = statePath(u.identity.serial);
        // Never more than a state can hold, and never from a pipe or a device.
        const platform::RegularRead state = platform::readRegularFile(path);
        // Without a state file the unit simply starts afresh, and this is not recorded as a
        // problem.
        if (state.at != platform::FileAt::Nothing) {
            QString why = state.reason;
            const QByteArray& bytes = state.bytes;
            // A restore is tried only on bytes that were read, so the reason comes either from the
            // read or from the restore. Neither failure stops the opening: it is added to the
            // problems and the bench goes on.
            if (!state.read() || !p.unit->restore(platform::Bytes(bytes.begin(), bytes.end()), &why)) {
                const QString problem = QStringLiteral("模拟采集器%1的状态文件%2不能用：%3。采集器从头开始，")
                                            .arg(u.identity.serial, QDir::toNativeSeparators(path), why);
                QString notKept;
                // The file has to be moved away now, because the next save writes to the same path
                // and would replace it.
                const QString aside = keepDamaged(path, &notKept);
                problems_ << problem
                        + (aside.isEmpty() ? QStringLiteral("这个文件没能另存：%1").arg(notKept)
                                           : QStringLiteral("这个文件另存为%1").arg(QDir::toNativeSeparators(aside)));
            }
        }
        p.wire = std::make_shared<WireEnd>(p.unit);
        units_.push_back(p);
    }
    for (const Plugged& p : units_) {
        // The reporter is set before the unit is plugged in, so that messages caused by traffic on
        // the wire already go through say(). It holds this object's address.
        p.unit->setReporter([this](const QString& text) { say(text); });
        chips_.plug(p.chip, p.wire);
    }
    return true;
}

void BenchSet::say(const QString& text) const
{
    if (unitMessage)
        unitMessage(text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Takes unit time as it is; elapse() is the one that applies the acceleration.
void BenchSet::advance(std::int64_t unitMs)
{
    for (const Plugged& p : units_)
        p.unit->advance(unitMs);
}

void BenchSet::elapse(std::int64_t wallMs)
{
    if (wallMs <= 0)
        return;
    // The fraction is carried over so that short steps lose nothing. At acceleration 1.5 a first
    // step of 1 ms gives 1.5, so 1 is passed on and 0.5 kept; the next gives 2.0 and passes on 2,
    // together 3 for 2 ms of wall time.
    const double exact = static_cast<double>(wallMs) * description_.acceleration + unitRemainder_;
    const double whole = std::floor(exact);
    unitRemainder_ = exact - whole;
    advance(static_cast<std::int64_t>(whole));
    wallSinceSave_ += wallMs;
    if (wallSinceSave_ >= kSaveEveryWallMs) {
        // Reset before the save and whatever its result, so a failed save is tried again after the
        // next interval and not at each call.
        wallSinceSave_ = 0;
        QString why;
        // The same reason is recorded and announced once, even if the save keeps failing at each
        // interval.
        if (!saveState(&why) && !problems_.contains(why)) {
            problems_ << why;
            if (saveFailed)
                saveFailed(why);
        }
    }
}

// Goes through the whole list even after a failure, so one unit's bad file does not cost the
// others their state. The reasons are joined, one to a line.
bool BenchSet::saveState(QString* error)
{
    QStringList failed;  // every unit whose state could not be saved, with the reason
    for (const Plugged& p : units_) {
        const platform::Bytes bytes = p.unit->save();
        QString why;
        if (!writeAtomically(statePath(p.unit->identity().serial),
                             QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())), &why,
                             platform::kPrivateFileMode))
            failed << why;
    }
    if (!failed.isEmpty() && error)
        *error = failed.join(QLatin1Char('\n'));
    return failed.isEmpty();
}

// Only the chip is pulled: the unit stays in the list, so it goes on advancing and being saved. An
// index out of range throws.
void BenchSet::pull(int i)
{
    chips_.pull(units_.at(static_cast<std::size_t>(i)).chip);
}

// Puts the same wire end back, so the unit carries on with the state it has; a chip that is still
// plugged in is left alone.
void BenchSet::plug(int i)
{
    const Plugged& p = units_.at(static_cast<std::size_t>(i));
    if (!chips_.isPlugged(p.chip))
        chips_.plug(p.chip, p.wire);
}

} // namespace bench

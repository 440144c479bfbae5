#pragma once
// The first step of saving a run: the run image goes to disk before anything else (a
// raw data file in \DataBak, complete with blank channel headers and its trailer, and the
// last-image file \data.dat), then it is decoded with the parameters the unit was sent,
// the channel headers are filled in, and on failure the progress log is written to
// \errlog.log. Every file is synced; a raw data file never replaces another.
#include "records/rawdatafile.h"
#include "records/rundecode.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace records {

// What the send copy of a unit's parameter database says about its channels.
struct SendCopy {
    std::vector<ChannelParams> channels;  // from BH and TDTZ, row c = channel c
    int HDMJ = 0;                         // TYCS.HDMJ
};

// Reads the send copy "\ini\SendGJ<n>.ini" of a unit (n = unit + 1).
class SendCopyReader {
public:
    virtual ~SendCopyReader() = default;
    // Nothing and *error set when the file cannot be read or lacks a table or column.
    virtual std::optional<SendCopy> read(int unit, QString* error) = 0;
};

struct RunBackup {
    // True once the image is on disk in both files: the records (as far as they were
    // decoded) may then be stored.
    bool imageOnDisk = false;
    QString rawFilePath;   // the raw data file actually written
    QString saveTime;      // "YYYY-MM-DD HH:mm:ss"
    DecodedRun run;        // the records decoded
    bool paramsRead = false;  // the send copy, P0 flag and unit number were read
    QString failure;       // empty when everything succeeded
    QStringList log;       // the progress log
    bool ok() const { return imageOnDisk && failure.isEmpty(); }
};

// "YYYY-MM-DD HH:mm:ss"
QString saveTimeText(const QDateTime& time);

// Unit number of unit index `unit` from \ini\Tai.ini (line unit + 1); nothing with
// *error set when the file or line is missing or the number lies outside 0..255.
std::optional<int> readUnitNumber(int unit, QString* error);
// The same from the unit-number file at `path`.
std::optional<int> readUnitNumberFrom(const QString& path, int unit, QString* error);

// P0 flag from \ini\SendP0<n>.ini: its first byte; a missing or empty file gives 0.
// Nothing with *error set when the file is there but cannot be read.
std::optional<int> readP0Flag(int unit, QString* error);

// Test hook standing in for a kill: while a scope lives, MakeRunBackup returns right after
// the step named, leaving the files as a killed program would.
enum class BackupStep {
    None,
    RawFilePlaced,     // the raw data file is in place with blank channel headers
    LastImageWritten,  // \data.dat written too
    Decoded,           // decoded, the channel headers not yet filled in
};
class BackupStopScope {
public:
    explicit BackupStopScope(BackupStep step);
    ~BackupStopScope();
    BackupStopScope(const BackupStopScope&) = delete;
    BackupStopScope& operator=(const BackupStopScope&) = delete;
};

RunBackup MakeRunBackup(const platform::Bytes& image, int unit, const QDateTime& now, SendCopyReader& sendCopy);

// The name a new raw data file of `stem` gets in `folder`, never an earlier file's:
// "<stem>.cjq", else "<stem> (2).cjq", " (3)", ..., the first that no file has and that
// is not in `taken` (names found taken although they looked free: another save took the
// name meanwhile, or a dangling link that QFileInfo does not see).
QString uniqueRawFilePath(const QString& folder, const QString& stem, const QStringList& taken);

} // namespace records

#pragma once
// Making an installation (kavrel-setup): the folder tree, the parameter databases of the
// two units with their default rows, and settings.ini with the database password and
// the access-code hashes. The bench description and the record-database templates are
// written by their own subsystems.
#include "platform/folderlock.h"
#include "platform/installation.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace params {

// The steps of a database password change, for the fault hook of SetupRequest.
enum class RekeyStep {
    Copy,      // a copy of one database keyed with the new password is made and checked
    KeepOld,   // the database is kept aside under a second name
    Swap,      // the copy takes the database's place
    Settings,  // settings.ini is replaced by one holding the new password
    DropOld,   // the kept old files are removed (false leaves them, as a failed removal)
};

struct SetupRequest {
    QString folder;                          // the program folder
    bool overwrite = false;                  // replace files that exist
    // New values; unset keeps the installation's value (or takes the default when there is none).
    std::optional<QString> databasePassword;
    // The password the databases are keyed with, for an installation whose settings.ini
    // holds none (or one that opens none of them); refused as not needed where the
    // password of settings.ini opens them.
    std::optional<QString> currentDatabasePassword;
    std::optional<QString> serviceCode;
    std::optional<QString> expertCode;
    int codeIterations = 0;                  // 0: the standard count
    // The lock of this kavrel-setup run on the folder (platform::FolderLock::takeSetupRun),
    // when the caller holds it for the whole run; null: taken here for the call.
    const platform::FolderLock* runLock = nullptr;
    // What refuses the run at the files that other subsystems write for it (empty: nothing),
    // asked once settings.ini and every path are judged, before anything is changed.
    std::function<QString()> otherRefusal;
    // Test hook standing in for a failure (a full disk, a refused rename): asked before
    // each step of a password change; false makes that step fail.
    std::function<bool(RekeyStep, const QString& file)> rekeyFault;
};

// What recoverInterruptedPasswordChange did.
struct RecoveryResult {
    QStringList restored;  // databases put back as they were before the interrupted change
    QStringList removed;   // kept old files of a change that was complete
    QStringList discarded; // the change's keyed copies and prepared settings.ini, removed
    QString error;         // what could not be put back or judged, with the reason; empty: none
    // Kept files of the dead change are still there: the installation may be split between
    // two passwords, and no program may open or write its databases until it is judged.
    bool unjudged = false;
    // The folder could not be taken alone (another program holds it): nothing was done.
    bool folderHeld = false;
};

struct SetupResult {
    QStringList made;     // files written
    QStringList kept;     // files that existed and were left alone
    QStringList rekeyed;  // databases given the new password
    QStringList madePrivate;  // kept files that others could read, set back to 0600
    RecoveryResult recovered;  // what a password change killed earlier had left
    // The password the installation's databases open with as the run leaves them (new
    // databases are keyed with it); empty when the run stopped before it was known.
    QString databasePassword;
    // folder.lock, held exclusively by a run that changes the database password or makes
    // or replaces a file of the installation other than settings.ini (null: by no other
    // run). The caller keeps it until the last file of the run is written (the record
    // templates, ini/Tai.ini and the bench's files come after makeInstallation).
    std::unique_ptr<platform::FolderLock> folderLock;
};

// The defaults written when nothing else is asked for (documented in kavrel-setup --help).
QString defaultDatabasePassword();
QString defaultServiceCode();
QString defaultExpertCode();

// One of the paths of an installation that kavrel-setup makes or re-keys, and what is there.
struct DatabasePath {
    enum class At {
        Nothing,  // no file: made by kavrel-setup or when first needed (a link to
                  // nothing when `link` is the path itself)
        File,     // a regular file (through a link when `link` is set)
        Refused,  // no regular file (a directory, a pipe, a socket, a device, a link to
                  // one of them) or not to be judged; `reason` says why
    };
    QString path;
    At at = At::Nothing;
    // The symbolic link on the way from the program folder to the file: the path itself,
    // or the folder ini/ or Data/ it lies in; empty when there is none. The program folder
    // itself may be reached through a link; a disk mounted at Data/ is no link.
    QString link;
    QString reason;
};

// Every database path of an installation, judged: the parameter databases and their send
// copies of both units, the record templates and the record databases.
std::vector<DatabasePath> installationDatabases(const QString& folder);

// A password change killed midway leaves, beside each database it reached, the old file
// kept as ".<name>.kavrel-setup-<pid>.old". Its kept files (of a process that is gone) are
// judged for the installation as a whole, with each password in turn: the one `settings`
// (the verdict on the folder's settings.ini) holds, where it holds one; then `given` (the
// password given for its databases), where one is given; where settings.ini holds none
// and none is given, the default. The kept files are removed where every database of the
// installation opens with it as it is, put back where every one would then open with it
// (a database whose kept file is gone as it is). Where no password decides, or settings.ini
// cannot be read, nothing is done, and `error` names each database with its kept file, each
// file that cannot be read at all with the reason, and the way out: for those, what the
// main run says for them; where the databases fail on their key, the other password of the
// change, judged from what the passwords tried open. The change's other leftovers are
// removed once none of its kept files is left: the copies keyed with its new password
// (".<name>.keying-XXXXXX") and the new settings.ini it had prepared
// (".settings.ini.<program>-<pid>.tmp" of a process that is gone), which holds the new
// password in clear text. Done under the exclusive folder lock, so that no password change
// runs meanwhile; when another program holds the folder, nothing is done (`folderHeld`), and
// kept files found then leave the change unjudged, `error` naming who holds the folder.
// `unjudged` tells whether kept files remain when it returns, for whatever reason.
RecoveryResult recoverInterruptedPasswordChange(const QString& folder, const platform::SettingsFile& settings,
                                                const std::optional<QString>& given = std::nullopt);

// Makes or completes the installation. One run at a time: the run lock of the folder is
// held throughout (a second run is refused at once). Before anything is made or changed
// it refuses, changing nothing (beyond putting right a change killed midway, first):
// - a path it would make or re-key that holds no regular file (of every kind, at every
//   file it lists), a folder of the tree that cannot be made, and a link to nothing at a
//   file it would make;
// - a symbolic link (at the file, or at ini/ or Data/) where it would write or re-key
//   through it: a password change stops at any link on the way to a database, --force at
//   any link on the way to any of its files, any run at a link where it would make or
//   write a file; it writes no file and sets no mode outside the folder through a link;
// - a run that writes settings.ini or keys a database, when an existing database does not
//   open with the password that opens the databases: settings.ini's; where it holds none,
//   or one that does not open them, `currentDatabasePassword`; where it holds none and
//   that is not given, the default. Exempt: a database that opens without a password (or a
//   file too short to be one), and with `overwrite` the files --force makes again. Each is
//   opened once.
// While Kavrel or Rondix runs on the folder (holding folder.lock shared) a run writes
// settings.ini and nothing else: one that would change the database password or make or
// replace another file of the installation (a missing one, or every one with `overwrite`)
// takes folder.lock exclusively before anything is changed and hands it over in
// `result.folderLock`; where it cannot, it changes nothing and names what it would have
// written and the programs that hold the folder.
// A new database password is given to exactly the installation's databases
// (installationDatabases), all or none: every re-keyed copy
// is made and checked first, then the copies take the files' places with the old files
// kept aside until settings.ini holds the new password (a change killed midway is put
// right first, by recoverInterruptedPasswordChange, with settings.ini's password and then
// `currentDatabasePassword`); on any failure every file and settings.ini are as they were. A database
// without a password is left for its first open to key, a file too short to be one as it is. With `overwrite`, settings.ini
// is written afresh but keeps the installation's database password unless a new one is
// asked for, so that the record databases stay readable; the access-code hashes and the
// [Link] choices are kept likewise unless their own values are given. A kept settings.ini
// that others could read is set back to 0600. False with `error` (never holding a secret).
[[nodiscard]] bool makeInstallation(const SetupRequest& request, SetupResult& result, QString& error);

} // namespace params

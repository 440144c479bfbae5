#pragma once
// Making an installation (kavrel-setup): the folder tree, the parameter databases of the
// two units with their default rows, and settings.ini with the database password and
// the access-code hashes. The bench description and the record-database templates are
// written by their own subsystems.
#include <QString>
#include <QStringList>
#include <functional>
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
    std::optional<QString> serviceCode;
    std::optional<QString> expertCode;
    int codeIterations = 0;                  // 0: the standard count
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
};

struct SetupResult {
    QStringList made;     // files written
    QStringList kept;     // files that existed and were left alone
    QStringList rekeyed;  // databases given the new password
    QStringList madePrivate;  // kept files that others could read, set back to 0600
    RecoveryResult recovered;  // what a password change killed earlier had left
};

// The defaults written when nothing else is asked for (documented in kavrel-setup --help).
QString defaultDatabasePassword();
QString defaultServiceCode();
QString defaultExpertCode();

// One of the database paths of an installation and what is there.
struct DatabasePath {
    enum class At {
        Nothing,  // no file: made by kavrel-setup or when first needed (a link to
                  // nothing when `linked`)
        File,     // a regular file (through a link when `linked`)
        Refused,  // no regular file (a directory, a pipe, a socket, a device, a link to
                  // one of them) or not to be judged; `reason` says why
    };
    QString path;
    At at = At::Nothing;
    bool linked = false;  // the path is a symbolic link (whatever it leads to)
    QString reason;
};

// Every database path of an installation, judged: the parameter databases and their send
// copies of both units, the record templates and the record databases.
std::vector<DatabasePath> installationDatabases(const QString& folder);

// What stops a run at the installation's database paths, one line a path; empty: none.
// Any path that holds no regular file stops it; with `passwordChange` so does a symbolic
// link, whether its target is there or not: a database reached through a link would be
// re-keyed in another installation's place (or come back from an unmounted disk keyed
// with a password stored nowhere).
QString databasePathProblems(const std::vector<DatabasePath>& paths, bool passwordChange);

// A password change killed midway leaves, beside each database it reached, the old file
// kept as ".<name>.kavrel-setup-<pid>.old". For every such file whose process is gone:
// when it opens with `password` (the one settings.ini holds), the change never reached
// settings.ini and the kept file goes back over the database; when it does not and the
// database does, the change was complete and the kept file is removed. Anything else
// stays as it is and is told in `error`. The change's other leftovers are removed too:
// the copies keyed with its new password (".<name>.keying-XXXXXX") and the new
// settings.ini it had prepared (".settings.ini.<program>-<pid>.tmp" of a process that is
// gone), which holds the new password in clear text. Done under the exclusive folder
// lock, so that no password change runs meanwhile; when another program holds the
// folder (it made this recovery as it started), nothing is done.
RecoveryResult recoverInterruptedPasswordChange(const QString& folder, const QString& password);

// Makes or completes the installation; a database path that databasePathProblems refuses
// stops it before anything is made or changed. A new database password is given to exactly
// the installation's databases (installationDatabases), all or none, while no Kavrel or
// Rondix runs on the folder (the folder lock is taken exclusively): every re-keyed copy
// is made and checked first, then the copies take the files' places with the old files
// kept aside until settings.ini holds the new password (a change killed midway is put
// right first, by recoverInterruptedPasswordChange); on any failure every file and
// settings.ini are as they were. With `overwrite`, settings.ini
// is written afresh but keeps the installation's database password unless a new one is
// asked for, so that the record databases stay readable; the access-code hashes and the
// [Link] choices are kept likewise unless their own values are given. A kept settings.ini
// that others could read is set back to 0600. False with `error` (never holding a secret).
[[nodiscard]] bool makeInstallation(const SetupRequest& request, SetupResult& result, QString& error);

} // namespace params

#pragma once
// Making an installation (kavrel-setup): the folder tree, the parameter databases of the
// two units with their default rows, and settings.ini with the database password and
// the access-code hashes. The bench description and the record-database templates are
// written by their own subsystems.
#include <QString>
#include <QStringList>
#include <optional>

namespace params {

struct SetupRequest {
    QString folder;                          // the program folder
    bool overwrite = false;                  // replace files that exist
    // New values; unset keeps the installation's value (or takes the default when there is none).
    std::optional<QString> databasePassword;
    std::optional<QString> serviceCode;
    std::optional<QString> expertCode;
    int codeIterations = 0;                  // 0: the standard count
};

struct SetupResult {
    QStringList made;     // files written
    QStringList kept;     // files that existed and were left alone
    QStringList rekeyed;  // databases given the new password
    QStringList madePrivate;  // kept files that others could read, set back to 0600
};

// The defaults written when nothing else is asked for (documented in kavrel-setup --help).
QString defaultDatabasePassword();
QString defaultServiceCode();
QString defaultExpertCode();

// Makes or completes the installation. A new database password is given to every
// database of the installation first; when one of them cannot take it, those already
// changed get the old one back and nothing else is done. With `overwrite`, settings.ini
// is written afresh but keeps the installation's database password unless a new one is
// asked for, so that the record databases stay readable; the access-code hashes and the
// [Link] choices are kept likewise unless their own values are given. A kept settings.ini
// that others could read is set back to 0600. False with `error` (never holding a secret).
[[nodiscard]] bool makeInstallation(const SetupRequest& request, SetupResult& result, QString& error);

} // namespace params

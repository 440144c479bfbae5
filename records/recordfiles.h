#pragma once
// The record database files as Kavrel and Rondix make them. Both programs may save at the
// same moment, so a file is made in a temporary named after the program and its process
// id and moved into place only where no file is; what another program made is used, never
// replaced.
#include <QString>

namespace platform {
class PreparedFile;
}

namespace records {

// Writes a copy of the template `templatePath` into the temporary of `copy` (mode 0600,
// synced). The caller fills it and moves it into place. False with `error`.
[[nodiscard]] bool prepareTemplateCopy(platform::PreparedFile& copy, const QString& templatePath, QString& error);

// \Data\GJData.dat (`target`) made from the template `templatePath` when missing. True
// when a database is there afterwards: the one made here, or one another program made
// meanwhile. False with `error` naming the file and the reason.
[[nodiscard]] bool ensureRecordDatabase(const QString& target, const QString& templatePath, QString& error);

// Removes what killed saves left in \Data and \DataBak: temporaries (and their journals)
// of processes that no longer run. A live program's temporaries stay.
void removeSaveLeftovers();

} // namespace records

#pragma once
// A prompter that, whenever a box is shown, tries to take the write lock of a database
// from a second connection that does not wait: it tells whether a box was shown while
// the program held the database locked (a box left open would then block every other
// writer). Header-only, for the test programs that link the database gateway.
#include "params/database.h"
#include "platform/prompter.h"

#include <QFile>
#include <vector>

namespace testsupport {

class WriteLockProbe : public platform::FakePrompter {
public:
    WriteLockProbe(QString databasePath, QString password)
        : path_(std::move(databasePath)), password_(std::move(password))
    {
    }

    platform::BoxAnswer message(const platform::MessageBoxSpec& box) override
    {
        lockedAtBox_.push_back(databaseLocked());
        return FakePrompter::message(box);
    }

    // One entry per box shown: true when the database was write-locked meanwhile.
    const std::vector<bool>& lockedAtBox() const { return lockedAtBox_; }

private:
    bool databaseLocked() const
    {
        if (!QFile::exists(path_))
            return false;
        params::Database db;
        QString error;
        if (!params::OpenJetDatabase(db, path_, password_, error))
            return true;  // a file being written cannot be read: count it as locked
        if (!db.exec("PRAGMA busy_timeout = 0", error))
            return true;
        if (!db.exec("BEGIN IMMEDIATE", error))
            return true;
        return !db.exec("ROLLBACK", error);
    }

    QString path_;
    QString password_;
    std::vector<bool> lockedAtBox_;
};

} // namespace testsupport

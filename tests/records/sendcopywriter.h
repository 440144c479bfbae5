#pragma once
// Writes a unit's send copy in tests as the parameter store writes a parameter database:
// a keyed file with the schema and the rows of a record.
#include "params/database.h"
#include "params/paramdb.h"
#include "params/sendfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

namespace testsupport {

// The password of settings.ini in `home`.
inline void setDatabasePassword(const QString& home, const QString& password)
{
    QSettings ini(home + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Database/Password"), password);
}

inline void writeSendCopy(int unit, const params::CS_Record& record, const QString& password)
{
    const QString path = params::sendGJPath(static_cast<std::uint8_t>(unit));
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    params::Database db;
    QString error;
    ASSERT_TRUE(params::createKeyedDatabase(db, path, password, error)) << error.toStdString();
    ASSERT_TRUE(params::createParamDbSchema(db, error)) << error.toStdString();
    ASSERT_TRUE(params::insertParamDbRows(db, record, params::T90_FixedTime{}, error)) << error.toStdString();
}

// Runs statements on the send copy of `unit`.
inline void changeSendCopy(int unit, const QString& password, const char* sql)
{
    params::Database db;
    QString error;
    ASSERT_TRUE(params::OpenJetDatabase(db, params::sendGJPath(static_cast<std::uint8_t>(unit)), password, error))
        << error.toStdString();
    ASSERT_TRUE(db.exec(sql, error)) << error.toStdString();
}

} // namespace testsupport

#pragma once
// The program folder and the installation settings (settings.ini).
#include <QString>
#include <QVariantMap>

namespace platform {

// $KAVREL_HOME when set, else the folder of the executable. Kavrel and Rondix share it.
QString programFolder();

// A path below the program folder. The system names its files Windows-style
// ("\ini\GJ1.ini"); both separators are accepted and a leading one is optional.
QString programPath(const QString& relative);

enum class ChipKind { Bench, Socket, Ch341 };

struct Settings {
    QString databasePassword;       // [Database] Password
    QString serviceCodeHash;        // [Access] ServiceCode
    QString expertCodeHash;         // [Access] ExpertCode
    ChipKind chip = ChipKind::Bench;  // [Link] Chip = bench | socket | ch341
    QString chipProblem;            // set when [Link] Chip holds an unknown value
    QString benchSocket;            // [Link] BenchSocket, absolute path
    QString problem;                // settings.ini missing, unreadable or without a database password
};

// Path of settings.ini in the program folder.
QString settingsPath();

// The verdict on a settings.ini: missing, refused (`reason` says why), or read.
enum class SettingsAt { Missing, Refused, Read };
struct SettingsFile {
    SettingsAt at = SettingsAt::Missing;
    QString path;
    QString reason;      // Refused: the system's reason, "它是<kind>，不是普通文件", too large, or not INI
    QVariantMap values;  // Read: every key ("Section/Key") with its value as QSettings gives it
};

// Judges and reads the settings.ini at `path`. It is opened for reading first, as every
// reader opens a file (platform/regularfile.h): a pipe, a device, a file larger than 16 MB
// or one the user may not read is refused with its reason before QSettings sees it, which
// would take an unreadable file for an empty one. What QSettings then cannot read or
// parse is refused too.
SettingsFile readSettingsFile(const QString& path);

// The way to a new installation, as the programs name it where they find none: kavrel-setup
// with a folder of its own (a bare kavrel-setup would make it beside the program, in the
// build tree), then KAVREL_HOME naming that folder. The command stands on a line of its
// own, so that a box never breaks it.
QString newInstallationWayOut();

// The settings a verdict gives. Missing keys, and a missing or refused file, give the
// defaults above (empty secrets, the in-process bench, run/bench.sock in the program
// folder); `problem` tells a missing or refused file and one without a database password.
Settings settingsFrom(const SettingsFile& file);

// settingsFrom(readSettingsFile(settingsPath())).
Settings readSettings();

} // namespace platform

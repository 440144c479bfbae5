#pragma once
// The program folder and the installation settings (settings.ini).
#include <QString>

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

// Reads settings.ini of the program folder. A missing file or key gives the defaults
// above (empty secrets, the in-process bench, run/bench.sock in the program folder); so does
// one that is no regular file or larger than 16 MB, which is not read at all (`problem`
// says why).
Settings readSettings();

} // namespace platform

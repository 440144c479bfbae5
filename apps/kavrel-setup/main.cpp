// kavrel-setup: makes an installation of Kavrel in the program folder.
#include "bench/benchset.h"
#include "params/installsetup.h"
#include "records/installfiles.h"
#include "platform/folderlock.h"
#include "platform/installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

const char* const kUsage =
    "usage: kavrel-setup [--home DIR] [--force] [--unit-numbers N1,N2] [--current-database-password]\n"
    "                    [--database-password] [--service-code] [--expert-code]\n"
    "\n"
    "Makes an installation in DIR (default: $KAVREL_HOME, else the folder of the program):\n"
    "the folders ini/, Data/, DataBak/, Temporary/ and run/, the parameter databases\n"
    "ini/GJ1.ini and ini/GJ2.ini with default parameters for the units of the bench, and\n"
    "settings.ini (mode 0600), the empty record-database templates GJData.Bak and BXLData.Bak,\n"
    "the unit-number file ini/Tai.ini, and the description of the simulated bench (bench.ini,\n"
    "pz1.sys, pz2.sys). Databases and settings.ini are readable by their owner only (0600).\n"
    "Existing files are left alone unless --force is given.\n"
    "\n"
    "  --force              replace the files it makes; settings.ini is written afresh but\n"
    "                       keeps the installation's database password, service and expert\n"
    "                       code hashes and [Link] choices unless their own options are given\n"
    "  --unit-numbers N1,N2 the unit numbers (0-255) of units 1 and 2 in ini/Tai.ini (default 1,2);\n"
    "                       an ini/Tai.ini that holds other numbers is changed only with --force,\n"
    "                       which also makes the parameter databases again with default parameters\n"
    "  --current-database-password\n"
    "                       the password the databases are keyed with, for an installation whose\n"
    "                       settings.ini holds none (or one that does not open them): alone it is\n"
    "                       written into settings.ini; with --database-password the databases are\n"
    "                       re-keyed from it; with the other options settings.ini gets it. Used\n"
    "                       only if it opens every database; refused where settings.ini's opens them\n"
    "  --database-password  set a new database password; every database of the installation\n"
    "                       is given it, or nothing changes (refused while Kavrel or Rondix\n"
    "                       runs on the folder)\n"
    "  --service-code       set the service code (five letters, checked in upper case)\n"
    "  --expert-code        set the expert code (one to six characters, checked in lower case)\n"
    "\n"
    "Secrets are never taken from the command line: each option asks for its value on the\n"
    "terminal, or reads one line from standard input, one line for each option given: the\n"
    "current database password first, then the others in the order of the options above.\n"
    "Input that ends before a line ends the run (status 1), naming the option.\n"
    "\n"
    "A run that writes settings.ini or keys a database first opens every existing database\n"
    "with the password that opens them (settings.ini's; where it holds none, the one of\n"
    "--current-database-password, else the default; where its own does not open them, the one\n"
    "of --current-database-password only) and changes nothing when one does not open. A\n"
    "database that does not open for another reason (damaged, locked) is named with it.\n"
    "One run at a time: a second kavrel-setup on the folder is refused at once. While Kavrel\n"
    "or Rondix runs on the folder only settings.ini is written: a run that would make or\n"
    "replace any other file (--force, a missing file) or re-key the databases is refused and\n"
    "changes nothing.\n"
    "\n"
    "Defaults of a new installation: database password lighthousekey907864, service code\n"
    "QZWMB, expert code qzwmb (the codes are stored only as salted PBKDF2-SHA256 hashes).\n"
    "Change them after installing.\n";

bool readLine(std::string& line)
{
    if (!std::getline(std::cin, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// Tells that the input ended before the line of `option`, and the order of the lines.
void tellMissingLine(const char* option)
{
    std::fprintf(stderr,
                 "kavrel-setup: 没有读到%s的值，没有改动任何文件：输入在这一行之前就结束了。"
                 "给出的选项各读一行，次序是--current-database-password、--database-password、"
                 "--service-code、--expert-code\n",
                 option);
}

// The secret of `option` from the terminal (not echoed; a new one typed twice) or one line
// of standard input; none, told, when the input ends first or the two entries differ.
std::optional<QString> readSecret(const char* option, const char* what, bool typedTwice = true)
{
    if (!::isatty(STDIN_FILENO)) {
        std::string line;
        if (!readLine(line)) {
            tellMissingLine(option);
            return std::nullopt;
        }
        return QString::fromStdString(line);
    }
    termios old{};
    ::tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::string first;
    std::string second;
    std::fprintf(stderr, "%s: ", what);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    const bool gotFirst = readLine(first);
    if (typedTwice && gotFirst)
        std::fprintf(stderr, "\n%s (again): ", what);
    const bool gotSecond = gotFirst && (!typedTwice || readLine(second));
    if (!typedTwice)
        second = first;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fprintf(stderr, "\n");
    if (!gotSecond) {
        tellMissingLine(option);
        return std::nullopt;
    }
    if (first != second) {
        std::fprintf(stderr, "kavrel-setup: the two entries differ\n");
        return std::nullopt;
    }
    return QString::fromStdString(first);
}

const char* const kPutBack = "put back (a password change was cut short): ";
const char* const kRemovedLeftover = "removed leftover: ";

// What the recovery of a password change cut short did, for a run that then fails: it is
// told whatever follows.
void tellRecovery(const params::RecoveryResult& recovered)
{
    QTextStream out(stdout);
    for (const QString& f : recovered.restored)
        out << kPutBack << QDir::toNativeSeparators(f) << '\n';
    for (const QString& f : recovered.removed + recovered.discarded)
        out << kRemovedLeftover << QDir::toNativeSeparators(f) << '\n';
}

// Every file of a run that went through, each named once, by what was done to it last: a
// database put back and then made again is written, one put back and then given the new
// password has it, one put back and left alone is put back, not kept; a kept settings.ini
// whose mode was set back is named for that.
void tellFiles(const params::SetupResult& result)
{
    // A file in several lists is told in the one of lowest rank: what the run did to it
    // last (made again after its new password, given one after it was put back), or what it
    // did rather than leaving it alone.
    struct Told {
        const char* label;
        QStringList files;
        int rank;
    };
    const Told told[] = {
        {kPutBack, result.recovered.restored, 2},
        {kRemovedLeftover, result.recovered.removed + result.recovered.discarded, 3},
        {"new password: ", result.rekeyed, 1},
        {"written: ", result.made, 0},
        {"kept:    ", result.kept, 5},
        {"mode set back to 0600: ", result.madePrivate, 4},
    };
    QHash<QString, int> rankOf;
    for (const Told& t : told)
        for (const QString& f : t.files) {
            const QString key = QDir::cleanPath(f);
            rankOf[key] = std::min(rankOf.value(key, t.rank), t.rank);
        }
    QTextStream out(stdout);
    for (const Told& t : told)
        for (const QString& f : t.files)
            if (const QString key = QDir::cleanPath(f); rankOf.value(key, -1) == t.rank) {
                out << t.label << QDir::toNativeSeparators(f) << '\n';
                rankOf.remove(key);  // once, also when a list holds it twice
            }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    params::SetupRequest request;
    bool wantCurrent = false;
    bool wantPassword = false;
    bool unitNumbersGiven = false;
    bool wantService = false;
    bool wantExpert = false;
    std::array<int, 2> unitNumbers{1, 2};
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--unit-numbers") && i + 1 < args.size()) {
            const QStringList parts = args[++i].split(QLatin1Char(','));
            bool ok = parts.size() == 2;
            for (int u = 0; ok && u < 2; ++u) {
                unitNumbers[static_cast<std::size_t>(u)] = parts[u].trimmed().toInt(&ok);
                ok = ok && unitNumbers[static_cast<std::size_t>(u)] >= 0 && unitNumbers[static_cast<std::size_t>(u)] <= 255;
            }
            if (!ok) {
                std::fprintf(stderr, "kavrel-setup: --unit-numbers takes two numbers 0-255, e.g. 1,2\n");
                return 2;
            }
            unitNumbersGiven = true;
        } else if (a == QLatin1String("--home") && i + 1 < args.size()) {
            request.folder = args[++i];
        } else if (a == QLatin1String("--force")) {
            request.overwrite = true;
        } else if (a == QLatin1String("--current-database-password")) {
            wantCurrent = true;
        } else if (a == QLatin1String("--database-password")) {
            wantPassword = true;
        } else if (a == QLatin1String("--service-code")) {
            wantService = true;
        } else if (a == QLatin1String("--expert-code")) {
            wantExpert = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "kavrel-setup: unknown argument %s (secrets are never given on the command line)\n\n%s",
                         qPrintable(a), kUsage);
            return 2;
        }
    }
    if (request.folder.isEmpty())
        request.folder = platform::programFolder();
    request.folder = QDir(request.folder).absolutePath();

    // The current password first, whatever the order on the command line: a script knows
    // how many lines to send and in which order.
    if (wantCurrent
        && !(request.currentDatabasePassword =
                 readSecret("--current-database-password", "Current database password", false)))
        return 1;
    if (wantPassword && !(request.databasePassword = readSecret("--database-password", "New database password")))
        return 1;
    if (wantService && !(request.serviceCode = readSecret("--service-code", "New service code")))
        return 1;
    if (wantExpert && !(request.expertCode = readSecret("--expert-code", "New expert code")))
        return 1;

    // Held until the end: the files of the other subsystems are written inside the run too.
    QString error;
    const std::unique_ptr<platform::FolderLock> runLock = platform::FolderLock::takeSetupRun(request.folder, error);
    if (!runLock) {
        std::fprintf(stderr, "kavrel-setup: %s\n", qPrintable(error));
        return 1;
    }
    request.runLock = runLock.get();
    if (unitNumbersGiven && !request.overwrite) {
        request.otherRefusal = [&] {
            const QString tai = QDir(request.folder).filePath(QStringLiteral("ini/Tai.ini"));
            if (!records::holdsOtherUnitNumbers(request.folder, unitNumbers))
                return QString();
            return QStringLiteral("%1中的台号不是%2,%3，没有改动任何文件：台号只有加--force才改，"
                                  "--force同时把参数数据库重建为默认参数")
                .arg(QDir::toNativeSeparators(tai))
                .arg(unitNumbers[0])
                .arg(unitNumbers[1]);
        };
    }

    // `result` keeps folder.lock, when the run took it, until the end: the record templates,
    // ini/Tai.ini and the bench's files below are written while no Kavrel or Rondix runs.
    params::SetupResult result;
    const bool installed = params::makeInstallation(request, result, error);
    const auto fail = [&] {
        tellRecovery(result.recovered);
        std::fprintf(stderr, "kavrel-setup: %s\n", qPrintable(error));
        return 1;
    };
    if (!installed)
        return fail();
    // The record templates are keyed with the password the databases open with now.
    records::RecordInstallResult records;
    if (!records::makeRecordInstallation(request.folder, result.databasePassword, unitNumbers, request.overwrite,
                                         records, error))
        return fail();
    result.made << records.made;
    result.kept << records.kept;
    if (!bench::writeDefaultInstallation(request.folder, request.overwrite, &error, &result.made, &result.kept))
        return fail();
    tellFiles(result);
    return 0;
}

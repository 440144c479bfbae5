// kavrel-setup: makes an installation of Kavrel in the program folder.
#include "bench/benchset.h"
#include "params/installsetup.h"
#include "records/installfiles.h"
#include "platform/installation.h"
#include "platform/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <array>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

const char* const kUsage =
    "usage: kavrel-setup [--home DIR] [--force] [--unit-numbers N1,N2] [--database-password] [--service-code]\n"
    "                    [--expert-code]\n"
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
    "  --unit-numbers N1,N2 the unit numbers (0-255) of units 1 and 2 in ini/Tai.ini (default 1,2)\n"
    "  --database-password  set a new database password; every database of the installation\n"
    "                       is given it, or nothing changes (refused while Kavrel or Rondix\n"
    "                       runs on the folder)\n"
    "  --service-code       set the service code (five letters, checked in upper case)\n"
    "  --expert-code        set the expert code (one to six characters, checked in lower case)\n"
    "\n"
    "New values are never taken from the command line: each option asks for its value on\n"
    "the terminal, or reads one line from standard input (in the order of the options above).\n"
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

// A secret from the terminal (typed twice, not echoed) or one line of standard input.
std::optional<QString> readSecret(const char* what)
{
    if (!::isatty(STDIN_FILENO)) {
        std::string line;
        if (!readLine(line))
            return std::nullopt;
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
    std::fprintf(stderr, "\n%s (again): ", what);
    const bool gotSecond = gotFirst && readLine(second);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fprintf(stderr, "\n");
    if (!gotSecond)
        return std::nullopt;
    if (first != second) {
        std::fprintf(stderr, "kavrel-setup: the two entries differ\n");
        return std::nullopt;
    }
    return QString::fromStdString(first);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    params::SetupRequest request;
    bool wantPassword = false;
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
        } else if (a == QLatin1String("--home") && i + 1 < args.size()) {
            request.folder = args[++i];
        } else if (a == QLatin1String("--force")) {
            request.overwrite = true;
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

    if (wantPassword && !(request.databasePassword = readSecret("New database password")))
        return 1;
    if (wantService && !(request.serviceCode = readSecret("New service code")))
        return 1;
    if (wantExpert && !(request.expertCode = readSecret("New expert code")))
        return 1;

    params::SetupResult result;
    QString error;
    const bool installed = params::makeInstallation(request, result, error);
    // What the recovery of a cut-short password change did is told whatever follows.
    {
        QTextStream out(stdout);
        for (const QString& f : result.recovered.restored)
            out << "put back (a password change was cut short): " << QDir::toNativeSeparators(f) << '\n';
        for (const QString& f : result.recovered.removed + result.recovered.discarded)
            out << "removed leftover: " << QDir::toNativeSeparators(f) << '\n';
    }
    if (!installed) {
        std::fprintf(stderr, "kavrel-setup: %s\n", qPrintable(error));
        return 1;
    }
    // The record templates are keyed with the installation's password as it now stands.
    const QString settingsFile = QDir(request.folder).filePath(QStringLiteral("settings.ini"));
    const platform::SettingsFile settings = platform::readSettingsFile(settingsFile);
    if (settings.at != platform::SettingsAt::Read) {
        std::fprintf(stderr, "kavrel-setup: %s\n", qPrintable(platform::unreadableFileText(settingsFile, settings.reason)));
        return 1;
    }
    const QString password = platform::settingsFrom(settings).databasePassword;
    records::RecordInstallResult records;
    if (!records::makeRecordInstallation(request.folder, password, unitNumbers, request.overwrite, records, error)) {
        std::fprintf(stderr, "kavrel-setup: %s\n", qPrintable(error));
        return 1;
    }
    result.made << records.made;
    // A template given the new password is named once, under that.
    for (const QString& f : records.kept)
        if (!result.rekeyed.contains(f))
            result.kept << f;
    if (!bench::writeDefaultInstallation(request.folder, request.overwrite, &error, &result.made, &result.kept)) {
        std::fprintf(stderr, "kavrel-setup: %s\n", qPrintable(error));
        return 1;
    }
    QTextStream out(stdout);
    for (const QString& f : result.rekeyed)
        out << "new password: " << QDir::toNativeSeparators(f) << '\n';
    for (const QString& f : result.made)
        out << "written: " << QDir::toNativeSeparators(f) << '\n';
    for (const QString& f : result.kept)
        out << "kept:    " << QDir::toNativeSeparators(f) << '\n';
    for (const QString& f : result.madePrivate)
        out << "mode set back to 0600: " << QDir::toNativeSeparators(f) << '\n';
    return 0;
}

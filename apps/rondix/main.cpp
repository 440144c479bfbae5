// Rondix: opens a raw data file that Kavrel wrote, shows its run and stores it in the
// record database.
#include "params/installsetup.h"
#include "platform/desktopinput.h"
#include "platform/display.h"
#include "platform/folderlock.h"
#include "platform/installation.h"
#include "platform/prompter.h"
#include "platform/qttranslation.h"
#include "rawtool/rawdatawindow.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (const QString why = platform::missingDisplay(); !why.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", "rondix", qPrintable(why));
        return 1;
    }
    QApplication app(argc, argv);
    // The name titles the boxes that carry none; a display name would also be appended
    // to every window title.
    QApplication::setApplicationName(QStringLiteral("Rondix"));
    const auto qtTranslation = platform::installQtTranslation("rondix");
    platform::installDesktopInput(app);
    rawtool::installFontSubstitutes();
    platform::QtPrompter prompter;
    // Started on a folder without an installation: told, and nothing is made there.
    if (!rawtool::checkInstallationAtStart(prompter))
        return 1;
    // A database password change of kavrel-setup killed midway is put right first (under
    // the folder's exclusive lock, so before Rondix takes it shared). While it stays
    // unjudged the record database may not open with the password Rondix has, and a run
    // stored in it would be undone by the way out that puts the kept files back: Rondix
    // ends after naming the way out.
    const params::RecoveryResult recovered =
        params::recoverInterruptedPasswordChange(platform::programFolder(),
                                                 platform::readSettingsFile(platform::settingsPath()));
    if (!recovered.error.isEmpty())
        prompter.critical(QStringLiteral("Rondix"), recovered.error);
    if (recovered.unjudged)
        return 1;
    // Held while Rondix runs: kavrel-setup changes no database password and writes no file
    // but settings.ini meanwhile.
    QString folderProblem;
    const auto folderLock =
        platform::FolderLock::take(platform::programFolder(), platform::FolderLock::Kind::Shared, folderProblem);
    if (!folderLock) {
        prompter.critical(QStringLiteral("Rondix"), folderProblem);
        return 1;
    }
    // The skin library beside the program keeps the window on top.
    rawtool::RawDataWindow window(prompter, &QDateTime::currentDateTime, nullptr,
                                  QCoreApplication::applicationDirPath() + QStringLiteral("/VornForm.so"));
    prompter.setParent(&window);
    window.show();
    return app.exec();
}

// Rondix: opens a raw data file that Kavrel wrote, shows its run and stores it in the
// record database.
#include "platform/display.h"
#include "platform/prompter.h"
#include "rawtool/rawdatawindow.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    if (const QString why = platform::missingDisplay(); !why.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", "rondix", qPrintable(why));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Rondix"));
    rawtool::installFontSubstitutes();
    platform::QtPrompter prompter;
    rawtool::RawDataWindow window(prompter);
    prompter.setParent(&window);
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}

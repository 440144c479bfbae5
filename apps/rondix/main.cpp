// Rondix: opens a raw data file that Kavrel wrote, shows its run and stores it in the
// record database.
#include "platform/prompter.h"
#include "rawtool/rawdatawindow.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char** argv)
{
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

/*
 * Loads Qt's base translation file from Qt's own folder, installs it in the running application
 * and hands ownership to the caller.
 */
#include "platform/qttranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

namespace platform {

std::unique_ptr<QTranslator> installQtTranslation(const char* program)
{
    const QString file =
        QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_zh_CN.qm"));
    auto translator = std::make_unique<QTranslator>();
    // The install runs only after a successful load; on either failure the unique_ptr frees the
    // translator.
    if (translator->load(file) && QCoreApplication::installTranslator(translator.get()))
        return translator;
    std::fprintf(stderr, "%s: %s cannot be loaded; standard dialogs stay in English (package qt6-translations-l10n)\n",
                 program, qPrintable(QDir::toNativeSeparators(file)));
    return nullptr;
}

} // namespace platform

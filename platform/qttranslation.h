#pragma once
// Qt's own Chinese translation (qtbase_zh_CN), so that the standard dialogs (message-box
// buttons, file dialogs) speak the programs' language whatever the machine's locale.
#include <QTranslator>

#include <memory>

namespace platform {

// Loads qtbase_zh_CN from Qt's translation folder and installs it in the application;
// it stays installed while the result lives. When the file cannot be loaded: null, after
// one line on standard error that names `program` and the file; the dialogs stay in
// English.
std::unique_ptr<QTranslator> installQtTranslation(const char* program);

} // namespace platform

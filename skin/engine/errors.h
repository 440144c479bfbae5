#pragma once
// Errors that the library's members raise to their caller: a number, a source and a
// description, as a host's error object carries them. Inside the engine they travel as
// the exception VbError; every member call and every event handler of the library
// catches it, so nothing thrown leaves a Qt event handler or a tick.
#include <QString>
#include <cstdint>
#include <exception>

namespace vornform {

struct VbError : std::exception {
    std::int32_t number = 0;
    QString source;
    QString description;

    VbError(std::int32_t n, QString src, QString text)
        : number(n), source(std::move(src)), description(std::move(text)) {}
    const char* what() const noexcept override { return "VornForm error"; }
};

// Codes the engine raises as code OR &H80040000.
enum EngineCode : int {
    kCantSubclass = 13081,
    kAlreadyHandled = 13082,
    kInvalidWindow = 13083,
    kExternalWindow = 13084,
    kTooManyTimers = 13651,
    kNoSystemTimer = 13652,
};

// The library's module name, and the source of the engine's own errors.
QString moduleName();        // "VornForm"
QString engineErrorSource(); // "VornForm.WindowProc"

constexpr std::int32_t engineErrorNumber(int code)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(code) | 0x80040000u);
}

// The engine's error text for one of the codes above; empty for another code.
QString engineErrorText(int code);
// The error the engine raises for `code`.
VbError engineError(int code);

// Errors of the members of the controls (the host's run-time errors): 6 overflow,
// 13 type mismatch, 326 resource not found, 340 control array element missing,
// 380 invalid property value. `source` names the class.
VbError runtimeError(int number, const QString& source, const QString& detail = {});

} // namespace vornform

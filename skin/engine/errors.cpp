/*
 * Builds the VbError values that carry a failure to the caller. The engine's own codes get a fixed
 * source and text, while run-time errors take the host's number and a source that the caller
 * names.
 */
#include "skin/engine/errors.h"

namespace vornform {

QString moduleName()
{
    return QStringLiteral("VornForm");
}

QString engineErrorSource()
{
    return moduleName() + QStringLiteral(".WindowProc");
}

QString engineErrorText(int code)
{
    switch (code) {
    case kCantSubclass: return QStringLiteral("Can't subclass window");
    case kAlreadyHandled: return QStringLiteral("Message already handled by another class");
    case kInvalidWindow: return QStringLiteral("Invalid window");
    case kExternalWindow: return QStringLiteral("Can't modify external window");
    // The text says 10 although the table holds 100 timers: hosts match on it.
    case kTooManyTimers: return QStringLiteral("No more than 10 timers allowed per class");
    case kNoSystemTimer: return QStringLiteral("Can't create system timer");
    default: return {};
    }
}

VbError engineError(int code)
{
    // For example, kTooManyTimers is 13651 or 0x3553, which becomes 0x80043553, a negative number
    // in the signed field. An unknown code still gets its number, with an empty description.
    return VbError(engineErrorNumber(code), engineErrorSource(), engineErrorText(code));
}

VbError runtimeError(int number, const QString& source, const QString& detail)
{
    QString text;
    // The detail fills the placeholder of 326 and 340, is ignored for 6, 13 and 380, and is the
    // whole text for other numbers.
    switch (number) {
    case 6: text = QStringLiteral("Overflow"); break;
    case 13: text = QStringLiteral("Type mismatch"); break;
    case 326: text = QStringLiteral("Resource with identifier '%1' not found").arg(detail); break;
    case 340: text = QStringLiteral("Control array element '%1' doesn't exist").arg(detail); break;
    case 380: text = QStringLiteral("Invalid property value"); break;
    default: text = detail; break;
    }
    return VbError(number, source, text);
}

} // namespace vornform

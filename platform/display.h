#pragma once
// Whether a window program can reach a display. Without one Qt aborts with a message
// about platform plugins; the programs check first and end with one clear line.
#include <QString>

namespace platform {

// Empty when a display can be reached (or a platform other than X11 is chosen through
// QT_QPA_PLATFORM); else why not, with what to do about it.
QString missingDisplay();

} // namespace platform

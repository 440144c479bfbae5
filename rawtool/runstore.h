#pragma once
// Rondix's store of a decoded run into the record database \Data\GJData.dat, the one
// Kavrel writes and browses.
#include "rawtool/rondixdecode.h"

namespace platform {
class Prompter;
}

namespace rawtool {

enum class StoreOutcome {
    Stored,    // every row written
    Declined,  // the operator answered No to a question; nothing written
    Failed,    // nothing written; the failure's box has been shown
};

// Stores the channels that decoded, in one transaction: per channel the run row (found
// by the run identity or inserted), the sample row, the stage rows and their readings.
// Texts are stored trimmed and the check interval in seconds. Asks first when the
// decoding stopped early (naming how many channels decoded) and when the run identity is
// already stored. A missing database is made from the installation's template.
StoreOutcome SaveDecodedRun(const RondixRun& run, platform::Prompter& prompter);

} // namespace rawtool

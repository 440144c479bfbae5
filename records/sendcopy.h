#pragma once
// The send copy of a unit's parameter database (\ini\SendGJ<n>.ini), read for a save
// and for the live view, with one reader of its channel tables.
#include "records/livechannel.h"
#include "records/runbackup.h"

#include <functional>
#include <optional>

namespace params {
class Database;
}

namespace records {

// One row of the send copy's table BH, in ID order: the names of a channel. A text
// without value reads as "".
struct SendCopyNames {
    QString GCMC;
    QString GCBH;
    QString TYBH;
};

// One row of the send copy's table TDTZ, in ID order: the channel's state and side,
// each none when it cannot be read (TDZT: no value or not a number; CZSP: no value).
struct SendCopyState {
    std::optional<double> TDZT;
    std::optional<std::int64_t> CZSP;  // read only when asked for
    QString stored;                     // TDZT as the database holds it, to name it when it is refused
};

// The one reader of the channel tables of a send copy, for the save and the live view:
// hands the rows of BH, then those of TDTZ, to the callers' functions, which apply
// their own rules and return false to stop (having set *error). False with *error set
// when a query fails (a missing table or column) or a function stopped.
bool readSendCopyChannels(params::Database& db, bool withSide, QString* error,
                          const std::function<bool(int row, const SendCopyNames&)>& names,
                          const std::function<bool(int row, const SendCopyState&)>& state);

class SendCopyFile : public SendCopyReader {
public:
    std::optional<SendCopy> read(int unit, QString* error) override;
};

// Reads the live view's snapshot from the send copy of unit TaiNO (1 or 2), in the
// order HZ_Time, T90, BH, TDTZ; writes nothing. It stops at the first failure (the file
// cannot be opened, a table or column is missing, a number cannot be read, a table has
// more rows than its array), with *error naming the file and the reason; what was
// stored before stays. A text without value reads as "".
bool Get_HZ_Time_BH(std::int16_t TaiNO, LiveSnapshot& snapshot, QString* error);

} // namespace records

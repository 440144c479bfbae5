#pragma once
// The send copy of a unit's parameter database (\ini\SendGJ<n>.ini), read for a save.
#include "records/livechannel.h"
#include "records/runbackup.h"

namespace records {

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

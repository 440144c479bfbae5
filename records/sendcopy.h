#pragma once
// The send copy of a unit's parameter database (\ini\SendGJ<n>.ini), read for a save.
#include "records/runbackup.h"

namespace records {

class SendCopyFile : public SendCopyReader {
public:
    std::optional<SendCopy> read(int unit, QString* error) override;
};

} // namespace records

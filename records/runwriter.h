#pragma once
// Storing a run read from a unit (the reply to code 33): the image reaches the disk
// first, then its records go into the test-record database in one transaction.
#include "platform/bytes.h"
#include "platform/prompter.h"
#include "records/runbackup.h"

#include <QDateTime>
#include <functional>

namespace records {

struct RunWriterContext {
    platform::Prompter& prompter;
    SendCopyReader& sendCopy;
    // The unit's progress bar (0..100); the console repaints it.
    std::function<void(int)> progress;
    QDateTime now = QDateTime::currentDateTime();
};

// `paramImage`: the 2,436 bytes of \ini\SendCS<n>.dat loaded by the console: the block
// last sent (byte 1713 + 4 i: channel i + 1 in use) and the deformation-test byte 2435.
// Returns true only when the whole run was stored. Every failure is shown: "数据处理错误!"
// when the image did not reach the disk, else "#2 " and what failed; a database failure
// stores nothing, a decoding failure stores the channels decoded before it.
bool SaveRunRecords(const platform::Bytes& image, const platform::Bytes& paramImage, int unit, RunWriterContext& context);

// The console's report after a save: "第n台采集器，保存数据成功" or "...处理数据失败".
QString saveRunOutcomeText(int unit, bool stored);

} // namespace records

#include "rawtool/runstore.h"

#include "params/database.h"
#include "platform/installation.h"
#include "platform/prompter.h"
#include "records/recorddb.h"
#include "records/recordfiles.h"

#include <set>
#include <tuple>

namespace rawtool {

using records::ChannelRecords;

namespace {

const QString kProgramName = QStringLiteral("Rondix");

StoreOutcome fail(platform::Prompter& prompter, const QString& what)
{
    prompter.plain(kProgramName, QStringLiteral("#2 ") + what);
    return StoreOutcome::Failed;
}

// The records as the database keeps them: texts trimmed, as Kavrel stores them.
std::vector<ChannelRecords> trimmedChannels(const std::vector<ChannelRecords>& channels)
{
    std::vector<ChannelRecords> out = channels;
    for (ChannelRecords& c : out) {
        c.project.GCMC = c.project.GCMC.trimmed();
        c.project.GCBH = c.project.GCBH.trimmed();
        c.sample.TYBH = c.sample.TYBH.trimmed();
    }
    return out;
}

// Whether a run row of any channel's identity is already stored; nothing on a failure.
// The writer's statements end with it, so that no read lock outlives the check.
std::optional<bool> alreadyStored(params::Database& db, const std::vector<ChannelRecords>& channels, QString& error)
{
    records::RecordWriter writer(db);
    std::set<std::tuple<QString, QString, QString, int, int>> asked;
    for (const ChannelRecords& c : channels) {
        const auto& p = c.project;
        if (!asked.insert({p.GCMC, p.GCBH, p.BCSJ, p.Tai_NO, p.P0}).second)
            continue;
        const auto exists = writer.runExists(p, error);
        if (!exists)
            return std::nullopt;
        if (*exists)
            return true;
    }
    return false;
}

} // namespace

StoreOutcome SaveDecodedRun(const RondixRun& run, platform::Prompter& prompter)
{
    if (run.channels.empty())
        return fail(prompter, QStringLiteral("没有解码成功的通道，没有数据可存"));
    if (!run.complete()) {
        const QString text = QStringLiteral("数据只解码了%1个通道（共%2个通道，%3）。是否只存入这%1个通道？")
                                 .arg(run.channels.size())
                                 .arg(run.channelCount)
                                 .arg(run.failure);
        if (!prompter.question(QStringLiteral("提示"), text, true))
            return StoreOutcome::Declined;
    }

    records::removeSaveLeftovers();
    const QString path = platform::programPath(QStringLiteral("Data/GJData.dat"));
    QString error;
    if (!records::ensureRecordDatabase(path, platform::programPath(QStringLiteral("GJData.Bak")), error))
        return fail(prompter, error);
    params::Database db;
    if (!params::OpenJetDatabase(db, path, error))
        return fail(prompter, error);

    const std::vector<ChannelRecords> channels = trimmedChannels(run.channels);
    const auto stored = alreadyStored(db, channels, error);
    if (!stored)
        return fail(prompter, error);
    if (*stored && !prompter.question(QStringLiteral("提示"), QStringLiteral("该数据已经存入数据库，是否再次存入？"), true))
        return StoreOutcome::Declined;

    // The transaction ends (committed or rolled back) before any box is shown: a box left
    // open must not keep Kavrel from writing.
    const auto store = [&]() -> bool {
        params::Transaction transaction(db);
        if (!transaction.begin(error))
            return false;
        records::RecordWriter writer(db);
        for (const ChannelRecords& channel : channels) {
            const auto runId = writer.findOrInsertRun(channel.project, error);
            if (!runId || !writer.insertChannel(channel, *runId, false, error))
                return false;
        }
        return transaction.commit(error);
    };
    if (!store())
        return fail(prompter, error);
    return StoreOutcome::Stored;
}

} // namespace rawtool

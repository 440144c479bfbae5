#include "records/runwriter.h"

#include "params/database.h"
#include "platform/installation.h"
#include "platform/vbnum.h"
#include "platform/safefile.h"
#include "records/recorddb.h"
#include "records/recordfiles.h"

#include <QDir>
#include <QFile>
#include <optional>

namespace records {

QString saveRunOutcomeText(int unit, bool stored)
{
    return stored ? QStringLiteral("第%1台采集器，保存数据成功").arg(unit + 1)
                  : QStringLiteral("第%1台采集器，保存数据时，处理数据失败").arg(unit + 1);
}

namespace {

constexpr std::size_t kChannelStateAt = 1713;
constexpr std::size_t kDeformationAt = 2435;

bool channelInUse(const platform::Bytes& paramImage, std::size_t channelIndex)
{
    const std::size_t at = kChannelStateAt + 4 * channelIndex;
    return at < paramImage.size() && paramImage[at] != 0;
}

class Failure {
public:
    explicit Failure(platform::Prompter& prompter) : prompter_(prompter) {}
    bool operator()(const QString& what) const
    {
        prompter_.plain(QStringLiteral("Kavrel"), QStringLiteral("#2 ") + what);
        return false;
    }

private:
    platform::Prompter& prompter_;
};

} // namespace

bool SaveRunRecords(const platform::Bytes& image, const platform::Bytes& paramImage, int unit, RunWriterContext& context)
{
    removeSaveLeftovers();
    const RunBackup backup = MakeRunBackup(image, unit, context.now, context.sendCopy);
    if (!backup.imageOnDisk) {
        context.prompter.information(QStringLiteral("提示"), QStringLiteral("数据处理错误!"));
        return false;
    }
    const Failure fail(context.prompter);
    if (!backup.paramsRead)
        return fail(backup.failure);

    const int n = backup.run.header.channelCount;
    bool anyInUse = false;
    for (int i = 0; i < n; ++i)
        anyInUse = anyInUse || channelInUse(paramImage, static_cast<std::size_t>(i));
    if (!backup.run.channels.empty() && !anyInUse)
        return fail(QStringLiteral("最后发送的参数中没有使用的通道，数据没有存入数据库"));
    if (backup.run.channels.empty())
        return fail(backup.failure);

    // A deformation run replaces the unit's deformation data as a whole: a run that did not
    // decode completely leaves the previous data as it was (the raw data file keeps the run).
    const bool deformation = paramImage.size() > kDeformationAt && paramImage[kDeformationAt] != 0;
    if (deformation && !backup.ok())
        return fail(backup.failure);

    // The database: a deformation run goes into a fresh copy of \BXLData.Bak that replaces
    // \Data\BXLData<n>.dat only after its transaction committed; any other run into
    // \Data\GJData.dat, made from \GJData.Bak when missing (or by Rondix meanwhile).
    QString error;
    const QString dataFolder = platform::programPath(QStringLiteral("Data"));
    if (!QDir().mkpath(dataFolder))
        return fail(QStringLiteral("无法创建文件夹%1").arg(QDir::toNativeSeparators(dataFolder)));
    const QString target = deformation ? QDir(dataFolder).filePath(QStringLiteral("BXLData%1.dat").arg(unit + 1))
                                       : QDir(dataFolder).filePath(QStringLiteral("GJData.dat"));
    const QString templatePath =
        platform::programPath(deformation ? QStringLiteral("BXLData.Bak") : QStringLiteral("GJData.Bak"));
    std::optional<platform::PreparedFile> copy;  // removed unless moved into place
    if (deformation) {
        copy.emplace(target);
        if (!prepareTemplateCopy(*copy, templatePath, error))
            return fail(error);
    } else if (!ensureRecordDatabase(target, templatePath, error)) {
        return fail(error);
    }

    if (context.progress)
        context.progress(0);
    // The transaction ends (committed or rolled back) before any box is shown: a box left
    // open must not keep the other program from writing.
    const auto store = [&]() -> bool {
        params::Database db;
        if (!params::OpenJetDatabase(db, copy ? copy->temporaryPath() : target, error))
            return false;
        params::Transaction transaction(db);
        if (!transaction.begin(error))
            return false;
        RecordWriter writer(db);
        for (int i = 0; i < n && static_cast<std::size_t>(i) < backup.run.channels.size(); ++i) {
            if (channelInUse(paramImage, static_cast<std::size_t>(i))) {
                const ChannelRecords& channel = backup.run.channels[static_cast<std::size_t>(i)];
                const auto runId = writer.findOrInsertRun(channel.project, error);
                if (!runId || !writer.insertChannel(channel, *runId, true, error))
                    return false;
            }
            if (context.progress)
                context.progress(static_cast<int>(platform::roundHalfEven((i + 1) * 100.0 / n)));
        }
        return transaction.commit(error);
    };
    if (!store())
        return fail(error);
    if (copy && !(copy->adoptWritten(platform::kPrivateFileMode) && copy->commitReplace()))
        return fail(QStringLiteral("无法写入数据库：%1").arg(copy->error()));
    if (!backup.ok())
        return fail(backup.failure);
    return true;
}

} // namespace records

#include "records/runwriter.h"

#include "params/database.h"
#include "platform/installation.h"
#include "platform/vbnum.h"
#include "records/recorddb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <filesystem>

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

// A fresh copy of a template in the folder of `target`, under a temporary name.
bool copyTemplate(const QString& templatePath, const QString& target, QString& copyPath, QString& error)
{
    QTemporaryFile temp(target + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(false);
    if (!temp.open()) {
        error = QStringLiteral("无法在%1建立临时文件").arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath()));
        return false;
    }
    copyPath = temp.fileName();
    temp.close();
    QFile::remove(copyPath);
    if (!QFile::copy(templatePath, copyPath)) {
        error = QStringLiteral("无法复制模板%1").arg(QDir::toNativeSeparators(templatePath));
        return false;
    }
    QFile::setPermissions(copyPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool moveOver(const QString& from, const QString& to, QString& error)
{
    std::error_code ec;
    std::filesystem::rename(from.toStdString(), to.toStdString(), ec);
    if (ec) {
        error = QStringLiteral("无法把%1换为%2：%3")
                    .arg(QDir::toNativeSeparators(to), QDir::toNativeSeparators(from), QString::fromStdString(ec.message()));
        return false;
    }
    return true;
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
    // \Data\GJData.dat, made from \GJData.Bak when missing.
    QString error;
    const QString dataFolder = platform::programPath(QStringLiteral("Data"));
    if (!QDir().mkpath(dataFolder))
        return fail(QStringLiteral("无法创建文件夹%1").arg(QDir::toNativeSeparators(dataFolder)));
    const QString target = deformation ? QDir(dataFolder).filePath(QStringLiteral("BXLData%1.dat").arg(unit + 1))
                                       : QDir(dataFolder).filePath(QStringLiteral("GJData.dat"));
    QString copyPath;
    if (deformation || !QFile::exists(target)) {
        const QString templatePath =
            platform::programPath(deformation ? QStringLiteral("BXLData.Bak") : QStringLiteral("GJData.Bak"));
        if (!copyTemplate(templatePath, target, copyPath, error)) {
            QFile::remove(copyPath);
            return fail(error);
        }
    }
    struct RemoveCopy {
        QString& path;
        ~RemoveCopy()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } removeCopy{copyPath};

    // The transaction ends (committed or rolled back) before any box is shown: a box left
    // open must not keep the other program from writing.
    const auto store = [&]() -> bool {
        params::Database db;
        if (!params::OpenJetDatabase(db, copyPath.isEmpty() ? target : copyPath, error))
            return false;
        params::Transaction transaction(db);
        if (!transaction.begin(error))
            return false;
        RecordWriter writer(db);
        if (context.progress)
            context.progress(0);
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
    if (!copyPath.isEmpty()) {
        if (!moveOver(copyPath, target, error))
            return fail(error);
        copyPath.clear();
    }
    if (!backup.ok())
        return fail(backup.failure);
    return true;
}

} // namespace records

/*
 * Turns a run image just received into files on disk and decoded records. MakeRunBackup drives
 * everything: it places the raw file, replaces data.dat, reads the send copy, the P0 flag and the
 * unit number, decodes, and goes back to the raw file to fill in its channel headers. The result
 * and its log are built up along the way and returned even when a step fails, so the caller must
 * look at imageOnDisk and failure. The only state shared between calls is stopStep, which can end
 * a backup early.
 */
#include "records/runbackup.h"

#include "platform/codepage.h"
#include "platform/installation.h"
#include "platform/regularfile.h"
#include "platform/safefile.h"
#include "platform/vbnum.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace records {

QString saveTimeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<int> readUnitNumber(int unit, QString* error)
{
    return readUnitNumberFrom(platform::programPath(QStringLiteral("ini/Tai.ini")), unit, error);
}

std::optional<int> readUnitNumberFrom(const QString& path, int unit, QString* error)
{
    const platform::RegularRead file = platform::readRegularFile(path);
    if (!file.read()) {
        *error = QStringLiteral("无法读取台号文件%1").arg(QDir::toNativeSeparators(path)) + QStringLiteral("：") + file.reason;
        return std::nullopt;
    }
    const QList<QByteArray> lines = file.bytes.split('\n');
    // A final line end does not start another line.
    const int count = lines.size() - ((!lines.isEmpty() && lines.last().isEmpty()) ? 1 : 0);
    if (unit < 0 || unit >= count) {
        *error = QStringLiteral("台号文件%1没有第%2行").arg(QDir::toNativeSeparators(path)).arg(unit + 1);
        return std::nullopt;
    }
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    const double value = platform::roundHalfEven(platform::leadingNumber(QString::fromLatin1(lines[unit])));
    // Written as a negated range test so that a NaN is refused as well. The cast to int below
    // relies on this range.
    if (!(value >= 0 && value <= 255)) {
        *error = QStringLiteral("台号文件第%1行的台号%2不在0到255之间").arg(unit + 1).arg(value);
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<int> readP0Flag(int unit, QString* error)
{
    const QString path = platform::programPath(QStringLiteral("ini/SendP0%1.ini").arg(unit + 1));
    // One byte is all that is needed, so the rest of the file is not read.
    const platform::RegularRead file = platform::readRegularPrefix(path, 1);
    if (file.at == platform::FileAt::Refused) {
        *error = platform::unreadableFileText(path, file.reason);
        return std::nullopt;
    }
    // The flag is the value of the byte, not a digit read as text: the character "1" gives 49. The
    // unsigned cast keeps bytes from 128 up from turning negative.
    return file.bytes.isEmpty() ? 0 : static_cast<unsigned char>(file.bytes[0]);
}

QString uniqueRawFilePath(const QString& folder, const QString& stem, const QStringList& taken)
{
    // The plain name comes first and numbering starts at 2, so the second save of a stem gets "
    // (2)". Because taken is checked too, a caller that adds each refused name gets a new one at
    // the next call.
    QString path = QDir(folder).filePath(stem + QStringLiteral(".cjq"));
    for (int k = 2; QFileInfo::exists(path) || taken.contains(path); ++k)
        path = QDir(folder).filePath(QStringLiteral("%1 (%2).cjq").arg(stem).arg(k));
    return path;
}

namespace {

// The raw data file as it first reaches the disk: the image, `headerCount` blank channel
// headers and the trailer, so that it is complete and readable from the moment it
// exists. It is synced in a temporary and moved into place without replacing a file
// (another save of the same second takes the next free name).
bool placeRawFile(const QString& folder, const QString& stem, const platform::Bytes& image, int headerCount,
                  QString& placed, QString* error)
{
    QByteArray content(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
    const ChannelHeaderBytes blank = emptyChannelHeader();
    for (int i = 0; i < headerCount; ++i)
        content.append(reinterpret_cast<const char*>(blank.data()), kChannelHeaderSize);
    // The headers begin right after the image, so image.size() + 1 is their position counted from
    // 1: for an image of 1000 bytes it is 1001. fillHeaders takes the same place as an offset from
    // 0, which is 1000.
    const platform::Bytes trailer =
        makeTrailer(static_cast<std::int32_t>(image.size() + 1), static_cast<std::int16_t>(headerCount));
    content.append(reinterpret_cast<const char*>(trailer.data()), kTrailerSize);
    // A name found taken when the file is moved into place (another save took it, or a
    // dangling link that QFileInfo does not see) is passed over, a bounded number of times.
    QStringList taken;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = uniqueRawFilePath(folder, stem, taken);
        // The temporary is tied to its target path, so each attempt with a new name writes the
        // whole content again.
        platform::PreparedFile file(path);
        if (!file.write(content, platform::kPrivateFileMode)) {
            *error = QStringLiteral("无法写入文件%1").arg(file.error());
            return false;
        }
        switch (file.commitNew()) {
        case platform::CreateOutcome::Created:
            placed = path;
            return true;
        case platform::CreateOutcome::AlreadyExists:
            // The continue goes on with the for loop, and uniqueRawFilePath then skips this name.
            taken << path;
            continue;
        case platform::CreateOutcome::Failed:
            *error = QStringLiteral("无法写入文件%1").arg(file.error());
            return false;
        }
    }
    *error = QStringLiteral("无法在%1为%2.cjq找到空的文件名").arg(QDir::toNativeSeparators(folder), stem);
    return false;
}

// Fills the channel headers of a placed raw data file in place (they keep their size, so
// the file stays readable whatever happens meanwhile) and syncs it.
bool fillHeaders(const QString& path, std::int64_t at, const std::vector<ChannelHeaderBytes>& headers, QString* error)
{
    QByteArray bytes;
    for (const ChannelHeaderBytes& h : headers)
        bytes.append(reinterpret_cast<const char*>(h.data()), kChannelHeaderSize);
    // Opened without O_CREAT or O_TRUNC: a raw file that has vanished is an error, and the image
    // and trailer around the headers stay as they are.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    int err = fd < 0 ? errno : 0;
    qsizetype done = 0;
    while (err == 0 && done < bytes.size()) {
        // pwrite may write less than asked, so both the source and the file offset move on by done
        // until all headers are written. A call broken off by a signal is repeated.
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), at + done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno. It is turned into EIO, since going on would loop
        // without progress.
        if (n <= 0)
            err = n < 0 ? errno : EIO;
        else
            done += n;
    }
    // errno is taken at once, before close can change it.
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (fd >= 0)
        ::close(fd);
    if (err != 0) {
        *error = QStringLiteral("无法写入文件%1：%2")
                     .arg(QDir::toNativeSeparators(path), fd < 0 ? platform::openFailureReason(path, err) : qt_error_string(err));
        return false;
    }
    return true;
}

// One value for the whole process, so a scope affects backups on every thread. It is atomic
// because the scope and the backup may run on different threads.
std::atomic<BackupStep> stopStep{BackupStep::None};

bool stopsAfter(BackupStep step)
{
    return stopStep.load() == step;
}

// Error numbers of the log's failure line.
enum FailureNumber { FileFailure = 1, ParameterFailure = 2, DecodeFailure = 3 };

// Logs the parameters of one decoded channel. index counts from 0, and the channel number in the
// log is index + 1.
void logChannel(QStringList& log, const ChannelRecords& ch, int index, const ChannelParams& p, int unitNumber, int p0,
                const QString& saveTime)
{
    log << QStringLiteral("i=%1工程名称:%2调入成功").arg(index).arg(ch.project.GCMC)
        << QStringLiteral("工程名称写入临时文件内存成功")
        << QStringLiteral("工程编号:%1调入成功").arg(ch.project.GCBH)
        << QStringLiteral("工程编号写入临时文件内存成功")
        << QStringLiteral("保存时间:%1调入成功").arg(saveTime)
        << QStringLiteral("台号:%1调入成功").arg(unitNumber)
        << QStringLiteral("台号写入临时文件内存成功")
        << QStringLiteral("P0特征:%1调入成功").arg(p0)
        << QStringLiteral("P0特征写入临时文件内存成功")
        << QStringLiteral("通道号:%1调入成功").arg(index + 1)
        << QStringLiteral("垂直水平特征:%1调入成功").arg(p.CZSP)
        << QStringLiteral("土样编号:%1调入成功").arg(p.TYBH)
        << QStringLiteral("通道特征:%1调入成功").arg(p.TDZT)
        << QStringLiteral("通道特征写入临时文件内存成功")
        << QStringLiteral("开始处理数据");
}

} // namespace

BackupStopScope::BackupStopScope(BackupStep step)
{
    stopStep.store(step);
}

BackupStopScope::~BackupStopScope()
{
    // Goes back to None, not to an earlier value, so scopes must not be nested: the end of an
    // inner one also ends the outer one.
    stopStep.store(BackupStep::None);
}

// Later steps depend on earlier ones: nothing is decoded unless both image files were written, and
// the headers are filled only if the send copy could be read. A failure does not return early but
// falls through to the log and the header step; only the stop hook returns from the middle.
RunBackup MakeRunBackup(const platform::Bytes& image, int unit, const QDateTime& now, SendCopyReader& sendCopy)
{
    RunBackup b;
    b.saveTime = saveTimeText(now);
    b.log << QStringLiteral("保存时间:") + b.saveTime;

    int failureNumber = 0;
    int headerCount = 0;        // channel headers to append: N once the header was read
    bool headersMade = false;
    std::vector<ChannelHeaderBytes> headers;
    std::int64_t imageLength = 0;

    // Keeps the number for the log line and the text for the caller together. An empty b.failure
    // means success, so the text must not be empty.
    auto fail = [&](int number, const QString& what) {
        failureNumber = number;
        b.failure = what;
    };

    // 1. The image reaches the disk first, as a raw data file that is complete from the
    // moment it exists (blank channel headers, trailer), then as \data.dat.
    const auto header = readRunHeader(image.data(), image.size());
    // An image too short for a run header is still saved, with no channel headers and only the
    // trailer behind it.
    const int n = header ? header->channelCount : 0;
    const QString backupFolder = platform::programPath(QStringLiteral("DataBak"));
    QString error;
    if (!QDir().mkpath(backupFolder)) {
        fail(FileFailure, QStringLiteral("无法创建文件夹%1").arg(QDir::toNativeSeparators(backupFolder)));
    } else {
        QString stem = b.saveTime;
        // A colon is not allowed in Windows file names, so 12:30:05 becomes 12@30@05.
        stem.replace(QLatin1Char(':'), QLatin1Char('@'));
        QString path;
        if (!placeRawFile(backupFolder, stem, image, n, path, &error)) {
            fail(FileFailure, error);
        } else {
            b.rawFilePath = path;
            imageLength = static_cast<std::int64_t>(image.size());
            b.log << QStringLiteral("数据文件成功保存到:") + QDir::toNativeSeparators(path);
            if (stopsAfter(BackupStep::RawFilePlaced))
                return b;
            const QString last = platform::programPath(QStringLiteral("data.dat"));
            if (!platform::replaceFile(last, QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size())), &error, platform::kPrivateFileMode)) {
                fail(FileFailure, QStringLiteral("无法写入文件%1").arg(error));
            } else {
                b.log << QStringLiteral("数据文件成功保存到:") + QDir::toNativeSeparators(last);
                // Set only after both files are written. If data.dat fails, the raw file stays
                // with its blank headers and decoding is skipped.
                b.imageOnDisk = true;
                if (stopsAfter(BackupStep::LastImageWritten))
                    return b;
            }
        }
    }

    // 2. Decoding with the parameters the unit was sent.
    if (b.imageOnDisk) {
        if (header) {
            headerCount = n;
            b.log << QStringLiteral("共有%1通道").arg(n) << QStringLiteral("通道数据长度:%1").arg(header->channelDataLength);
        }
        std::optional<SendCopy> copy = sendCopy.read(unit, &error);
        if (!copy) {
            fail(ParameterFailure, error);
        } else {
            b.log << QStringLiteral("数据库连接成功") << QStringLiteral("编号调入内存成功") << QStringLiteral("通道特征调入内存成功");
            // Starts with blank headers, so channels that decoding never reaches write back the
            // same blank bytes that placeRawFile put there.
            headers.assign(static_cast<std::size_t>(headerCount), emptyChannelHeader());
            headersMade = true;
            b.log << QStringLiteral("内存空间分配成功");
            RunParams params;
            params.channels = std::move(copy->channels);
            params.HDMJ = copy->HDMJ;
            const std::optional<int> p0 = readP0Flag(unit, &error);
            params.P0 = p0.value_or(0);
            params.saveTime = b.saveTime;
            if (p0)
                b.log << QStringLiteral("P0特征调入成功:%1").arg(params.P0);
            // The unit number is read only when the P0 flag was, so error still holds the reason
            // for the P0 failure and the one test below covers both.
            const std::optional<int> unitNumber = p0 ? readUnitNumber(unit, &error) : std::nullopt;
            if (!unitNumber) {
                fail(ParameterFailure, error);
            } else {
                params.unitNumber = *unitNumber;
                b.paramsRead = true;
                b.log << QStringLiteral("台号调入成功:%1").arg(*unitNumber) << QStringLiteral("开始处理每通道数据");
                // An image without a readable header gets this far too; decodeRun reports it and
                // returns no channels.
                b.run = decodeRun(image, params);
                for (std::size_t i = 0; i < b.run.channels.size(); ++i) {
                    const ChannelRecords& ch = b.run.channels[i];
                    // The index into params.channels is in range because decodeRun stops before
                    // adding a channel that has no parameters.
                    logChannel(b.log, ch, static_cast<int>(i), params.channels[i], params.unitNumber, params.P0, b.saveTime);
                    ChannelHeader h;
                    h.GCMC = ch.project.GCMC;
                    h.GCBH = ch.project.GCBH;
                    h.TYBH = ch.sample.TYBH;
                    h.P0 = ch.project.P0;
                    h.Tai = ch.project.Tai_NO;
                    h.TDZT = ch.sample.TDZT;
                    // A channel whose decoding broke off is in the list as well and gets its real
                    // header, not a blank one.
                    if (i < headers.size())
                        headers[i] = encodeChannelHeader(h);
                    // failedChannel counts from 1. If channel 3 breaks off in its stages, entry 2
                    // is the failed one. If its parameters were refused, channel 3 has no entry
                    // and the entries before it all count as finished.
                    const bool failedHere = !b.run.ok() && static_cast<int>(i) + 1 == b.run.failedChannel;
                    if (!failedHere)
                        b.log << QStringLiteral("数据处理完成");
                }
                if (!b.run.ok())
                    fail(DecodeFailure, b.run.failure);
                else
                    b.log << QStringLiteral("所有通道数据处理完成");
            }
        }
    }

    // 3. The channel headers filled in; the file has had its trailer from the start.
    if (!b.failure.isEmpty())
        b.log << QStringLiteral("%1:%2").arg(failureNumber).arg(b.failure);
    b.log << QStringLiteral("关闭数据库完成");
    if (stopsAfter(BackupStep::Decoded))
        return b;
    if (!b.rawFilePath.isEmpty()) {
        QString fillError;
        // With no headers made there is nothing to fill and the step counts as done. The headers
        // go in at imageLength, right behind the image.
        if (!headersMade || headers.empty() || fillHeaders(b.rawFilePath, imageLength, headers, &fillError)) {
            // These lines are also logged after a decoding failure, since the raw file itself is
            // finished then.
            b.log << QStringLiteral("数据备份文件生成步骤2完成") << QStringLiteral("数据备份文件生成完成");
        } else if (b.failure.isEmpty()) {
            // Reached only if nothing failed before, so the first failure stays the one reported.
            fail(FileFailure, fillError);
        }
    }

    // 4. The log is kept only when something failed.
    if (!b.failure.isEmpty()) {
        QString text = b.log.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n");
        // The new log replaces the previous one, and a later successful backup leaves it there.
        // With nullptr as the error target, a log that cannot be written goes unreported, but the
        // caller still has b.failure and b.log.
        platform::replaceFile(platform::programPath(QStringLiteral("errlog.log")), platform::toCp936(text), nullptr);
    }
    return b;
}

} // namespace records

/*
 * Collects a unit's three send files in one replacement set and moves them into place together.
 * The expected order is prepare, then prepareBlock, then commit once the unit has taken the block.
 * Calling prepare starts afresh by dropping whatever was prepared, including a block, so it has to
 * come first. The destructor discards too, so leaving early at any step abandons the prepared
 * files.
 */
#include "params/sendfiles.h"

#include "params/paramdb.h"
#include "platform/installation.h"
#include "platform/regularfile.h"

#include <QDir>

namespace params {

namespace {

QString unitFile(const char* stem, std::uint8_t Tai_Index, const char* suffix)
{
    return platform::programPath(QStringLiteral("\\ini\\") + QLatin1String(stem) + QString::number(Tai_Index + 1)
                                 + QLatin1String(suffix));
}

QString fileError(const QString& path, const QString& reason)
{
    return QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
}

} // namespace

QString sendGJPath(std::uint8_t Tai_Index) { return unitFile("SendGJ", Tai_Index, ".ini"); }
QString sendP0Path(std::uint8_t Tai_Index) { return unitFile("SendP0", Tai_Index, ".ini"); }
QString sendCSPath(std::uint8_t Tai_Index) { return unitFile("SendCS", Tai_Index, ".dat"); }

SendFiles::SendFiles(std::uint8_t Tai_Index) : taiIndex_(Tai_Index) {}

SendFiles::~SendFiles() { discard(); }

bool SendFiles::prepare(bool Check_P0, QString& error)
{
    discard();
    const QString source = paramDbPath(taiIndex_);
    const platform::RegularRead database = platform::readRegularFile(source);
    if (!database.read()) {
        error = fileError(source, database.reason);
        return false;
    }
    // The P0 file is tried only after the database copy was prepared. If it fails, the discard
    // below drops that copy as well, so no half-prepared set remains to be committed.
    if (!files_.prepare(sendGJPath(taiIndex_), database.bytes, platform::kPrivateFileMode)
        || !files_.prepare(sendP0Path(taiIndex_), QByteArray(1, Check_P0 ? 1 : 0), platform::kPrivateFileMode)) {
        error = files_.error();
        discard();
        return false;
    }
    return true;
}

bool SendFiles::prepareBlock(const platform::Bytes& block, bool Check_YQBXL, QString& error)
{
    // One block per round: a second call is refused until commit, discard or a new prepare clears
    // the flag.
    if (blockPrepared_) {
        error = fileError(sendCSPath(taiIndex_), QStringLiteral("参数块已经准备过"));
        return false;
    }
    QByteArray data(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
    // The flag byte follows the block, so a block of 2435 bytes gives a file of 2436.
    data.append(static_cast<char>(Check_YQBXL ? 1 : 0));
    if (!files_.prepare(sendCSPath(taiIndex_), data, platform::kPrivateFileMode)) {
        error = files_.error();
        return false;
    }
    blockPrepared_ = true;
    return true;
}

bool SendFiles::commit(QString& error)
{
    const bool moved = files_.commit();
    if (!moved)
        error = files_.error();
    // Cleared whether or not the move succeeded, so the next round can prepare a block again.
    blockPrepared_ = false;
    return moved;
}

void SendFiles::discard()
{
    files_.discard();
    blockPrepared_ = false;
}

} // namespace params

#include "params/sendfiles.h"

#include "params/paramdb.h"
#include "platform/installation.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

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

// Opens a temporary file beside `path` and writes `data` into it; nothing is in place yet.
std::unique_ptr<QSaveFile> prepared(const QString& path, const QByteArray& data, QString& error)
{
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly) || file->write(data) != data.size()) {
        error = fileError(path, file->errorString());
        file->cancelWriting();
        return nullptr;
    }
    return file;
}

bool commitFile(std::unique_ptr<QSaveFile>& file, QString& error)
{
    if (!file)
        return true;
    const QString path = file->fileName();
    const bool moved = file->commit();
    if (!moved)
        error = fileError(path, file->errorString());
    file.reset();
    return moved;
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
    QFile database(source);
    if (!database.open(QIODevice::ReadOnly)) {
        error = fileError(source, database.errorString());
        return false;
    }
    const QByteArray copy = database.readAll();
    if (database.error() != QFileDevice::NoError) {
        error = fileError(source, database.errorString());
        return false;
    }
    gj_ = prepared(sendGJPath(taiIndex_), copy, error);
    if (gj_)
        p0_ = prepared(sendP0Path(taiIndex_), QByteArray(1, Check_P0 ? 1 : 0), error);
    if (!p0_) {
        discard();
        return false;
    }
    return true;
}

bool SendFiles::prepareBlock(const platform::Bytes& block, bool Check_YQBXL, QString& error)
{
    cs_.reset();
    QByteArray data(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
    data.append(static_cast<char>(Check_YQBXL ? 1 : 0));
    cs_ = prepared(sendCSPath(taiIndex_), data, error);
    return cs_ != nullptr;
}

bool SendFiles::commit(QString& error)
{
    // The block file first: it is what the console loads and the unit now runs with.
    const bool moved = commitFile(cs_, error) && commitFile(gj_, error) && commitFile(p0_, error);
    if (!moved)
        discard();
    return moved;
}

void SendFiles::discard()
{
    for (auto* file : {&gj_, &p0_, &cs_}) {
        if (*file)
            (*file)->cancelWriting();
        file->reset();
    }
}

} // namespace params

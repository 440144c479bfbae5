// Fuzz target: the send copy of a unit's parameter database, read for a save. A copy
// with any value in any cell, rows missing or tables gone is read or refused with a
// reason; the channel states it hands on are bytes or marked unknown.
#include "fuzz/paramtables.h"
#include "records/sendcopy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzinput::Installation installation;
    static QByteArray pristine = [] {
        QFile file(installation.path(QStringLiteral("ini/GJ1.ini")));
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        return file.readAll();
    }();
    const QString path = installation.path(QStringLiteral("ini/SendGJ1.ini"));
    {
        QFile copy(path);
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(pristine) != pristine.size())
            std::abort();
    }
    fuzzinput::Reader in(data, size);
    {
        params::Database db;
        QString error;
        if (!params::OpenJetDatabase(db, path, error))
            std::abort();
        fuzzinput::changeCells(db, fuzzinput::columnsOf(db), in);
    }
    QString error;
    const auto copy = records::SendCopyFile().read(0, &error);
    if (!copy) {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (copy->HDMJ < 0 || copy->HDMJ > 255)
        __builtin_trap();
    for (const auto& channel : copy->channels)
        if (channel.TDZT < -1 || channel.TDZT > 255)
            __builtin_trap();
    return 0;
}

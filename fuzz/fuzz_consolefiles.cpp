// Fuzz target: the console's readers of the files in the program folder and of the
// files the operator sends from: the unit configuration record, the block file, the
// application file, the self-check block and the raw command file. Each takes the file
// whole or refuses it with a text; nothing that was not in the file is handed on.
#include "console/commandfiles.h"
#include "console/unitconfig.h"
#include "fuzz/fuzzinput.h"
#include "platform/installation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

void writeFile(const QString& path, const platform::Bytes& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()))
               != static_cast<qint64>(bytes.size()))
        std::abort();
}

void checkCommand(const console::FileCommand& command, std::size_t limit, std::size_t fileSize)
{
    if (command.ok != command.error.isEmpty())
        __builtin_trap();   // refused with a text, accepted without one
    if (command.ok && (command.data.empty() || command.data.size() > limit || command.data.size() > fileSize))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir home;
    static const bool homeSet = qputenv("KAVREL_HOME", QDir(home.path()).absolutePath().toLocal8Bit());
    (void)homeSet;
    fuzzinput::Reader in(data, size);
    const std::uint8_t which = in.u8() % 5;
    const platform::Bytes file = in.rest();
    if (which == 0) {
        writeFile(console::unitConfigPath(1), file);
        console::UnitConfig config;
        console::InitUnitConfig(config, 0);
        if (config.Unit_No != 1 && file.size() != console::kUnitConfigBytes)
            __builtin_trap();   // a record of the wrong size is not taken
        (void)config.serialText();
        if (const auto accepted = console::acceptanceOf(config)) {
            if (accepted->Channel_Total < 1 || accepted->Channel_Total > 64 || accepted->Beam_Index > 1
                || accepted->Pressure_Class > 2 || accepted->Max_Load <= 0)
                __builtin_trap();
        }
        if (const auto decoded = console::decodeUnitConfig(file)) {
            if (console::encodeUnitConfig(*decoded) != file)
                __builtin_trap();   // the record is written back as it was read
        }
        return 0;
    }
    const QString path = QDir(home.path()).filePath(QStringLiteral("command.dat"));
    writeFile(path, file);
    switch (which) {
    case 1: {
        const std::size_t limit = (file.empty() ? 0 : file[0]) % 2 ? console::kBlockDataLimit : 300;
        checkCommand(console::readBlockFile(path, limit), limit, file.size());
        break;
    }
    case 2:
        checkCommand(console::readApplicationFile(path), console::kApplicationLimit, file.size());
        break;
    case 3: {
        const console::FileCommand block = console::readSelfCheckFile(path);
        checkCommand(block, console::kSelfCheckBytes, file.size());
        if (block.ok && block.data.size() != console::kSelfCheckBytes)
            __builtin_trap();
        break;
    }
    case 4: {
        const console::RawCommand raw = console::readRawCommandFile(path);
        if (raw.ok && (raw.code < 1 || raw.code > 62 || raw.code == 17 || raw.para1 < 0 || raw.para1 > 65535
                       || raw.para2 < 0 || raw.para2 > 65535))
            __builtin_trap();
        break;
    }
    }
    return 0;
}

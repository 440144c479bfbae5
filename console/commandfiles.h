#pragma once
// The files the operator commands send from: block transfer files ("*.da", "*.dot"),
// the device application file, the self-check reference blocks and the raw command
// file. Each reader takes the file whole or refuses it with a text that names the file;
// nothing that was not read from the file is ever handed on, and no more of a file is read
// than its reader can use.
#include "platform/bytes.h"

#include <QString>
#include <cstdint>

namespace console {

// The most data the link takes for a block sent with codes 22 and 25, and for the
// application image (code 60).
constexpr std::size_t kBlockDataLimit = 65535;
constexpr std::size_t kApplicationLimit = 32768;
constexpr std::size_t kSelfCheckBytes = 2435;
// How much of the raw command file is read for its three lines.
constexpr qint64 kRawCommandBytes = 64 * 1024;

// A command read from a file: its parameters and data, or the reason it was refused.
struct FileCommand {
    bool ok = false;
    std::int32_t para1 = 0;
    std::int32_t para2 = 0;
    platform::Bytes data;
    QString error;  // names the file
};

// A DumpFile: the first two little-endian words are the parameters, the rest is the
// data (at least one byte, at most `limit`).
FileCommand readBlockFile(const QString& path, std::size_t limit = kBlockDataLimit);

// The application file: N = the first word (not 0, at most 32768), p2 = the second word,
// the data are the N bytes after the header; bytes after them are not sent.
FileCommand readApplicationFile(const QString& path);

// A self-check reference block: exactly 2435 bytes, sent whole (a longer file is refused
// unread).
FileCommand readSelfCheckFile(const QString& path);

// The raw command file: three lines within its first 64 KB, code, first and second
// parameter, each taken as the number it starts with, rounded to the nearest whole number. The code must be one a
// unit can be sent (1 to 62 but 17), the parameters 0 to 65535.
struct RawCommand {
    bool ok = false;
    std::int32_t code = 0;
    std::int32_t para1 = 0;
    std::int32_t para2 = 0;
};
RawCommand readRawCommandFile(const QString& path);

} // namespace console

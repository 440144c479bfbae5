#pragma once
// The raw data file (".cjq") that Kavrel writes when it saves a run and Rondix reads:
// the run image as the unit sent it, one 73-byte channel header per channel, and a
// 6-byte trailer (i32 position of the first header counted from 1, i16 header count).
#include "platform/bytes.h"
#include "records/runimage.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace records {

constexpr int kChannelHeaderSize = 73;
constexpr int kTrailerSize = 6;
// No raw data file is longer: the largest image, 64 channel headers and the trailer.
constexpr std::int64_t kLargestRawDataFile = kLargestRunImage + kMaxChannels * kChannelHeaderSize + kTrailerSize;
static_assert(kLargestRawDataFile == 66972);
constexpr int kGCMCWidth = 30;
constexpr int kGCBHWidth = 20;
constexpr int kTYBHWidth = 20;

struct ChannelHeader {
    QString GCMC;
    QString GCBH;
    QString TYBH;  // with the leading "$" of a horizontal sample
    std::uint8_t P0 = 0;
    std::uint8_t Tai = 0;
    std::uint8_t TDZT = 0;
};

using ChannelHeaderBytes = std::array<std::uint8_t, kChannelHeaderSize>;

// Texts in code page 936, cut to their width on a character boundary (a character
// CP936 cannot hold becomes '?') and padded with blanks.
ChannelHeaderBytes encodeChannelHeader(const ChannelHeader& header);
// The header of a channel the save never reached: NUL texts, zero bytes.
ChannelHeaderBytes emptyChannelHeader();

// A text field decoded leniently (a cut or invalid character never fails), NULs read
// as blanks, at its full width.
QString decodeHeaderText(const std::uint8_t* field, int width);
ChannelHeader decodeChannelHeader(const ChannelHeaderBytes& bytes);

platform::Bytes makeTrailer(std::int32_t firstHeaderPosition, std::int16_t headerCount);

struct RawDataFile {
    platform::Bytes image;
    std::vector<ChannelHeaderBytes> headers;
};

struct RawDataFileRead {
    std::optional<RawDataFile> file;
    QString error;  // why the file was refused, worded for the operator
};

// Reads a raw data file by its trailer. The trailer must agree with the file: the
// first header at position 343 or later, a count not negative, and the headers filling
// the file exactly up to the trailer.
RawDataFileRead parseRawDataFile(const platform::Bytes& file);

} // namespace records

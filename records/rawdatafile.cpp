/*
 * Converts between a raw data file's bytes and its parts: the run image, the fixed-layout channel
 * headers and the trailer. Writing goes field by field through encodeChannelHeader, with
 * makeTrailer for the last bytes. Reading starts at the end of the file: parseRawDataFile takes
 * the trailer, checks it against the file length, and only then cuts out image and headers, which
 * stay raw until decodeChannelHeader is called on them. The offsets 0, 30, 50 and 70 to 72 have to
 * agree in encoder and decoder.
 */
#include "records/rawdatafile.h"

#include "platform/codepage.h"
#include "records/runimage.h"

#include <algorithm>
#include <cstring>

namespace records {

namespace {

void putText(std::uint8_t* field, const QString& text, int width)
{
    const QByteArray bytes = platform::toCp936Fixed(text, width);
    // The copy stops at the shorter of result and field, so a short result leaves the blanks that
    // encodeChannelHeader laid down and a long one cannot run into the next field.
    std::memcpy(field, bytes.constData(), static_cast<std::size_t>(std::min<qsizetype>(bytes.size(), width)));
}

} // namespace

ChannelHeaderBytes encodeChannelHeader(const ChannelHeader& header)
{
    ChannelHeaderBytes out{};
    std::fill(out.begin(), out.begin() + 70, static_cast<std::uint8_t>(' '));
    putText(out.data(), header.GCMC, kGCMCWidth);
    putText(out.data() + 30, header.GCBH, kGCBHWidth);
    putText(out.data() + 50, header.TYBH, kTYBHWidth);
    out[70] = header.P0;
    out[71] = header.Tai;
    out[72] = header.TDZT;
    return out;
}

ChannelHeaderBytes emptyChannelHeader()
{
    return ChannelHeaderBytes{};
}

QString decodeHeaderText(const std::uint8_t* field, int width)
{
    QByteArray bytes(reinterpret_cast<const char*>(field), width);
    bytes.replace('\0', ' ');
    return platform::fromCp936(bytes);
}

ChannelHeader decodeChannelHeader(const ChannelHeaderBytes& bytes)
{
    ChannelHeader h;
    h.GCMC = decodeHeaderText(bytes.data(), kGCMCWidth);
    h.GCBH = decodeHeaderText(bytes.data() + 30, kGCBHWidth);
    h.TYBH = decodeHeaderText(bytes.data() + 50, kTYBHWidth);
    h.P0 = bytes[70];
    h.Tai = bytes[71];
    h.TDZT = bytes[72];
    return h;
}

platform::Bytes makeTrailer(std::int32_t firstHeaderPosition, std::int16_t headerCount)
{
    // Going through unsigned types lets the shifts write the bit pattern lowest byte first;
    // position 343 (0x157) gives 57 01 00 00.
    const auto pos = static_cast<std::uint32_t>(firstHeaderPosition);
    const auto count = static_cast<std::uint16_t>(headerCount);
    return {static_cast<std::uint8_t>(pos), static_cast<std::uint8_t>(pos >> 8), static_cast<std::uint8_t>(pos >> 16),
            static_cast<std::uint8_t>(pos >> 24), static_cast<std::uint8_t>(count),
            static_cast<std::uint8_t>(count >> 8)};
}

RawDataFileRead parseRawDataFile(const platform::Bytes& file)
{
    RawDataFileRead result;
    const auto size = static_cast<std::int64_t>(file.size());
    if (size < kTrailerSize) {
        result.error = QStringLiteral("文件只有%1字节，没有文件尾").arg(size);
        return result;
    }
    const std::uint8_t* t = file.data() + (size - kTrailerSize);
    const std::int32_t position = static_cast<std::int32_t>(static_cast<std::uint32_t>(t[0]) | (static_cast<std::uint32_t>(t[1]) << 8) |
                                                            (static_cast<std::uint32_t>(t[2]) << 16) |
                                                            (static_cast<std::uint32_t>(t[3]) << 24));
    const std::int16_t count = static_cast<std::int16_t>(static_cast<std::uint16_t>(t[4] | (t[5] << 8)));
    if (position < static_cast<std::int32_t>(kRunHeaderSize) + 1) {
        result.error = QStringLiteral("文件尾的通道头位置%1小于%2").arg(position).arg(kRunHeaderSize + 1);
        return result;
    }
    if (count < 0) {
        result.error = QStringLiteral("文件尾的通道数%1小于0").arg(count);
        return result;
    }
    // Positions count from 1, so position - 1 is the image length. With position 343 and 2
    // headers, 342 + 146 = 488 bytes must precede the trailer, a file of 494. The 64-bit sum
    // cannot overflow, and the equality is what keeps the copies below within the file.
    const std::int64_t expected = static_cast<std::int64_t>(position) - 1 + std::int64_t{kChannelHeaderSize} * count;
    if (expected != size - kTrailerSize) {
        result.error = QStringLiteral("文件尾与文件长度不符：%1个通道头从第%2字节起，文件长%3字节").arg(count).arg(position).arg(size);
        return result;
    }
    RawDataFile out;
    const std::size_t imageSize = static_cast<std::size_t>(position - 1);
    out.image.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(imageSize));
    out.headers.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        std::memcpy(out.headers[static_cast<std::size_t>(i)].data(), file.data() + imageSize + static_cast<std::size_t>(i) * kChannelHeaderSize,
                    kChannelHeaderSize);
    result.file = std::move(out);
    return result;
}

} // namespace records

#pragma once
// Raw data files for Rondix's tests: a run image, one 73-byte header per channel and
// the trailer, laid out byte by byte.
#include "platform/codepage.h"
#include "records/rawdatafile.h"
#include "tests/records/runimagebuilder.h"

#include <cstring>

namespace testsupport {

// A header whose texts are CP936 bytes padded with NULs, as a unit's own file has them.
inline records::ChannelHeaderBytes nulPaddedHeader(const QString& gcmc, const QString& gcbh, const QString& tybh,
                                                   std::uint8_t p0, std::uint8_t tai, std::uint8_t tdzt)
{
    records::ChannelHeaderBytes h = records::emptyChannelHeader();
    auto put = [&h](std::size_t at, const QString& text, int width) {
        const QByteArray bytes = platform::toCp936(text);
        std::memcpy(h.data() + at, bytes.constData(), static_cast<std::size_t>(std::min<qsizetype>(bytes.size(), width)));
    };
    put(0, gcmc, 30);
    put(30, gcbh, 20);
    put(50, tybh, 20);
    h[70] = p0;
    h[71] = tai;
    h[72] = tdzt;
    return h;
}

inline platform::Bytes rawDataFile(const platform::Bytes& image, const std::vector<records::ChannelHeaderBytes>& headers)
{
    platform::Bytes file = image;
    for (const auto& h : headers)
        file.insert(file.end(), h.begin(), h.end());
    const platform::Bytes trailer =
        records::makeTrailer(static_cast<std::int32_t>(image.size() + 1), static_cast<std::int16_t>(headers.size()));
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

// The small run of the tests: unit 2, a P0 run, two channels at stride 60 (the channel
// data need says 40). Channel 1 has a checked t90 stage (100 kPa, readings 0.010,
// 0.020, 0.030 at 6, 15, 60 s, stable 0.035 after 3 checks, interval 120 s) and an
// unchecked plain stage (200 kPa, -0.005 at 1800 s, interval 90 s); channel 2 is empty.
inline ImageBuilder smallRun()
{
    ImageBuilder b(2, 60);
    b.put16(259, 40);
    b.schedule({6, 9, 45});
    b.put24(2, 1800);
    b.put24(5, 60);
    b.put24(8 + 2, 1800);
    b.put24(8 + 5, 45);
    b.put24(267, 100);
    b.put24(270, 200);
    std::size_t p = records::kRunHeaderSize;
    p = b.record(p, 0x10, 1000, {10, 20, 30}, 35, 3);  // the high nibble is not a flag
    p = b.record(p, 0x03, 2000, {0x8005});
    b.image[p] = 0x08;
    return b;
}

inline std::vector<records::ChannelHeaderBytes> smallRunHeaders()
{
    return {nulPaddedHeader(QStringLiteral("  试验工程"), QStringLiteral("GC-01"), QStringLiteral("A-1"), 1, 2, 3),
            nulPaddedHeader(QStringLiteral("试验工程"), QStringLiteral("GC-01"), QStringLiteral("A-2"), 1, 2, 0)};
}

} // namespace testsupport

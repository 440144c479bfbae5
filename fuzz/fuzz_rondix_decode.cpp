// Fuzz target: Rondix's decoding of any run image with any stride, and the view texts
// and curves of whatever it decoded. Input: i64 stride (low byte first), a header count
// byte, then the run image.
#include "rawtool/rondixdecode.h"
#include "rawtool/rondixviews.h"
#include "records/stagetexts.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    std::uint64_t raw = 0;
    for (int k = 7; k >= 0; --k)
        raw = (raw << 8) | data[k];
    const auto stride = static_cast<std::int64_t>(raw);
    std::vector<records::ChannelHeader> headers;
    records::ChannelHeaderBytes header = records::emptyChannelHeader();
    for (int c = 0; c < data[8]; ++c) {
        header[static_cast<std::size_t>(c) % records::kChannelHeaderSize] = static_cast<std::uint8_t>(0x81 + c);
        headers.push_back(rawtool::cleanChannelHeader(header));
    }
    const platform::Bytes image(data + 9, data + size);
    const auto run = rawtool::DecodeRunImage(image, headers, stride, QStringLiteral("2026-01-01 00:00:00"));
    rawtool::offeredStride(image);
    if (!run)
        return 0;
    for (const records::ChannelRecords& channel : run->channels) {
        rawtool::sampleItem(channel.sample);
        rawtool::windowCaption(channel.project);
        rawtool::hpCurve(channel);
        for (std::size_t s = 0; s <= channel.steps.size(); ++s) {
            rawtool::t90Curve(channel, static_cast<int>(s));
            if (s < channel.steps.size()) {
                records::stageRow(channel.steps[s], static_cast<int>(s));
                for (const records::CJRecord& r : channel.steps[s].readings)
                    records::readingRow(r);
            }
        }
    }
    return 0;
}

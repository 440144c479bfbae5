/*
 * Turns the little-endian bytes of a run image into stages and times. The header comes first: its
 * channel count and data length place the channel blocks, and its t90 schedule sets how many
 * readings a t90 stage carries. checkRunImage tests the count and length against the image size,
 * walkChannel splits one block into raw steps, and loadApplyTimes matches those steps with the
 * header's times. The functions share no state, and readings stay coded until decodeReading is
 * called.
 */
#include "records/runimage.h"

namespace records {

std::uint32_t readU16(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

std::uint32_t readU24(const std::uint8_t* p)
{
    return readU16(p) | (static_cast<std::uint32_t>(p[2]) << 16);
}

float decodeReading(std::uint16_t coded)
{
    // The sign bit is masked off before scaling, since this is not two's complement: 0x83E8 has
    // magnitude 1000 and gives -1.0.
    const float magnitude = static_cast<float>(coded & 0x7FFF) / 1000.0f;
    return (coded & 0x8000) ? -magnitude : magnitude;
}

std::vector<std::int32_t> RunHeader::t90ReadingTimes() const
{
    std::vector<std::int32_t> times;
    std::int32_t sum = 0;  // at most 20 x 16777215: fits
    // Each entry is a gap since the reading before it, so increments 6, 9, 45 give times 6, 15,
    // 60.
    for (std::uint32_t increment : t90Schedule) {
        sum += static_cast<std::int32_t>(increment);
        times.push_back(sum);
    }
    return times;
}

std::optional<RunHeader> readRunHeader(const std::uint8_t* image, std::size_t size)
{
    // This one test covers every fixed offset below; the furthest read, the load-apply time of
    // stage 23, ends at byte 338.
    if (image == nullptr || size < kRunHeaderSize)
        return std::nullopt;
    RunHeader h;
    for (int s = 0; s < kMaxStages; ++s) {
        const std::uint8_t* entry = image + 8 * s;
        h.plannedLoad[s] = static_cast<std::uint16_t>(readU16(entry));
        h.collectionTime[s] = readU24(entry + 2);
        h.checkInterval[s] = readU24(entry + 5);
        h.loadApplyTimes[s] = readU24(image + 267 + 3 * s);
    }
    for (int k = 0; k < kMaxReadings; ++k) {
        const std::uint32_t increment = readU24(image + 194 + 3 * k);
        // A zero ends the schedule, so its length is also the reading count of a t90 stage;
        // entries after the zero are ignored.
        if (increment == 0)
            break;
        h.t90Schedule.push_back(increment);
    }
    h.channelCount = image[257];
    h.channelDataNeed = static_cast<int>(readU16(image + 259));
    h.channelDataLength = static_cast<int>(readU16(image + 261));
    return h;
}

ChannelWalk walkChannel(const std::uint8_t* image, std::size_t size, std::int64_t blockStart,
                        std::int64_t stride, int t90Readings)
{
    ChannelWalk walk;
    const auto imageSize = static_cast<std::int64_t>(size);
    if (blockStart < 0 || blockStart >= imageSize) {
        walk.end = WalkEnd::OutOfImage;
        return walk;
    }
    const std::int64_t blockEnd = blockStart + stride;
    const std::uint8_t first = image[blockStart];
    // Zero means empty only here; a zero flags byte after a stage starts a t90 stage with a
    // stability check.
    if (first == 0 || (first & StepFlag_End)) {
        walk.end = WalkEnd::Empty;
        return walk;
    }
    if (t90Readings < 0)
        t90Readings = 0;
    if (t90Readings > kMaxReadings)
        t90Readings = kMaxReadings;

    std::int64_t pos = blockStart;
    for (;;) {
        const std::uint8_t flags = image[pos];
        const int n = (flags & StepFlag_NoT90) ? 1 : t90Readings;
        // Flags, presence, load, stable value, stable count and spare take 8 bytes, so a plain
        // stage has 10 and a t90 stage with 20 readings has 48.
        const std::int64_t length = 8 + 2 * n;
        // The block limit is tested before the image limit: a record that overruns both is dropped
        // without making the walk failed, and the earlier steps stay.
        if (pos + length > blockEnd) {
            walk.end = WalkEnd::RecordTooLong;
            return walk;
        }
        if (pos + length > imageSize) {
            walk.end = WalkEnd::OutOfImage;
            return walk;
        }
        const std::uint8_t* r = image + pos;
        RawStep step;
        step.flags = flags;
        step.offset = static_cast<std::size_t>(pos);
        step.load = static_cast<std::uint16_t>(readU16(r + 2));
        step.readings.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            step.readings.push_back(static_cast<std::uint16_t>(readU16(r + 4 + 2 * i)));
        step.stableValue = static_cast<std::uint16_t>(readU16(r + 4 + 2 * n));
        step.stableCount = r[6 + 2 * n];
        walk.steps.push_back(std::move(step));
        pos += length;

        if (static_cast<int>(walk.steps.size()) == kMaxStages) {
            walk.end = WalkEnd::MaxStages;
            return walk;
        }
        // Even the shortest record needs 8 bytes. In a 26-byte block two plain stages end at 20,
        // which is 26 - 6, so the walk ends normally instead of trying another record.
        if (pos >= blockEnd - 6) {
            walk.end = WalkEnd::BlockEnd;
            return walk;
        }
        if (pos >= imageSize) {
            walk.end = WalkEnd::OutOfImage;
            return walk;
        }
        if (image[pos] & StepFlag_End) {
            walk.end = WalkEnd::EndMark;
            return walk;
        }
    }
}

std::vector<std::uint32_t> loadApplyTimes(const RunHeader& header, const std::vector<RawStep>& steps)
{
    std::vector<std::uint32_t> times;
    times.reserve(steps.size());
    int repeated = 0;
    for (std::size_t s = 0; s < steps.size() && s < static_cast<std::size_t>(kMaxStages); ++s) {
        if (s >= 1 && steps[s].load == steps[s - 1].load) {
            times.push_back(kNoLoadApplyTime);
            ++repeated;
        } else {
            // Subtracting the repeats keeps the header index dense: loads 500, 1000, 1000, 2000
            // take entry 0, entry 1, none, entry 2.
            times.push_back(header.loadApplyTimes[s - static_cast<std::size_t>(repeated)]);
        }
    }
    return times;
}

QString checkRunImage(const RunHeader& header, std::size_t size)
{
    if (header.channelCount < 1 || header.channelCount > kMaxChannels)
        return QStringLiteral("运行数据的通道数%1不在1到64之间").arg(header.channelCount);
    if (header.channelDataLength < 6)
        return QStringLiteral("运行数据的通道数据长度%1小于6").arg(header.channelDataLength);
    // The start of the block after the last channel is the end of the data: 2 channels of 100
    // bytes need 342 + 200 = 542.
    const std::int64_t need = channelBlockStart(header.channelCount + 1, header.channelDataLength);
    if (need > static_cast<std::int64_t>(size))
        return QStringLiteral("运行数据长度%1字节，不足%2个通道所需的%3字节")
            .arg(size)
            .arg(header.channelCount)
            .arg(need);
    return QString();
}

} // namespace records

/*
 * Turns a run image and its channel headers into one record set per channel, using the block
 * distance its caller supplies. DecodeRunImage reads the run header once, then lets walkChannel
 * find each channel's raw stages and decodeStages make step records of them. The first channel
 * that fails ends the loop: its reason goes into run.failure and the channels before it stay.
 * cleanChannelHeader and offeredStride serve the step before decoding, giving padded header texts
 * and a stride to propose.
 */
#include "rawtool/rondixdecode.h"

#include "records/runimage.h"

#include <algorithm>
#include <limits>

namespace rawtool {

using namespace records;

namespace {

constexpr std::size_t kChannelCountAt = 257;

// Drops the NULs of a text field, moving the rest to its start (a NUL is never part of a
// CP936 character, so dropping the bytes drops the characters).
void dropNuls(ChannelHeaderBytes& bytes, std::size_t at, int width)
{
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    const auto last = first + width;
    // std::remove only closes the gaps and leaves old bytes behind the kept ones, so the tail is
    // overwritten with blanks: "A", NUL, "B", NUL becomes "AB" and two blanks.
    std::fill(std::remove(first, last, std::uint8_t{0}), last, std::uint8_t{' '});
}

QString fitted(const QString& text, int width)
{
    // leftJustified pads but does not cut, so a text longer than the width keeps its length.
    return text.trimmed().leftJustified(width, QLatin1Char(' '));
}

QString channelFailure(int channel, const QString& what)
{
    return QStringLiteral("第%1通道：%2").arg(channel).arg(what);
}

// Fills the stages of one channel from its walk; an empty text, or why the channel failed.
QString decodeStages(const RunHeader& header, const ChannelWalk& walk, ChannelRecords& out)
{
    const std::vector<std::int32_t> times = header.t90ReadingTimes();
    // Holds the time for stage s at index s, so it must have an entry for every step of the walk.
    const std::vector<std::uint32_t> applyTimes = loadApplyTimes(header, walk.steps);
    for (std::size_t s = 0; s < walk.steps.size(); ++s) {
        const RawStep& raw = walk.steps[s];
        std::optional<StepRecord> step = makeStepRecord(header, raw, s, Test_Consolidation, applyTimes[s], times);
        if (!step)
            return QStringLiteral("第%1级没有读数，又不做稳定判定，没有稳定值").arg(s + 1);
        out.steps.push_back(std::move(*step));
    }
    out.sample.StepCount = static_cast<std::uint8_t>(out.steps.size());
    if (walk.failed())
        return QStringLiteral("数据块超出运行数据的末尾");
    return QString();
}

} // namespace

ChannelHeader cleanChannelHeader(const ChannelHeaderBytes& bytes)
{
    ChannelHeaderBytes compact = bytes;
    // The three fields lie back to back at 0, 30 and 50; the NULs go before decoding, on a copy,
    // so the caller's bytes stay as they were.
    dropNuls(compact, 0, kGCMCWidth);
    dropNuls(compact, 30, kGCBHWidth);
    dropNuls(compact, 50, kTYBHWidth);
    ChannelHeader h = decodeChannelHeader(compact);
    h.GCMC = fitted(h.GCMC, kGCMCWidth);
    h.GCBH = fitted(h.GCBH, kGCBHWidth);
    h.TYBH = fitted(h.TYBH, kTYBHWidth);
    return h;
}

std::int64_t offeredStride(const platform::Bytes& image)
{
    // The highest byte read below is 262, hence at least 263 bytes.
    if (image.size() < 263)
        return 0;
    const std::uint32_t length = readU16(image.data() + 261);
    return length != 0 ? length : readU16(image.data() + 259);
}

std::optional<RondixRun> DecodeRunImage(const platform::Bytes& image, const std::vector<ChannelHeader>& headers,
                                        std::int64_t stride, const QString& saveTime)
{
    // Index 257 must exist before the count is read, so 258 bytes is the least that passes.
    if (image.size() <= kChannelCountAt || stride < 1 || stride > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    RondixRun run;
    run.channelCount = image[kChannelCountAt];
    if (run.channelCount == 0)
        return std::nullopt;
    // An image of 258 bytes or more whose header cannot be read still gives a run: no channels,
    // but the count and a failure text.
    const auto header = readRunHeader(image.data(), image.size());
    if (!header) {
        run.failure = channelFailure(1, QStringLiteral("运行数据只有%1字节，不足数据头的342字节").arg(image.size()));
        return run;
    }
    const int t90Readings = static_cast<int>(header->t90Schedule.size());
    for (int c = 1; c <= run.channelCount; ++c) {
        if (static_cast<std::size_t>(c) > headers.size()) {
            run.failure = channelFailure(c, QStringLiteral("文件中只有%1个通道头").arg(headers.size()));
            return run;
        }
        const ChannelHeader& h = headers[static_cast<std::size_t>(c - 1)];
        ChannelRecords ch;
        ch.project = {h.GCMC, h.GCBH, saveTime, h.Tai, h.P0};
        ch.sample.TDZT = 1;
        ch.sample.TYBH = h.TYBH;
        ch.sample.TDH = static_cast<std::uint8_t>(c);
        const ChannelWalk walk = walkChannel(image.data(), image.size(), channelBlockStart(c, stride), stride, t90Readings);
        const QString failure = decodeStages(*header, walk, ch);
        if (!failure.isEmpty()) {
            run.failure = channelFailure(c, failure);
            return run;
        }
        // Reached only by a channel that decoded whole, which keeps channel c at entry c - 1.
        run.channels.push_back(std::move(ch));
    }
    return run;
}

} // namespace rawtool

/*
 * Turns a run image and the parameters of its unit into records, channel by channel. decodeRun
 * checks the header, fills in the project and sample from the parameters, and has decodeStages
 * walk the channel's block, where makeStepRecord builds each stage. Nothing is kept between calls.
 * A failure comes back as text, and whatever was decoded before it stays in the result.
 */
#include "records/rundecode.h"

namespace records {

std::uint8_t stepFeatureCode(std::uint8_t testType, std::uint8_t flags)
{
    // Type 1 with neither flag gives 1 + 10 + 100 = 111, type 3 with both gives 3 + 20 + 200 =
    // 223. The largest code is 224, so it fits the byte.
    const int tens = (flags & StepFlag_NoT90) ? 2 : 1;
    const int hundreds = (flags & StepFlag_NoCheck) ? 2 : 1;
    return static_cast<std::uint8_t>(testType + 10 * tens + 100 * hundreds);
}

std::optional<StepRecord> makeStepRecord(const RunHeader& header, const RawStep& raw, std::size_t s,
                                         std::uint8_t testType, std::uint32_t applyTime,
                                         const std::vector<std::int32_t>& t90Times)
{
    StepRecord step;
    step.TZ = stepFeatureCode(testType, raw.flags);
    step.StepNO = static_cast<std::uint8_t>(s + 1);
    // The raw load is in tenths: 125 becomes 12.5.
    step.HZ = static_cast<float>(raw.load) / 10.0f;
    // The header counts this interval in units of two seconds: 30 is stored as 60.
    step.PWJG = static_cast<std::int32_t>(header.checkInterval.at(s) * 2);
    step.JHSJ = static_cast<std::int32_t>(applyTime);
    if (raw.noT90()) {
        // Such a stage has one reading at most, timed by the header's collection time for this
        // stage.
        if (!raw.readings.empty())
            step.readings.push_back({1, decodeReading(raw.readings[0]), static_cast<std::int32_t>(header.collectionTime.at(s))});
    } else {
        // Readings and times are paired by position, and the shorter list ends the loop, so a
        // reading without a time is not stored.
        for (std::size_t r = 0; r < raw.readings.size() && r < t90Times.size(); ++r)
            step.readings.push_back({static_cast<std::uint8_t>(r + 1), decodeReading(raw.readings[r]), t90Times[r]});
    }
    if (!raw.noCheck()) {
        step.WDZ = decodeReading(raw.stableValue);
        step.WDCS = raw.stableCount;
    } else if (!step.readings.empty()) {
        // Without a stability check the last reading serves as the stable value, and the count is
        // 0.
        step.WDZ = step.readings.back().DataValue;
        step.WDCS = 0;
    } else {
        return std::nullopt;
    }
    return step;
}

namespace {

std::uint8_t clampByte(int v)
{
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

QString channelFailure(int channel, const QString& what)
{
    return QStringLiteral("第%1通道数据处理失败：%2").arg(channel).arg(what);
}

// Decodes the stages of one channel; returns an empty text or the failure.
QString decodeStages(const platform::Bytes& image, const RunHeader& header, int channel, int state,
                     ChannelRecords& out)
{
    // State 0 has no stages and is not a failure, so the channel still gets its project and sample
    // records.
    if (state == 0)
        return QString();
    const std::vector<std::int32_t> times = header.t90ReadingTimes();
    // The number of t90 times tells the walk how many readings a t90 stage may hold.
    const ChannelWalk walk = walkChannel(image.data(), image.size(), channelBlockStart(channel, header.channelDataLength),
                                         header.channelDataLength, static_cast<int>(times.size()));
    const std::vector<std::uint32_t> applyTimes = loadApplyTimes(header, walk.steps);

    std::uint8_t testType = Test_Consolidation;
    for (std::size_t s = 0; s < walk.steps.size(); ++s) {
        const RawStep& raw = walk.steps[s];
        if (state == 1)
            testType = Test_Consolidation;
        else if (state == 2)
            testType = Test_LoessSingle;
        else if (s == 0)
            testType = (raw.flags & StepFlag_Down) ? Test_LoessDoubleDown : Test_LoessDoubleUp;
        // later stages of a loess double-line channel keep stage 0's type

        std::optional<StepRecord> step =
            makeStepRecord(header, raw, s, testType, applyTimes[s], times);
        if (!step)
            return channelFailure(channel, QStringLiteral("第%1级为t90级但没有读数，又不做稳定判定，无法得到稳定值").arg(s + 1));
        out.steps.push_back(std::move(*step));
        // Kept in step with the list after each stage, so the count is right even when a later
        // stage fails.
        out.sample.StepCount = static_cast<std::uint8_t>(out.steps.size());
    }
    // Tested after the loop so that the stages found before the data ran out are kept.
    if (walk.failed())
        return channelFailure(channel, QStringLiteral("数据超出运行数据的末尾"));
    return QString();
}

} // namespace

DecodedRun decodeRun(const platform::Bytes& image, const RunParams& params)
{
    DecodedRun run;
    const auto header = readRunHeader(image.data(), image.size());
    if (!header) {
        run.failure = QStringLiteral("运行数据只有%1字节，不足数据头的342字节").arg(image.size());
        return run;
    }
    run.header = *header;
    const QString bad = checkRunImage(*header, image.size());
    if (!bad.isEmpty()) {
        // A bad header stops everything: no channels, and failedChannel stays 0.
        run.failure = bad;
        return run;
    }
    const int n = header->channelCount;
    for (int c = 1; c <= n; ++c) {
        // Tested per channel rather than up front, so the channels that do have parameters are
        // decoded first.
        if (static_cast<std::size_t>(c) > params.channels.size()) {
            run.failure = channelFailure(c, QStringLiteral("参数中只有%1个通道").arg(params.channels.size()));
            run.failedChannel = c;
            return run;
        }
        const ChannelParams& p = params.channels[static_cast<std::size_t>(c - 1)];
        // This range makes the cast to a byte below lossless. A value of -1 stands for an unusable
        // stored one, so the message shows the stored text.
        if (p.TDZT < 0 || p.TDZT > 255) {
            run.failure = channelFailure(c, QStringLiteral("通道特征%1不在0到255之间").arg(p.TDZT < 0 ? p.storedTDZT : QString::number(p.TDZT)));
            run.failedChannel = c;
            return run;
        }
        ChannelRecords ch;
        ch.project.GCMC = p.GCMC;
        ch.project.GCBH = p.GCBH;
        ch.project.BCSJ = params.saveTime;
        // Out-of-range values are moved to the nearest limit, not refused: 300 becomes 255 and -1
        // becomes 0.
        ch.project.Tai_NO = clampByte(params.unitNumber);
        ch.project.P0 = clampByte(params.P0);
        ch.sample.TDZT = static_cast<std::uint8_t>(p.TDZT);
        ch.sample.TYBH = p.CZSP != 0 ? QStringLiteral("$") + p.TYBH : p.TYBH;
        ch.sample.TDH = static_cast<std::uint8_t>(c);
        ch.sample.SYMJ = clampByte(params.HDMJ);
        const QString failure = decodeStages(image, *header, c, p.TDZT, ch);
        // Added before the failure is looked at, so a channel that broke off keeps its finished
        // stages.
        run.channels.push_back(std::move(ch));
        if (!failure.isEmpty()) {
            run.failure = failure;
            run.failedChannel = c;
            return run;
        }
    }
    return run;
}

} // namespace records

/*
 * Decodes the stage records of one channel's reply and prepares the points of its two curves.
 * decodeLiveStages steps through the bytes record by record, taking reading times and check
 * intervals from the snapshot by stage or reading index. It fills rows, points and stages
 * together, so one index means the same stage in all three. The curve functions work on that
 * result and never touch the raw bytes.
 */
#include "records/livechannel.h"

#include "platform/vbnum.h"
#include "records/runimage.h"

namespace records {

namespace {

// The test letter of a channel: C consolidation, H loess single line, D or U loess
// double line by the first stage's flags; none for an unused channel or an unknown state.
QString testLetter(int state, std::uint8_t firstFlags)
{
    switch (state) {
    case TDZT_Consolidation:
        return QStringLiteral("C");
    case TDZT_LoessSingle:
        return QStringLiteral("H");
    case TDZT_LoessDouble:
    case TDZT_LoessDoubleUp:
    case TDZT_LoessDoubleDown:
        return (firstFlags & StepFlag_Down) ? QStringLiteral("D") : QStringLiteral("U");
    default:
        return {};
    }
}

} // namespace

LiveStages decodeLiveStages(const std::uint8_t* data, std::size_t size, int channel, const LiveSnapshot& snapshot)
{
    LiveStages out;
    if (!data || size < 2)
        return out;
    // The state -1 matches no case in testLetter, so such a channel gets an empty letter and its
    // stages are still decoded.
    const int state = (channel >= 1 && channel <= kLiveChannels)
                          ? snapshot.TDTZ[static_cast<std::size_t>(channel - 1)]
                          : -1;
    const QString letter = testLetter(state, data[0]);
    const int t90Readings = snapshot.T90_Count;

    std::size_t pos = 0;
    for (int i = 0; i < kLiveStages; ++i) {
        if (pos + 2 > size)
            break;
        const std::uint8_t flags = data[pos] & 0x0F;
        if (data[pos + 1] == 0 || (flags & StepFlag_End))
            break;
        const bool t90 = !(flags & StepFlag_NoT90);
        // The upper bound also keeps index k inside snapshot.T90, which has 20 entries.
        if (t90 && (t90Readings < kBuiltInT90Readings || t90Readings > kLiveT90Readings))
            break;  // the record's length is unknown
        const int n = t90 ? t90Readings : 1;
        // Flags, presence byte and load take 4 bytes, the readings 2 each, the stable value 2, and
        // the count with the byte after it 2: 40 bytes for 16 readings, 10 for one.
        const std::size_t length = 2 * static_cast<std::size_t>(n) + 8;
        // Subtracting cannot wrap, because pos + 2 <= size was checked above.
        if (length > size - pos)
            break;

        const std::uint8_t* r = data + pos;
        const bool check = !(flags & StepFlag_NoCheck);
        // The load is coded in tenths: 500 means 50.0 kPa.
        const float load = static_cast<float>(readU16(r + 2)) / 10.0f;

        LiveStage stage;
        stage.Readings.reserve(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            const auto coded = static_cast<std::uint16_t>(readU16(r + 4 + 2 * k));
            // The single reading of a stage without t90 was taken at the stage's own collection
            // time.
            const std::int32_t seconds = t90 ? snapshot.T90[static_cast<std::size_t>(k)]
                                             : snapshot.Time[static_cast<std::size_t>(i)];
            stage.Readings.push_back({static_cast<std::uint8_t>(k + 1), decodeReading(coded), seconds});
        }
        const float stable = decodeReading(static_cast<std::uint16_t>(readU16(r + 4 + 2 * n)));
        const int count = r[6 + 2 * n];
        // back() is valid because n is at least 1.
        stage.Value = check ? stable : stage.Readings.back().Value;

        // A consolidation stage with t90 readings and a stability check reads "CTP"; with neither
        // it reads "C".
        QString feature = letter;
        if (t90)
            feature += QLatin1Char('T');
        if (check)
            feature += QLatin1Char('P');
        out.rows.push_back({QStringLiteral("第%1级").arg(i + 1), feature, platform::format1(load),
                            platform::format1(snapshot.PWJG[static_cast<std::size_t>(i)]),
                            QString::number(check ? count : 0), platform::format3(stage.Value)});
        out.points.push_back({load, stage.Value});
        out.stages.push_back(std::move(stage));
        pos += length;
    }
    return out;
}

CurveData liveT90Curve(const std::vector<LiveStage>& stages, std::size_t s)
{
    CurveData curve;
    if (s >= stages.size())
        return curve;
    // A stage starts where the one before it ended, so its curve joins on to that stage's Value.
    curve.Points.push_back({0.0f, s > 0 ? stages[s - 1].Value : 0.0f});
    for (const LiveReading& reading : stages[s].Readings)
        curve.Points.push_back({static_cast<float>(reading.Seconds / 60.0), reading.Value});
    return curve;
}

CurveData liveHPCurve(const LiveStages& decoded)
{
    CurveData curve;
    curve.Points.push_back({0.0f, 0.0f});
    curve.Points.insert(curve.Points.end(), decoded.points.begin(), decoded.points.end());
    return curve;
}

} // namespace records

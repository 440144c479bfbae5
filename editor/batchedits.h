#pragma once
// The batch edits of the band TD_Deal as pure functions over the record's arrays: the
// preparation of the channel range from the two range boxes, the copies over a range,
// the directions, and the numbering of sample numbers (plain, or in loess pairs).
// Channels are 1-based here; array index = channel - 1.
#include "params/cs_record.h"

#include <QString>

namespace editor::batch {

// The range boxes after the preparation, and the range they give.
struct Range {
    bool act = false;      // false: the unit has no channels, the button does nothing at all
    QString beginText;     // the boxes' texts afterwards (corrected or as they were)
    QString endText;
    int begin = 0;         // b and e; no entry changes when begin > end
    int end = 0;
    bool empty() const { return begin > end; }
};
// `total` is the unit's Channel_Total. A value above it becomes `total`, a value below 1
// becomes 1, silently.
Range prepareRange(int total, const QString& beginText, const QString& endText);

// A sample number split at its last non-digit: the prefix up to and including it, and
// the digit tail after it (any length; empty when the text ends on a non-digit).
struct SampleSplit {
    QString prefix;
    QString digits;
};
SampleSplit splitSample(const QString& sample);

// The digit tail's value plus `count`, written with at least the tail's width (zeros on
// the left); counted as decimal text, so a tail of any length neither overflows nor wraps.
QString countUp(const QString& digits, int count);

// X(k) := X(begin) for k = begin..end (project names, project numbers, states).
template <typename T>
void copyFirst(params::Column<T, params::kChannels>& column, const Range& range)
{
    if (range.empty())
        return;
    for (int k = range.begin + 1; k <= range.end; ++k)
        column[static_cast<std::size_t>(k - 1)] = column[static_cast<std::size_t>(range.begin - 1)];
}

// Sample directions: continuous copies the first channel's; else odd channels get 1
// (horizontal) and even channels 0 (vertical).
void setDirections(params::Column<std::uint8_t, params::kChannels>& CZSP, const Range& range, bool continuous);

// "常规": the channels after `begin` number on from its sample number; a sample number
// that begins with "$" keeps the marker and takes the number of the channel before it
// (a second marked one in a row the next number). The first channel is not changed.
void numberPlain(params::Column<QString, params::kChannels>& TYBH, const Range& range);

// "按黄土双线方式自增一": the range widened to whole (odd, even) pairs; both channels of a
// pair get the same number, the first pair the number of its odd channel, each later
// pair the next; markers "$" are dropped.
void numberPairs(params::Column<QString, params::kChannels>& TYBH, const Range& range);

} // namespace editor::batch

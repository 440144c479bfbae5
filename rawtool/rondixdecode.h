#pragma once
// Rondix's decoding of a raw data file's run image. Its rules are its own, not
// Kavrel's: the channel stride comes from the operator's field, every stage is a
// consolidation stage (units digit 1) whatever the channel's state, and no channel is
// skipped for its state. The stage walk is the shared bounds-checked one.
#include "platform/bytes.h"
#include "records/rawdatafile.h"
#include "records/rundecode.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace rawtool {

// A channel header as the window keeps it: its texts cleaned (NULs removed, blanks
// trimmed) and padded with blanks to their full width of 30, 20 and 20 characters.
records::ChannelHeader cleanChannelHeader(const records::ChannelHeaderBytes& bytes);

// The stride the window offers for an image: the channel data length the unit laid
// its blocks at (bytes 261-262), or the channel data need (259-260) when that is 0.
// 0 for an image too short to hold them.
std::int64_t offeredStride(const platform::Bytes& image);

struct RondixRun {
    // The channels that decoded, channel 1 first: channel c is entry c - 1. A channel
    // whose decoding failed and the channels after it are not here.
    std::vector<records::ChannelRecords> channels;
    int channelCount = 0;  // channels of the run image (byte 257)
    QString failure;       // why decoding stopped before the last channel; empty when none

    bool complete() const { return failure.isEmpty(); }
};

// Decodes the image with channel blocks at 342 + i x stride. Nothing when no records
// can be laid out: an image shorter than 258 bytes, a channel count of 0, a stride
// outside 1..2147483647. A failure (a block beyond the image, a missing channel header,
// a stage without any value to keep) stops the decoding at its channel; the channels
// before it stay. PWJG is kept in seconds; texts keep their full width.
std::optional<RondixRun> DecodeRunImage(const platform::Bytes& image,
                                        const std::vector<records::ChannelHeader>& headers,
                                        std::int64_t stride, const QString& saveTime);

} // namespace rawtool

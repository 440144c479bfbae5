#pragma once
// What Rondix's window holds of a raw data file: the run image and the cleaned channel
// headers of the last file read, and the records of the last decode. Nothing of it
// outlives the window.
#include "rawtool/rondixdecode.h"

#include <QString>
#include <optional>

namespace rawtool {

class RawDataSession {
public:
    // Reads a raw data file by its trailer. An empty text, or why the file was refused
    // (no file is held then; the records of the last decode stay).
    QString open(const QString& path);

    bool hasFile() const { return hasFile_; }
    const platform::Bytes& image() const { return image_; }
    const std::vector<records::ChannelHeader>& headers() const { return headers_; }

    // The stride the window offers for the file read last.
    std::int64_t offeredStride() const { return rawtool::offeredStride(image_); }

    // Decodes the file with the stride and the save time. False when no records could
    // be laid out; the records of the last decode then stay.
    bool decode(std::int64_t stride, const QString& saveTime);

    // The records of the last decode, if any.
    const std::optional<RondixRun>& run() const { return run_; }

private:
    bool hasFile_ = false;
    platform::Bytes image_;
    std::vector<records::ChannelHeader> headers_;
    std::optional<RondixRun> run_;
};

} // namespace rawtool

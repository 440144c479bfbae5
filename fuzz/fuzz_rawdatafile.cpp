// Fuzz target: reading a raw data file by its trailer, decoding its channel headers and
// walking its run image.
#include "records/rawdatafile.h"
#include "records/rundecode.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace records;
    const platform::Bytes file(data, data + size);
    const RawDataFileRead read = parseRawDataFile(file);
    if (!read.file)
        return 0;
    RunParams params;
    for (const ChannelHeaderBytes& bytes : read.file->headers) {
        const ChannelHeader h = decodeChannelHeader(bytes);
        params.channels.push_back({h.GCMC, h.GCBH, h.TYBH, h.TDZT, 0});
    }
    decodeRun(read.file->image, params);
    return 0;
}

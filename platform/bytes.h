#pragma once
// Byte arrays as the link, the bench and the file formats pass them.
#include <cstdint>
#include <vector>

namespace platform {
using Bytes = std::vector<std::uint8_t>;
} // namespace platform

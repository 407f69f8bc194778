// The BMP writer, and its run-length encoders reachable on their own for tests.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "writers/out_file.h"

namespace zel {

Result WriteBmpFile(OutFile& out, const BitmapInfoHeader* image, int runLength);

// Encode the rows (bottom row first, each `stride` bytes apart) at the
// output's current position. Each row ends with (0, 0), the last with (0, 1).
// The result is the number of encoded bytes, or a negative result code when
// no line buffer can be had. Write failures stay in `out`.
std::int64_t BmpEncodeRle8(OutFile& out, const std::uint8_t* rows, std::int32_t width,
                           std::int32_t height, std::uint32_t stride);
// As above for 4-bit rows; a row of odd width ends in a one-pixel code, so no
// code ever covers the padding nibble.
std::int64_t BmpEncodeRle4(OutFile& out, const std::uint8_t* rows, std::int32_t width,
                           std::int32_t height, std::uint32_t stride);

}  // namespace zel

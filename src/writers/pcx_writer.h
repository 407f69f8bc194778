// The PCX writer, and its line encoder reachable on its own for tests.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/dib.h"
#include "writers/out_file.h"

namespace zel {

Result WritePcxFile(OutFile& out, const BitmapInfoHeader* image);

// Appends the run-length code of count bytes at output + *outputLength and
// adds its length. The output needs room for 2 * count bytes.
void PcxEncodeLine(std::uint8_t* output, std::size_t* outputLength, const std::uint8_t* bytes,
                   std::size_t count);

}  // namespace zel

// The PCX writer, and its line encoder reachable on its own for tests.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/dib.h"
#include "writers/out_file.h"

namespace zel {

// `threads`: what the save asks for the line encoding (TransformThreads in
// platform/parallel.h: 0 one per core); the bytes are the same for any.
Result WritePcxFile(OutFile& out, const BitmapInfoHeader* image, unsigned threads);

// Appends the run-length code of count bytes at output + *outputLength and
// adds its length. The output needs room for 2 * count bytes.
void PcxEncodeLine(std::uint8_t* output, std::size_t* outputLength, const std::uint8_t* bytes,
                   std::size_t count);

}  // namespace zel

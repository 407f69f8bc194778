// The TGA writer, and pieces of it reachable on their own for tests and the dispatch.
#pragma once
#include <cstddef>
#include <cstdint>

#include "writers/options.h"
#include "image/dib.h"
#include "image/pixel16.h"
#include "writers/out_file.h"

namespace zel {

Result WriteTgaFile(OutFile& out, const BitmapInfoHeader* image, int tgaFlags);

// TgaFlags bits.
enum : int { kTgaSwapX = 1, kTgaSwapY = 2, kTgaRle = 4 };

// The TgaFlags word that the options zelTGASwapX, zelTGASwapY and
// zelTGACompression ask for.
int TgaFlagsFromOptions(const ExportOptions& options);

// Run-length packets of one row of count pixels, pixelBytes (1 to 4) each,
// compared as whole pixels. Returns the bytes written to out, which needs
// room for count * pixelBytes + (count + 127) / 128 bytes.
std::size_t TgaEncodeRow(std::uint8_t* out, const std::uint8_t* row, std::size_t count,
                         unsigned pixelBytes);

// A 16-bit pixel of the given layout re-packed as 5-5-5, bit 15 clear.
std::uint16_t Pixel16To555(std::uint16_t pixel, const PixelFormat16& format);

}  // namespace zel

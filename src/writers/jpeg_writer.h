// The JPEG writer, and parts of it that tests reach directly.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "writers/out_file.h"

namespace zel {

Result WriteJpegFile(OutFile& out, const BitmapInfoHeader* image, int quality, int grey);

// The grey level of each colour-table entry: the nearest level of a 0..255
// ramp by squared distance, that is (blue + green + red) / 3 rounded.
void GreyLevelsOfPalette(const RgbQuad* table, std::uint32_t count, std::uint8_t* levels);

}  // namespace zel

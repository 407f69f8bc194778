// Parts of the JPEG writer that tests reach directly.
#pragma once
#include <cstdint>

#include "image/dib.h"

namespace zel {

// The grey level of each colour-table entry: the nearest level of a 0..255
// ramp by squared distance, that is (blue + green + red) / 3 rounded.
void GreyLevelsOfPalette(const RgbQuad* table, std::uint32_t count, std::uint8_t* levels);

}  // namespace zel

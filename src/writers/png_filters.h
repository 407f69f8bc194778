// The row filters libpng would choose for a true-colour picture, found ahead
// of the encoder and on several threads. libpng, given every filter, tries
// each on each row and keeps the one whose bytes, read as signed magnitudes,
// sum least (the earliest of None, Sub, Up, Average, Paeth on a tie); handing
// it that one filter per row gives the same file without the search.
#pragma once
#include <cstdint>

namespace zel {

// rows: top row first, each width * bytesPerPixel bytes (3 or 4) in the
// order libpng writes them (the sums do not depend on the order of the
// channels within a pixel); with invertAlpha the fourth byte of each pixel
// counts as 255 minus itself, as libpng's alpha inversion writes it.
// threads: as TransformThreads (platform/parallel.h) takes them.
// filters: one PNG filter type (0 None ... 4 Paeth) per row.
void ChoosePngFilters(const std::uint8_t* const* rows, std::int32_t width, std::int32_t height,
                      unsigned bytesPerPixel, bool invertAlpha, unsigned threads,
                      std::uint8_t* filters);

}  // namespace zel

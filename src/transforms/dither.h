// Floyd-Steinberg error diffusion for reductions to 1, 4 and 8 bits. The
// picture is visited from its top row down, every row left to right; each
// pixel's colour plus the error it has been handed, clamped to 0..255 per
// component, is matched as the plain reduction matches (nearest entry, lowest
// index among equals; at 1 bit, ties to entry 1), and what the entry misses
// by goes on in sixteenths: 7 to the right, 3, 5 and 1 to the row below.
// Errors are integers, rounded halves up when taken, and fall away past the
// edges. One pass in that order, so the bytes are the same everywhere.
#pragma once

#include "image/dib.h"

namespace zel {

// ConvertImageDepth with the pixels of a reduction to 1, 4 or 8 bits (from
// any deeper source) diffused: the same palette, then DitherPixels. Other
// depth pairs lose nothing to diffuse and convert as ConvertImageDepth does,
// on `threads` (diffusion itself is one pass on the calling thread).
Result ConvertImageDepthDithered(BitmapInfoHeader* dst, const BitmapInfoHeader* src,
                                 unsigned threads = 0);

// The diffusing pixel step alone, with the destination's colour table as it
// stands; the destination has fewer bits than the source and 1, 4 or 8.
// 1, or the failure codes of ConvertPixels; Result::Memory for working memory.
Result DitherPixels(BitmapInfoHeader* dst, const BitmapInfoHeader* src);

}  // namespace zel

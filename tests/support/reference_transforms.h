// The plain reference implementations that the fast transforms are proven
// against, in tests and benchmarks; none of this ships in the module.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "image/pixel16.h"
#include "transforms/quantizer.h"

namespace zel::reference {

// The plain per-pixel scan of every candidate entry.
Result MapTrueColourToPalette(BitmapInfoHeader* dst, const BitmapInfoHeader* src,
                              const PixelFormat16* srcFormat);

// The plain per-pixel loop: positions, weights, neighbours and the nearest
// colour found afresh for every destination pixel.
Result ResampleBilinear(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t width,
                        std::int32_t height);

// The plain per-pixel loop: every weight computed afresh from the two spans,
// each source pixel's two weights multiplied, the nearest colour found by a
// plain scan.
Result ResampleAreaAverage(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t width,
                           std::int32_t height);

// One insertion per pixel, as the plain algorithm reads; the fast version
// merges runs of equal pixels into one weighted insertion.
Result QuantizerAddImage(OctreeQuantizer* q, const BitmapInfoHeader* src);

}  // namespace zel::reference

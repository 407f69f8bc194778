// Bilinear resampling at every depth, in double precision, anchored at the
// first pixel of the first row in memory. Neighbours past the last column or
// row take the edge pixel.
#pragma once
#include <cstdint>

#include "image/dib.h"

namespace zel {

constexpr int kScaleBilinear = 2;

// `threads` is what the caller's save asks for (TransformThreads in
// platform/parallel.h: 0 one per core); the bytes are the same for any.

// Scales src into dst (width x height, made by the caller) by `method`.
Result ScaleDIB(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t width,
                std::int32_t height, int method, unsigned threads = 0);
// Fills the first height rows in memory and the first width pixels of each
// row of dst (same depth as src). 1, or a failure code.
Result ResampleBilinear(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t width,
                        std::int32_t height, unsigned threads = 0);

}  // namespace zel

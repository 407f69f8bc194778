// Area-average resampling at every depth. Along an axis that shrinks, each
// destination pixel is the exact mean of the source span it covers, every
// source pixel weighted by how much of it lies inside; along an axis that
// grows, the blend of the two source pixels around the exact position
// x * source size / destination size, the last pixel repeated past the edge.
// All sums are integers, and the mean is rounded to nearest (halves up), so
// every platform gives the same bytes. Nothing shrinking: the bilinear scaler
// itself, so enlarging gives the same picture by either method.
#pragma once
#include <cstdint>

#include "image/dib.h"

namespace zel {

constexpr int kScaleAreaAverage = 3;

// Fills the first height rows in memory and the first width pixels of each
// row of dst (same depth as src), as ResampleBilinear does, with its failure
// codes; also Result::Failed when the weights of one pixel could pass 64 bits (both
// sizes along each axis in the hundreds of millions). The area mean works in
// one band; `threads` goes on to the bilinear scaler.
Result ResampleAreaAverage(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t width,
                           std::int32_t height, unsigned threads = 0);

}  // namespace zel

/*
 * Checks a same-depth resampling request and fills the ResampleJob that the resamplers read.
 * CheckResample must succeed before PrepareResample runs, since the latter dereferences both
 * headers and trusts their depths to match. For indexed images the source's colour table goes into
 * the job and the destination.
 */
#include "transforms/resample_job.h"

#include <cstring>

#include "transforms/pixel_access.h"

namespace zel {

Result CheckResample(const BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t w,
                     std::int32_t h) {
  // The size is checked before the headers, so a zero width gives Failed even when src is null.
  if (w <= 0 || h <= 0) return Result::Failed;
  if (!src || !dst) return Result::Lock;
  if (src->biWidth <= 0 || src->biHeight <= 0) return Result::Failed;
  const unsigned bits = src->biBitCount;
  if (!IsSupportedBitCount(bits) || dst->biBitCount != bits) return Result::Depth;
  if (w > dst->biWidth || h > dst->biHeight) return Result::NothingWidth;
  return Result::Ok;
}

void PrepareResample(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t w,
                     std::int32_t h, ResampleJob* j) {
  const unsigned bits = src->biBitCount;
  j->srcW = src->biWidth;
  j->srcH = src->biHeight;
  j->w = w;
  j->h = h;
  j->bits = bits;
  j->components = bits == 32 ? 4 : 3;
  j->srcBits = DIBBits(src);
  j->dstBits = DIBBits(dst);
  j->srcStride = DIBStride(src->biWidth, bits);
  j->dstStride = DIBStride(dst->biWidth, bits);
  j->rescale16 = false;
  j->tableCount = 0;
  if (bits == 16) {
    DescribePixelFormat16(src, &j->srcFormat);
    DescribePixelFormat16(dst, &j->dstFormat);
    // Store16 rescales only when a field maximum differs; otherwise values stay in the source's
    // ranges.
    j->rescale16 = j->srcFormat.blueMax != j->dstFormat.blueMax ||
                   j->srcFormat.greenMax != j->dstFormat.greenMax ||
                   j->srcFormat.redMax != j->dstFormat.redMax;
  }
  if (bits <= 8) {
    j->tableCount = ReadColourTable(src, j->table);
    // The destination gets the colours it is matched against.
    const std::uint32_t room = DIBColourCount(dst);
    // Copies only what the destination's table holds: a 16-entry source into a 2-entry table
    // copies 2.
    std::memcpy(DIBColourTable(dst), j->table,
                (j->tableCount < room ? j->tableCount : room) * sizeof(RgbQuad));
  }
}

}  // namespace zel

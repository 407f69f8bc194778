// What the bilinear and the area-average resamplers share: the checks, the
// images' shape and the per-depth rules for reading a source pixel's
// components and storing a result (16-bit fields in the source's own ranges,
// rescaled when the two layouts differ; indexed pixels through the source's
// table, which the destination is given, and back to its nearest entry).
// Internal to transforms/.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "image/pixel16.h"

namespace zel {

struct ResampleJob {
  std::int32_t srcW, srcH, w, h;
  unsigned bits;
  unsigned components;  // 3, or 4 for 32 bits
  const std::uint8_t* srcBits;
  std::uint8_t* dstBits;
  std::uint32_t srcStride, dstStride;
  PixelFormat16 srcFormat, dstFormat;
  bool rescale16;            // the two 16-bit layouts have different maxima
  RgbQuad table[256];        // the source's colours, black past its count
  std::uint32_t tableCount;  // entries searched for indexed images

  const std::uint8_t* SrcRow(std::int32_t y) const {
    return srcBits + static_cast<std::size_t>(y) * srcStride;
  }
  std::uint8_t* DstRow(std::int32_t y) const {
    return dstBits + static_cast<std::size_t>(y) * dstStride;
  }
};

// The failure codes of a same-depth resampling of src into the first w x h
// pixels of dst, in the order they are checked.
Result CheckResample(const BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t w,
                     std::int32_t h);

// Fills the job for a checked pair, and gives an indexed destination the
// source's colours.
void PrepareResample(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t w,
                     std::int32_t h, ResampleJob* j);

// Components of source pixel x of a row: blue, green, red (and the fourth
// byte of 32 bits).
template <class T>
inline void FetchComponents(const ResampleJob& j, const std::uint8_t* row, std::int32_t x, T* out) {
  switch (j.bits) {
    case 32:
    case 24: {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * (j.bits / 8);
      for (unsigned c = 0; c < j.components; ++c) out[c] = p[c];
      break;
    }
    case 16: {
      const std::uint32_t v = PixelWord(row, x);
      const PixelFormat16& f = j.srcFormat;
      out[0] = ((v & f.blueMask) >> f.blueShift) & 0xFF;
      out[1] = ((v & f.greenMask) >> f.greenShift) & 0xFF;
      out[2] = ((v & f.redMask) >> f.redShift) & 0xFF;
      break;
    }
    default: {
      const RgbQuad& e = j.table[PixelIndex(row, x, j.bits)];
      out[0] = e.rgbBlue;
      out[1] = e.rgbGreen;
      out[2] = e.rgbRed;
      break;
    }
  }
}

// Stores 16-bit pixel x from fields in the source's ranges.
inline void Store16(const ResampleJob& j, std::uint8_t* row, std::int32_t x, std::uint32_t blue,
                    std::uint32_t green, std::uint32_t red) {
  if (j.rescale16) {
    blue = blue * j.dstFormat.blueMax / j.srcFormat.blueMax;
    green = green * j.dstFormat.greenMax / j.srcFormat.greenMax;
    red = red * j.dstFormat.redMax / j.srcFormat.redMax;
  }
  std::uint16_t word;
  PackPixel16(red, green, blue, j.dstFormat, &word);
  row[2 * x] = static_cast<std::uint8_t>(word);
  row[2 * x + 1] = static_cast<std::uint8_t>(word >> 8);
}

}  // namespace zel

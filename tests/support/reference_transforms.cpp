#include "support/reference_transforms.h"

#include <algorithm>
#include <cstring>

// Index packing and colour distance are taken from the module: the fast
// paths they check pack and measure on their own, and hand-worked cases
// prove the two.
#include "transforms/pixel_access.h"

namespace zel::reference {

namespace {

std::uint32_t PackRgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return (red << 16) | (green << 8) | blue;
}

// 0x00RRGGBB of direct-colour pixel x.
std::uint32_t DirectColour(const std::uint8_t* row, std::int32_t x, unsigned bits,
                           const Pixel16Decoder& decoder) {
  if (bits == 16) {
    Rgb8 c = DecodePixel16(decoder, PixelWord(row, x));
    return PackRgb(c.red, c.green, c.blue);
  }
  const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
  return PackRgb(p[2], p[1], p[0]);
}

std::uint8_t* Row(BitmapInfoHeader* h, std::int32_t y) {
  return DIBBits(h) + static_cast<std::size_t>(y) * DIBStride(h->biWidth, h->biBitCount);
}
const std::uint8_t* Row(const BitmapInfoHeader* h, std::int32_t y) {
  return DIBBits(h) + static_cast<std::size_t>(y) * DIBStride(h->biWidth, h->biBitCount);
}

// The failure codes both resamplers share, in the order they are checked.
Result CheckResample(const BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t w,
                     std::int32_t h) {
  if (w <= 0 || h <= 0) return Result::Failed;
  if (!src || !dst) return Result::Lock;
  if (src->biWidth <= 0 || src->biHeight <= 0) return Result::Failed;
  if (!IsSupportedBitCount(src->biBitCount) || dst->biBitCount != src->biBitCount)
    return Result::Depth;
  if (w > dst->biWidth || h > dst->biHeight) return Result::NothingWidth;
  return Result::Ok;
}

// How the resamplers read a source pixel's components and store a result at
// the same depth: 16-bit fields in the source's own ranges, rescaled when the
// two layouts differ; indexed pixels through the source's table (black past
// its count), which the destination is given, and back to its nearest entry.
struct SameDepthPixels {
  unsigned bits;
  unsigned components;  // 3, or 4 for 32 bits
  PixelFormat16 srcFormat{}, dstFormat{};
  bool rescale16 = false;
  RgbQuad table[256] = {};
  std::uint32_t tableCount = 0;

  SameDepthPixels(BitmapInfoHeader* dst, const BitmapInfoHeader* src)
      : bits(src->biBitCount), components(bits == 32 ? 4 : 3) {
    if (bits == 16) {
      DescribePixelFormat16(src, &srcFormat);
      DescribePixelFormat16(dst, &dstFormat);
      rescale16 = srcFormat.blueMax != dstFormat.blueMax ||
                  srcFormat.greenMax != dstFormat.greenMax || srcFormat.redMax != dstFormat.redMax;
    }
    if (bits <= 8) {
      std::uint32_t full = 1u << bits;
      tableCount = DIBColourCount(src) < full ? DIBColourCount(src) : full;
      std::memcpy(table, DIBColourTable(src), tableCount * sizeof(RgbQuad));
      std::uint32_t room = DIBColourCount(dst);
      std::memcpy(DIBColourTable(dst), table,
                  (tableCount < room ? tableCount : room) * sizeof(RgbQuad));
    }
  }

  // Blue, green, red (and the fourth byte of 32 bits).
  template <class T>
  void Fetch(const std::uint8_t* row, std::int32_t x, T* out) const {
    if (bits >= 24) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
      for (unsigned c = 0; c < components; ++c) out[c] = p[c];
    } else if (bits == 16) {
      const std::uint32_t v = PixelWord(row, x);
      out[0] = ((v & srcFormat.blueMask) >> srcFormat.blueShift) & 0xFF;
      out[1] = ((v & srcFormat.greenMask) >> srcFormat.greenShift) & 0xFF;
      out[2] = ((v & srcFormat.redMask) >> srcFormat.redShift) & 0xFF;
    } else {
      const RgbQuad& e = table[PixelIndex(row, x, bits)];
      out[0] = e.rgbBlue;
      out[1] = e.rgbGreen;
      out[2] = e.rgbRed;
    }
  }

  void Store(std::uint8_t* row, std::int32_t x, const std::uint32_t* v) const {
    if (bits >= 24) {
      std::uint8_t* p = row + static_cast<std::size_t>(x) * components;
      for (unsigned k = 0; k < components; ++k) p[k] = static_cast<std::uint8_t>(v[k]);
    } else if (bits == 16) {
      std::uint32_t blue = v[0], green = v[1], red = v[2];
      if (rescale16) {
        blue = blue * dstFormat.blueMax / srcFormat.blueMax;
        green = green * dstFormat.greenMax / srcFormat.greenMax;
        red = red * dstFormat.redMax / srcFormat.redMax;
      }
      std::uint16_t word;
      PackPixel16(red, green, blue, dstFormat, &word);
      row[2 * x] = static_cast<std::uint8_t>(word);
      row[2 * x + 1] = static_cast<std::uint8_t>(word >> 8);
    } else {
      std::uint8_t index = 0;
      NearestColour(table, tableCount, PackRgb(v[2], v[1], v[0]), &index, nullptr);
      PutIndex(row, x, bits, index);
    }
  }
};

// Along an axis of S source and d destination pixels, the weight of source
// s in destination i. Shrinking, in units of 1/d source pixel: the overlap of
// [i S, (i + 1) S) with [s d, (s + 1) d), adding up to S. Otherwise i sits
// at i S / d, whole part p and remainder r: d - r for p, r for p + 1, the
// last pixel standing in past the edge; adding up to d.
std::uint64_t AxisWeight(std::int64_t s, std::int64_t i, std::int64_t S, std::int64_t d) {
  const std::int64_t lo = i * S;
  if (d < S) {
    const std::int64_t from = std::max(lo, s * d), to = std::min(lo + S, (s + 1) * d);
    return to > from ? static_cast<std::uint64_t>(to - from) : 0;
  }
  const std::int64_t p = lo / d, r = lo % d;
  std::uint64_t w = 0;
  if (s == std::min(p, S - 1)) w += static_cast<std::uint64_t>(d - r);
  if (s == std::min(p + 1, S - 1)) w += static_cast<std::uint64_t>(r);
  return w;
}

// The sources with a share in destination i: [first, last].
void AxisSpan(std::int64_t i, std::int64_t S, std::int64_t d, std::int32_t* first,
              std::int32_t* last) {
  if (d < S) {
    *first = static_cast<std::int32_t>(i * S / d);
    *last = static_cast<std::int32_t>(((i + 1) * S - 1) / d);
  } else {
    *first = static_cast<std::int32_t>(std::min(i * S / d, S - 1));
    *last = static_cast<std::int32_t>(std::min(i * S / d + 1, S - 1));
  }
}

}  // namespace

Result MapTrueColourToPalette(BitmapInfoHeader* dst, const BitmapInfoHeader* src,
                              const PixelFormat16* srcFormat) {
  unsigned s = src->biBitCount, d = dst->biBitCount;
  if ((s != 16 && s != 24 && s != 32) || (d != 1 && d != 4 && d != 8)) return Result::Depth;
  if (s == 16 && !srcFormat) return Result::Failed;
  if (src->biWidth < 1 || dst->biWidth != src->biWidth) return Result::NothingWidth;
  if (src->biHeight < 1 || dst->biHeight != src->biHeight) return Result::NothingHeight;
  const RgbQuad* table = DIBColourTable(dst);
  std::uint32_t full = 1u << d;
  std::uint32_t n = dst->biClrUsed != 0 && dst->biClrUsed < full ? dst->biClrUsed : full;
  Pixel16Decoder decoder{};
  if (s == 16) InitPixel16Decoder(&decoder, *srcFormat);
  for (std::int32_t y = 0; y < src->biHeight; ++y) {
    const std::uint8_t* in = Row(src, y);
    std::uint8_t* out = Row(dst, y);
    std::memset(out, 0, DIBStride(dst->biWidth, d));
    for (std::int32_t x = 0; x < src->biWidth; ++x) {
      std::uint32_t c = DirectColour(in, x, s, decoder);
      std::uint32_t index = 0;
      if (d == 1) {
        // Ties between the two entries go to entry 1.
        index = Distance(c, table[1]) <= Distance(c, table[0]) ? 1 : 0;
      } else {
        std::uint32_t best = 0xFFFFFFFFu;
        for (std::uint32_t i = 0; i < n; ++i) {
          std::uint32_t dist = Distance(c, table[i]);
          if (dist < best) {
            best = dist;
            index = i;
          }
        }
      }
      PutIndex(out, x, d, index);
    }
  }
  return Result::Ok;
}

Result ResampleBilinear(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t w,
                        std::int32_t h) {
  if (const Result rc = CheckResample(dst, src, w, h); rc != Result::Ok) return rc;
  const std::int32_t srcW = src->biWidth, srcH = src->biHeight;
  const double stepX = 1.0 / (static_cast<double>(w) / static_cast<double>(srcW));
  const double stepY = 1.0 / (static_cast<double>(h) / static_cast<double>(srcH));
  const SameDepthPixels px(dst, src);
  const bool indexed = px.bits <= 8;
  double runY = 0.0;
  for (std::int32_t y = 0; y < h; ++y) {
    double sy = indexed ? runY : y * stepY;
    double runX = 0.0;
    std::uint8_t* out = Row(dst, y);
    for (std::int32_t x = 0; x < w; ++x) {
      double sx = indexed ? runX : x * stepX;
      std::int32_t x0 = static_cast<std::int32_t>(sx);
      std::int32_t y0 = static_cast<std::int32_t>(sy);
      double fx = sx - x0;
      double fy = sy - y0;
      std::int32_t xa = x0 < srcW - 1 ? x0 : srcW - 1;
      std::int32_t xb = x0 + 1 < srcW - 1 ? x0 + 1 : srcW - 1;
      std::int32_t ya = y0 < srcH - 1 ? y0 : srcH - 1;
      std::int32_t yb = y0 + 1 < srcH - 1 ? y0 + 1 : srcH - 1;
      double a[4] = {}, b[4] = {}, c[4] = {}, d[4] = {};
      px.Fetch(Row(src, ya), xa, a);
      px.Fetch(Row(src, ya), xb, b);
      px.Fetch(Row(src, yb), xa, c);
      px.Fetch(Row(src, yb), xb, d);
      std::uint32_t v[4] = {};
      for (unsigned k = 0; k < px.components; ++k)
        v[k] = static_cast<std::uint32_t>(static_cast<std::int32_t>(
            ((1 - fx) * a[k] + fx * b[k]) * (1 - fy) + ((1 - fx) * c[k] + fx * d[k]) * fy));
      px.Store(out, x, v);
      runX += stepX;
    }
    runY += stepY;
  }
  return Result::Ok;
}

Result ResampleAreaAverage(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t w,
                           std::int32_t h) {
  if (const Result rc = CheckResample(dst, src, w, h); rc != Result::Ok) return rc;
  const std::int64_t srcW = src->biWidth, srcH = src->biHeight;
  const bool shrinkX = w < srcW, shrinkY = h < srcH;
  if (!shrinkX && !shrinkY) return ResampleBilinear(dst, src, w, h);
  const std::uint64_t unitsX = static_cast<std::uint64_t>(shrinkX ? srcW : w);
  const std::uint64_t unitsY = static_cast<std::uint64_t>(shrinkY ? srcH : h);
  // Sums of weight * component must stay within 64 bits.
  if (unitsX > (std::uint64_t{1} << 55) / unitsY) return Result::Failed;
  const std::uint64_t denominator = unitsX * unitsY;
  const SameDepthPixels px(dst, src);
  for (std::int32_t y = 0; y < h; ++y) {
    std::int32_t top, bottom;
    AxisSpan(y, srcH, h, &top, &bottom);
    for (std::int32_t x = 0; x < w; ++x) {
      std::int32_t left, right;
      AxisSpan(x, srcW, w, &left, &right);
      std::uint64_t sum[4] = {};
      for (std::int32_t t = top; t <= bottom; ++t) {
        const std::uint64_t wy = AxisWeight(t, y, srcH, h);
        for (std::int32_t s = left; s <= right; ++s) {
          const std::uint64_t wxy = AxisWeight(s, x, srcW, w) * wy;
          std::uint32_t c[4] = {};
          px.Fetch(Row(src, t), s, c);
          for (unsigned k = 0; k < px.components; ++k) sum[k] += wxy * c[k];
        }
      }
      std::uint32_t mean[4] = {};
      for (unsigned k = 0; k < px.components; ++k)
        mean[k] = static_cast<std::uint32_t>((sum[k] + denominator / 2) / denominator);
      px.Store(Row(dst, y), x, mean);
    }
  }
  return Result::Ok;
}

Result QuantizerAddImage(OctreeQuantizer* q, const BitmapInfoHeader* src) {
  // Indexed sources have one way only (a weighted insertion per table entry).
  if (!src || src->biBitCount <= 8 || !IsSupportedBitCount(src->biBitCount) || src->biWidth < 1 ||
      src->biHeight < 1)
    return zel::QuantizerAddImage(q, src);
  const unsigned bits = src->biBitCount;
  Pixel16Decoder decoder{};
  if (bits == 16) InitPixel16DecoderFor(&decoder, src);
  for (std::int32_t y = 0; y < src->biHeight; ++y) {
    const std::uint8_t* row = Row(src, y);
    for (std::int32_t x = 0; x < src->biWidth; ++x) {
      std::uint32_t c = DirectColour(row, x, bits, decoder);
      Result rc = QuantizerAddColour(q, c >> 16, (c >> 8) & 0xFF, c & 0xFF, 1);
      if (rc != Result::Ok) return rc;
    }
  }
  return Result::Ok;
}

}  // namespace zel::reference

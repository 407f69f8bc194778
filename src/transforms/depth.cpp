#include "transforms/depth.h"

#include <cstring>

#include "transforms/palette_search.h"
#include "transforms/quantizer.h"
#include "transforms/transforms.h"

namespace zel {

namespace {

std::uint32_t Component16(std::uint32_t field, std::uint32_t max) {
  if (max == 0) return 0;
  std::uint32_t v = field * 255 / max;
  return v > 255 ? 255 : v;
}

// Rows are written whole, so the destination row starts out cleared here.
inline void OrIndex(std::uint8_t* row, std::int32_t x, unsigned bits, std::uint32_t v) {
  switch (bits) {
    case 1: row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | ((v & 1) << (7 - (x & 7)))); break;
    case 4: row[x >> 1] = static_cast<std::uint8_t>(row[x >> 1] | ((v & 0x0F) << ((x & 1) ? 0 : 4))); break;
    default: row[x] = static_cast<std::uint8_t>(v); break;
  }
}

inline void PutWord(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Colour count of an indexed image, at most 2^bits.
std::uint32_t IndexedCount(const BitmapInfoHeader* h) {
  std::uint32_t full = 1u << h->biBitCount;
  std::uint32_t n = DIBColourCount(h);
  return n < full ? n : full;
}

// The first 2^bits entries of an indexed image, zero past its colour count.
void ReadTable(const BitmapInfoHeader* h, RgbQuad* out) {
  std::uint32_t full = 1u << h->biBitCount;
  std::uint32_t n = IndexedCount(h);
  std::memset(out, 0, full * sizeof(RgbQuad));
  std::memcpy(out, DIBColourTable(h), n * sizeof(RgbQuad));
}

// How many table entries a 1-, 4- or 8-bit destination offers for matching.
std::uint32_t CandidateCount(const BitmapInfoHeader* dst) {
  std::uint32_t full = 1u << dst->biBitCount;
  return dst->biClrUsed != 0 && dst->biClrUsed < full ? dst->biClrUsed : full;
}

struct RowPair {
  const std::uint8_t* src;
  std::uint8_t* dst;
  std::uint32_t srcStride, dstStride;
  const std::uint8_t* SrcRow(std::int32_t y) const { return src + static_cast<std::size_t>(y) * srcStride; }
  std::uint8_t* DstRow(std::int32_t y) const { return dst + static_cast<std::size_t>(y) * dstStride; }
};

RowPair Rows(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  return {DIBBits(src), DIBBits(dst), DIBStride(src->biWidth, src->biBitCount),
          DIBStride(dst->biWidth, dst->biBitCount)};
}

inline std::uint32_t SourceColour(const std::uint8_t* row, std::int32_t x, unsigned bits,
                                  const Pixel16Decoder& decoder) {
  if (bits == 16) {
    Rgb8 c = DecodePixel16(decoder, PixelWord(row, x));
    return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
  }
  const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
  return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

inline std::uint32_t Distance(std::uint32_t colour, const RgbQuad& e) {
  std::int32_t dr = static_cast<std::int32_t>(colour >> 16) - e.rgbRed;
  std::int32_t dg = static_cast<std::int32_t>((colour >> 8) & 0xFF) - e.rgbGreen;
  std::int32_t db = static_cast<std::int32_t>(colour & 0xFF) - e.rgbBlue;
  return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
}

// Ties between black and white go to entry 1.
inline std::uint32_t OneBitIndex(std::uint32_t colour, const RgbQuad* table) {
  return Distance(colour, table[1]) <= Distance(colour, table[0]) ? 1 : 0;
}

int CheckTrueColourToPalette(const BitmapInfoHeader* dst, const BitmapInfoHeader* src,
                             const PixelFormat16* srcFormat) {
  unsigned s = src->biBitCount, d = dst->biBitCount;
  if ((s != 16 && s != 24 && s != 32) || (d != 1 && d != 4 && d != 8)) return kErrDepth;
  if (s == 16 && !srcFormat) return kFail;
  if (src->biWidth < 1 || dst->biWidth != src->biWidth) return kErrNothingWidth;
  if (src->biHeight < 1 || dst->biHeight != src->biHeight) return kErrNothingHeight;
  return kOk;
}

// Indexed source to indexed destination of fewer bits.
void ReduceIndexed(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  unsigned s = src->biBitCount, d = dst->biBitCount;
  RgbQuad srcTable[256], dstTable[256];
  ReadTable(src, srcTable);
  ReadTable(dst, dstTable);
  std::uint8_t map[256];
  std::uint32_t dFull = 1u << d;
  if (std::memcmp(srcTable, dstTable, dFull * sizeof(RgbQuad)) == 0) {
    for (std::uint32_t i = 0; i < (1u << s); ++i) map[i] = static_cast<std::uint8_t>(i & (dFull - 1));
  } else {
    std::uint32_t colours[256];
    for (std::uint32_t i = 0; i < (1u << s); ++i)
      colours[i] = (std::uint32_t{srcTable[i].rgbRed} << 16) |
                   (std::uint32_t{srcTable[i].rgbGreen} << 8) | srcTable[i].rgbBlue;
    MapToPalette(colours, DIBColourTable(dst), map, 1u << s, IndexedCount(dst));
  }
  RowPair rows = Rows(dst, src);
  for (std::int32_t y = 0; y < src->biHeight; ++y) {
    const std::uint8_t* in = rows.SrcRow(y);
    std::uint8_t* out = rows.DstRow(y);
    std::memset(out, 0, rows.dstStride);
    for (std::int32_t x = 0; x < src->biWidth; ++x) OrIndex(out, x, d, map[PixelIndex(in, x, s)]);
  }
}

void ExpandIndexed(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  unsigned s = src->biBitCount, d = dst->biBitCount;
  RowPair rows = Rows(dst, src);
  for (std::int32_t y = 0; y < src->biHeight; ++y) {
    const std::uint8_t* in = rows.SrcRow(y);
    std::uint8_t* out = rows.DstRow(y);
    std::memset(out, 0, rows.dstStride);
    for (std::int32_t x = 0; x < src->biWidth; ++x) OrIndex(out, x, d, PixelIndex(in, x, s));
  }
}

void IndexedToDirect(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  unsigned s = src->biBitCount, d = dst->biBitCount;
  RgbQuad table[256];
  ReadTable(src, table);
  std::uint16_t words[256];
  if (d == 16) {
    PixelFormat16 f;
    DescribePixelFormat16(dst, &f);
    for (std::uint32_t i = 0; i < (1u << s); ++i)
      words[i] = RgbToPixel16(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, f);
  }
  RowPair rows = Rows(dst, src);
  for (std::int32_t y = 0; y < src->biHeight; ++y) {
    const std::uint8_t* in = rows.SrcRow(y);
    std::uint8_t* out = rows.DstRow(y);
    for (std::int32_t x = 0; x < src->biWidth; ++x) {
      std::uint32_t index = PixelIndex(in, x, s);
      const RgbQuad& e = table[index];
      if (d == 16) {
        PutWord(out + 2 * x, words[index]);
      } else {
        std::uint8_t* p = out + static_cast<std::size_t>(x) * (d / 8);
        p[0] = e.rgbBlue;
        p[1] = e.rgbGreen;
        p[2] = e.rgbRed;
        if (d == 32) p[3] = 0;
      }
    }
  }
}

void DirectToDirect(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  unsigned s = src->biBitCount, d = dst->biBitCount;
  Pixel16Decoder decoder{};
  PixelFormat16 dstFormat;
  if (s == 16) InitPixel16DecoderFor(&decoder, src);
  if (d == 16) DescribePixelFormat16(dst, &dstFormat);
  RowPair rows = Rows(dst, src);
  for (std::int32_t y = 0; y < src->biHeight; ++y) {
    const std::uint8_t* in = rows.SrcRow(y);
    std::uint8_t* out = rows.DstRow(y);
    for (std::int32_t x = 0; x < src->biWidth; ++x) {
      std::uint32_t c = SourceColour(in, x, s, decoder);
      if (d == 16) {
        PutWord(out + 2 * x, RgbToPixel16(static_cast<std::uint8_t>(c >> 16),
                                          static_cast<std::uint8_t>(c >> 8),
                                          static_cast<std::uint8_t>(c), dstFormat));
      } else {
        std::uint8_t* p = out + static_cast<std::size_t>(x) * (d / 8);
        p[0] = static_cast<std::uint8_t>(c);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c >> 16);
        if (d == 32) p[3] = 0;
      }
    }
  }
}

// Destination table: carried over going up between indexed depths, black and
// white for 1 bit, the quantiser's colours for 4 and 8 bits.
int PaletteStep(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  unsigned s = src->biBitCount, d = dst->biBitCount;
  RgbQuad* table = DIBColourTable(dst);
  if (s <= 8 && d <= 8 && s < d) {
    ReadTable(src, table);
    std::memset(table + (1u << s), 0, ((1u << d) - (1u << s)) * sizeof(RgbQuad));
    return kOk;
  }
  if (d > 8 || s < d) return kOk;
  if (d == 1) {
    table[0] = {0, 0, 0, 0};
    table[1] = {255, 255, 255, 255};
    dst->biClrUsed = 2;
    return kOk;
  }
  OctreeQuantizer q;
  if (QuantizerInit(&q, 1u << d, 8) != kOk) return kFail;
  QuantizerGuard guard(&q);
  int rc = QuantizerAddImage(&q, src);
  if (rc == kErrMemory) return rc;
  RgbQuad colours[256] = {};
  std::uint32_t n = 0;
  QuantizerGetPalette(&q, colours, &n);
  if (n == 0) return kOk;  // an image without pixels; the size check refuses it
  std::memcpy(table, colours, n * sizeof(RgbQuad));
  dst->biClrUsed = n;
  return kOk;
}

template <unsigned S>
inline Rgb8 ColourAt(const std::uint8_t* row, std::int32_t x, const Pixel16Decoder& decoder) {
  if constexpr (S == 16) {
    return DecodePixel16(decoder, PixelWord(row, x));
  } else {
    const std::uint8_t* p = row + static_cast<std::size_t>(x) * (S / 8);
    return {p[2], p[1], p[0]};
  }
}

// One loop per pair of depths, whole destination bytes at a time.
template <unsigned S, unsigned D, class IndexOf>
void MapImage(const RowPair& rows, std::int32_t width, std::int32_t height,
              const Pixel16Decoder& decoder, IndexOf indexOf) {
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = rows.SrcRow(y);
    std::uint8_t* out = rows.DstRow(y);
    std::memset(out, 0, rows.dstStride);
    if constexpr (D == 8) {
      for (std::int32_t x = 0; x < width; ++x) out[x] = indexOf(ColourAt<S>(in, x, decoder));
    } else if constexpr (D == 4) {
      std::int32_t x = 0;
      for (; x + 1 < width; x += 2) {
        std::uint32_t high = indexOf(ColourAt<S>(in, x, decoder));
        std::uint32_t low = indexOf(ColourAt<S>(in, x + 1, decoder));
        out[x / 2] = static_cast<std::uint8_t>((high << 4) | low);
      }
      if (x < width) out[x / 2] = static_cast<std::uint8_t>(indexOf(ColourAt<S>(in, x, decoder)) << 4);
    } else {
      constexpr std::int32_t kPerByte = 8 / D;
      for (std::int32_t x0 = 0; x0 < width; x0 += kPerByte) {
        std::uint32_t byte = 0;
        std::int32_t end = x0 + kPerByte < width ? x0 + kPerByte : width;
        for (std::int32_t x = x0; x < end; ++x)
          byte |= std::uint32_t{indexOf(ColourAt<S>(in, x, decoder))} << (8 - D - (x - x0) * D);
        out[x0 / kPerByte] = static_cast<std::uint8_t>(byte);
      }
    }
  }
}

}  // namespace

Rgb8 Pixel16ToRgb(std::uint16_t pixel, const PixelFormat16& f) {
  return {static_cast<std::uint8_t>(Component16(((pixel & f.redMask) >> f.redShift) & 0xFF, f.redMax)),
          static_cast<std::uint8_t>(Component16(((pixel & f.greenMask) >> f.greenShift) & 0xFF, f.greenMax)),
          static_cast<std::uint8_t>(Component16(((pixel & f.blueMask) >> f.blueShift) & 0xFF, f.blueMax))};
}

std::uint16_t RgbToPixel16(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                           const PixelFormat16& f) {
  std::uint32_t r = f.redMax * red / 255, g = f.greenMax * green / 255, b = f.blueMax * blue / 255;
  return static_cast<std::uint16_t>((r << f.redShift) | (g << f.greenShift) | (b << f.blueShift));
}

void InitPixel16Decoder(Pixel16Decoder* d, const PixelFormat16& f) {
  d->format = f;
  for (std::uint32_t v = 0; v < 256; ++v) {
    d->blue[v] = static_cast<std::uint8_t>(Component16(v, f.blueMax));
    d->green[v] = static_cast<std::uint8_t>(Component16(v, f.greenMax));
    d->red[v] = static_cast<std::uint8_t>(Component16(v, f.redMax));
  }
}

void InitPixel16DecoderFor(Pixel16Decoder* d, const BitmapInfoHeader* image) {
  PixelFormat16 f;
  DescribePixelFormat16(image, &f);
  InitPixel16Decoder(d, f);
}

int MapTrueColourToPalette(BitmapInfoHeader* dst, const BitmapInfoHeader* src,
                           const PixelFormat16* srcFormat) {
  int rc = CheckTrueColourToPalette(dst, src, srcFormat);
  if (rc != kOk) return rc;
  unsigned s = src->biBitCount, d = dst->biBitCount;
  const RgbQuad* table = DIBColourTable(dst);
  PaletteSearch search;
  if (d != 1) {
    rc = PaletteSearchInit(&search, table, CandidateCount(dst));
    if (rc != kOk) return rc;
  }
  Pixel16Decoder decoder{};
  if (s == 16) InitPixel16Decoder(&decoder, *srcFormat);
  PaletteLookup nearest(&search);
  auto blackOrWhite = [table](Rgb8 c) {
    return OneBitIndex((std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue, table);
  };
  RowPair rows = Rows(dst, src);
  std::int32_t w = src->biWidth, h = src->biHeight;
  switch (s * 100 + d) {
    case 1608: MapImage<16, 8>(rows, w, h, decoder, nearest); break;
    case 1604: MapImage<16, 4>(rows, w, h, decoder, nearest); break;
    case 1601: MapImage<16, 1>(rows, w, h, decoder, blackOrWhite); break;
    case 2408: MapImage<24, 8>(rows, w, h, decoder, nearest); break;
    case 2404: MapImage<24, 4>(rows, w, h, decoder, nearest); break;
    case 2401: MapImage<24, 1>(rows, w, h, decoder, blackOrWhite); break;
    case 3208: MapImage<32, 8>(rows, w, h, decoder, nearest); break;
    case 3204: MapImage<32, 4>(rows, w, h, decoder, nearest); break;
    default: MapImage<32, 1>(rows, w, h, decoder, blackOrWhite); break;
  }
  return kOk;
}

namespace reference {
int MapTrueColourToPalette(BitmapInfoHeader* dst, const BitmapInfoHeader* src,
                           const PixelFormat16* srcFormat) {
  int rc = CheckTrueColourToPalette(dst, src, srcFormat);
  if (rc != kOk) return rc;
  unsigned s = src->biBitCount, d = dst->biBitCount;
  const RgbQuad* table = DIBColourTable(dst);
  std::uint32_t n = CandidateCount(dst);
  Pixel16Decoder decoder{};
  if (s == 16) InitPixel16Decoder(&decoder, *srcFormat);
  RowPair rows = Rows(dst, src);
  for (std::int32_t y = 0; y < src->biHeight; ++y) {
    const std::uint8_t* in = rows.SrcRow(y);
    std::uint8_t* out = rows.DstRow(y);
    std::memset(out, 0, rows.dstStride);
    for (std::int32_t x = 0; x < src->biWidth; ++x) {
      std::uint32_t c = SourceColour(in, x, s, decoder);
      std::uint32_t index = 0;
      if (d == 1) {
        index = OneBitIndex(c, table);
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
      OrIndex(out, x, d, index);
    }
  }
  return kOk;
}
}  // namespace reference

int ConvertPixels(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  if (!dst || !src) return kFail;
  unsigned s = src->biBitCount, d = dst->biBitCount;
  if (!IsSupportedBitCount(s) || !IsSupportedBitCount(d) || s == d) return kErrDepth;
  if (src->biWidth < 1) return kErrNothingWidth;
  if (src->biHeight < 1) return kErrNothingHeight;
  if (dst->biWidth != src->biWidth || dst->biHeight != src->biHeight) return kFail;
  if (s <= 8 && d <= 8) {
    if (s < d) ExpandIndexed(dst, src);
    else ReduceIndexed(dst, src);
    return kOk;
  }
  if (s <= 8) {
    IndexedToDirect(dst, src);
    return kOk;
  }
  if (d <= 8) {
    PixelFormat16 f;
    if (s == 16) DescribePixelFormat16(src, &f);
    return MapTrueColourToPalette(dst, src, s == 16 ? &f : nullptr);
  }
  DirectToDirect(dst, src);
  return kOk;
}

int ChooseDestinationPalette(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  return PaletteStep(dst, src);
}

int ConvertImageDepth(const BitmapInfoHeader* src, BitmapInfoHeader* dst) {
  if (!src || !dst) return kFail;
  unsigned s = src->biBitCount, d = dst->biBitCount;
  if (!IsSupportedBitCount(s) || !IsSupportedBitCount(d) || s == d) return kErrDepth;
  int rc = PaletteStep(dst, src);
  if (rc != kOk) return rc;
  return ConvertPixels(dst, src);
}

}  // namespace zel

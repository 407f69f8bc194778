/*
 * Converts a bitmap from one of 1, 4, 8, 16, 24 or 32 bits per pixel to another of those depths in
 * two steps. PaletteStep first fills the destination's colour table and colour count.
 * ConvertPixels then picks one of four pixel paths, according to whether each side is indexed (8
 * bits or fewer) or direct. Every path walks source and destination memory rows together through
 * RowPair and hands bands of rows to ForRowsInBands; each destination row is written only from its
 * own source row, so the bands share nothing but tables built before them. Reductions from 16, 24
 * or 32 bits to an indexed depth go through MapTrueColourToPalette, which instantiates one loop
 * per depth pair and matches colours with a PaletteSearch or, at 1 bit, a two-entry test.
 */
#include "transforms/depth.h"

#include <cstring>

#include "transforms/palette_search.h"
#include "platform/parallel.h"
#include "transforms/pixel_access.h"
#include "transforms/quantizer.h"
#include "transforms/transforms.h"

namespace zel {

namespace {

// Stores v low byte first; callers put pixel x at byte 2 * x of the row.
inline void PutWord(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Source and destination bits, each with its own stride, so that one memory row index y reaches
// the matching row on both sides.
struct RowPair {
  const std::uint8_t* src;
  std::uint8_t* dst;
  std::uint32_t srcStride, dstStride;
  // The cast to size_t before the multiply keeps y * stride from wrapping in 32 bits on a large
  // image.
  const std::uint8_t* SrcRow(std::int32_t y) const {
    return src + static_cast<std::size_t>(y) * srcStride;
  }
  std::uint8_t* DstRow(std::int32_t y) const {
    return dst + static_cast<std::size_t>(y) * dstStride;
  }
};

// Each stride comes from that header's own width and depth, so a 24-bit source and a 4-bit
// destination of the same width get different row lengths.
RowPair Rows(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  return {DIBBits(src), DIBBits(dst), DIBStride(src->biWidth, src->biBitCount),
          DIBStride(dst->biWidth, dst->biBitCount)};
}

// Width times height is taken in 64 bits because the product can exceed 32 bits; it is the pixel
// count handed to ForRowsInBands.
std::uint64_t Pixels(const BitmapInfoHeader* h) {
  return static_cast<std::uint64_t>(h->biWidth) * static_cast<std::uint64_t>(h->biHeight);
}

// Packs pixel x as 0x00RRGGBB. A 16-bit word goes through the decoder; otherwise the bytes are
// read as blue, green, red at offset x * 3 or x * 4, so the fourth byte of a 32-bit pixel is
// ignored.
inline std::uint32_t SourceColour(const std::uint8_t* row, std::int32_t x, unsigned bits,
                                  const Pixel16Decoder& decoder) {
  if (bits == 16) {
    Rgb8 c = DecodePixel16(decoder, PixelWord(row, x));
    return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
  }
  const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
  return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// For example, 24 to 8 bits passes, 8 to 4 gives Result::Depth, and a 16-bit source without
// srcFormat gives Result::Failed. Widths that differ give NothingWidth, and heights that differ
// give NothingHeight.
Result CheckTrueColourToPalette(const BitmapInfoHeader* dst, const BitmapInfoHeader* src,
                                const PixelFormat16* srcFormat) {
  unsigned s = src->biBitCount, d = dst->biBitCount;
  if ((s != 16 && s != 24 && s != 32) || (d != 1 && d != 4 && d != 8)) return Result::Depth;
  if (s == 16 && !srcFormat) return Result::Failed;
  if (src->biWidth < 1 || dst->biWidth != src->biWidth) return Result::NothingWidth;
  if (src->biHeight < 1 || dst->biHeight != src->biHeight) return Result::NothingHeight;
  return Result::Ok;
}

// Calls rowFn(source row, destination row) for every memory row, in bands.
template <class RowFn>
void ForEachRowPair(BitmapInfoHeader* dst, const BitmapInfoHeader* src, unsigned threads,
                    const RowFn& rowFn) {
  const RowPair rows = Rows(dst, src);
  // Each row reads only its own source row and writes only its own destination row, so bands can
  // run in any order and on any thread.
  ForRowsInBands(src->biHeight, Pixels(src), threads, [&](std::int32_t y0, std::int32_t y1) {
    for (std::int32_t y = y0; y < y1; ++y) rowFn(rows.SrcRow(y), rows.DstRow(y));
  });
}

// Pixel x of a 24- or 32-bit row (the fourth byte 0).
inline void PutRgb(std::uint8_t* row, std::int32_t x, unsigned bits, std::uint8_t red,
                   std::uint8_t green, std::uint8_t blue) {
  std::uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
  p[0] = blue;
  p[1] = green;
  p[2] = red;
  if (bits == 32) p[3] = 0;
}

// Indexed source to indexed destination: going up the indices stay; going
// down each source entry maps to the destination's nearest, or keeps its
// low bits when the two tables agree.
void IndexedToIndexed(BitmapInfoHeader* dst, const BitmapInfoHeader* src, unsigned threads) {
  unsigned s = src->biBitCount, d = dst->biBitCount;
  // 256 entries cover the largest index of an 8-bit source; only the first 2^s are filled and
  // read.
  std::uint8_t map[256];
  for (std::uint32_t i = 0; i < (1u << s); ++i) map[i] = static_cast<std::uint8_t>(i);
  // Going up, the identity map stands: index 5 of a 4-bit source stays 5 at 8 bits, where
  // PaletteStep has copied the source table.
  if (s > d) {
    RgbQuad srcTable[256], dstTable[256];
    ReadColourTable(src, srcTable);
    ReadColourTable(dst, dstTable);
    std::uint32_t dFull = 1u << d;
    // Only the first 2^d entries of the two tables are compared. From 8 to 4 bits with matching
    // tables, index 37 becomes 37 & 15 = 5.
    if (std::memcmp(srcTable, dstTable, dFull * sizeof(RgbQuad)) == 0) {
      for (std::uint32_t i = 0; i < (1u << s); ++i)
        map[i] = static_cast<std::uint8_t>(i & (dFull - 1));
    } else {
      for (std::uint32_t i = 0; i < (1u << s); ++i) {
        const std::uint32_t colour = (std::uint32_t{srcTable[i].rgbRed} << 16) |
                                     (std::uint32_t{srcTable[i].rgbGreen} << 8) |
                                     srcTable[i].rgbBlue;
        // Each source entry, packed as 0x00RRGGBB, gets the destination index that NearestColour
        // writes into map[i]. The search runs once per table entry, not once per pixel.
        NearestColour(DIBColourTable(dst), IndexedCount(dst), colour, &map[i], nullptr);
      }
    }
  }
  const std::int32_t w = src->biWidth;
  const std::uint32_t dstStride = DIBStride(dst->biWidth, d);
  ForEachRowPair(dst, src, threads, [&](const std::uint8_t* in, std::uint8_t* out) {
    // OrIndex only sets bits, so the whole row, padding included, is cleared first; otherwise bits
    // already in the buffer would survive.
    std::memset(out, 0, dstStride);
    for (std::int32_t x = 0; x < w; ++x) OrIndex(out, x, d, map[PixelIndex(in, x, s)]);
  });
}

void IndexedToDirect(BitmapInfoHeader* dst, const BitmapInfoHeader* src, unsigned threads) {
  unsigned s = src->biBitCount, d = dst->biBitCount;
  RgbQuad table[256];
  ReadColourTable(src, table);
  std::uint16_t words[256];
  // For a 16-bit destination, each source table entry is encoded once into the destination's
  // format, so the pixel loop only copies words.
  if (d == 16) {
    PixelFormat16 f;
    DescribePixelFormat16(dst, &f);
    for (std::uint32_t i = 0; i < (1u << s); ++i)
      words[i] = RgbToPixel16(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, f);
  }
  const std::int32_t w = src->biWidth;
  ForEachRowPair(dst, src, threads, [&](const std::uint8_t* in, std::uint8_t* out) {
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint32_t index = PixelIndex(in, x, s);
      const RgbQuad& e = table[index];
      if (d == 16)
        PutWord(out + 2 * x, words[index]);
      else
        PutRgb(out, x, d, e.rgbRed, e.rgbGreen, e.rgbBlue);
    }
  });
}

void DirectToDirect(BitmapInfoHeader* dst, const BitmapInfoHeader* src, unsigned threads) {
  unsigned s = src->biBitCount, d = dst->biBitCount;
  // Zero-initialised so that the lambda can take it by reference even when the source is not
  // 16-bit and SourceColour never reads it.
  Pixel16Decoder decoder{};
  PixelFormat16 dstFormat;
  if (s == 16) InitPixel16DecoderFor(&decoder, src);
  if (d == 16) DescribePixelFormat16(dst, &dstFormat);
  const std::int32_t w = src->biWidth;
  ForEachRowPair(dst, src, threads, [&](const std::uint8_t* in, std::uint8_t* out) {
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint32_t c = SourceColour(in, x, s, decoder);
      const auto red = static_cast<std::uint8_t>(c >> 16),
                 green = static_cast<std::uint8_t>(c >> 8), blue = static_cast<std::uint8_t>(c);
      if (d == 16)
        PutWord(out + 2 * x, RgbToPixel16(red, green, blue, dstFormat));
      else
        PutRgb(out, x, d, red, green, blue);
    }
  });
}

// Destination table: carried over going up between indexed depths, black and
// white for 1 bit, the quantiser's colours for 4 and 8 bits.
Result PaletteStep(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  unsigned s = src->biBitCount, d = dst->biBitCount;
  RgbQuad* table = DIBColourTable(dst);
  // Going up between indexed depths, the source table is copied and the extra entries are zeroed.
  // For example, 1 to 4 bits copies 2 entries and clears 14; biClrUsed is left unchanged.
  if (s <= 8 && d <= 8 && s < d) {
    ReadColourTable(src, table);
    std::memset(table + (1u << s), 0, ((1u << d) - (1u << s)) * sizeof(RgbQuad));
    return Result::Ok;
  }
  // A direct destination gets no table. Here s < d can hold only with d above 8, because indexed
  // pairs going up returned above.
  if (d > 8 || s < d) return Result::Ok;
  if (d == 1) {
    table[0] = {0, 0, 0, 0};
    table[1] = {255, 255, 255, 255};
    dst->biClrUsed = 2;
    return Result::Ok;
  }
  // A reduction to 4 or 8 bits asks the octree quantiser for 2^d colours, for example 16 at 4
  // bits.
  OctreeQuantizer q;
  if (QuantizerInit(&q, 1u << d, 8) != Result::Ok) return Result::Failed;
  // The guard releases the quantiser on every return below.
  QuantizerGuard guard(&q);
  Result rc = QuantizerAddImage(&q, src);
  // Only Result::Memory ends the step here; any other result still goes on to read the palette the
  // quantiser holds.
  if (rc == Result::Memory) return rc;
  RgbQuad colours[256] = {};
  std::uint32_t n = 0;
  QuantizerGetPalette(&q, colours, &n);
  if (n == 0) return Result::Ok;  // an image without pixels; the size check refuses it
  std::memcpy(table, colours, n * sizeof(RgbQuad));
  // The count is the quantiser's, which can be below 2^d; table entries past it are not written.
  dst->biClrUsed = n;
  return Result::Ok;
}

// The same unpacking as SourceColour, chosen at compile time and returned as components for the
// index functor.
template <unsigned S>
inline Rgb8 ColourAt(const std::uint8_t* row, std::int32_t x, const Pixel16Decoder& decoder) {
  if constexpr (S == 16) {
    return DecodePixel16(decoder, PixelWord(row, x));
  } else {
    const std::uint8_t* p = row + static_cast<std::size_t>(x) * (S / 8);
    return {p[2], p[1], p[0]};
  }
}

// One loop per pair of depths, whole destination bytes at a time; only the
// padding past the last pixel's byte is cleared.
template <unsigned S, unsigned D, class IndexOf>
void MapRows(const RowPair& rows, std::int32_t width, std::int32_t y0, std::int32_t y1,
             const Pixel16Decoder& decoder, const IndexOf& indexOf) {
  // The bytes that hold pixels: width 5 at 4 bits gives (20 + 7) / 8 = 3, with only the high
  // nibble of the last byte used. Each of those bytes is assigned whole below, so only the bytes
  // from there to the stride need clearing.
  const std::size_t used = (static_cast<std::size_t>(width) * D + 7) / 8;
  for (std::int32_t y = y0; y < y1; ++y) {
    const std::uint8_t* in = rows.SrcRow(y);
    std::uint8_t* out = rows.DstRow(y);
    std::memset(out + used, 0, rows.dstStride - used);
    if constexpr (D == 8) {
      for (std::int32_t x = 0; x < width; ++x) out[x] = indexOf(ColourAt<S>(in, x, decoder));
    } else if constexpr (D == 4) {
      std::int32_t x = 0;
      // Two pixels go in each byte, the first in the high nibble; an odd last pixel fills the high
      // nibble alone and leaves the low nibble 0.
      for (; x + 1 < width; x += 2) {
        std::uint32_t high = indexOf(ColourAt<S>(in, x, decoder));
        std::uint32_t low = indexOf(ColourAt<S>(in, x + 1, decoder));
        out[x / 2] = static_cast<std::uint8_t>((high << 4) | low);
      }
      if (x < width)
        out[x / 2] = static_cast<std::uint8_t>(indexOf(ColourAt<S>(in, x, decoder)) << 4);
    } else {
      // kPerByte pixels go in each byte, the first in the top bits: at 1 bit, pixel x0 + 3 shifts
      // by 8 - 1 - 3 = 4. The last byte stops at the width, so width 10 fills only bits 7 and 6 of
      // byte 1.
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

template <unsigned S, unsigned D, class IndexOf>
void MapImage(const RowPair& rows, std::int32_t width, std::int32_t height, unsigned threads,
              const Pixel16Decoder& decoder, const IndexOf& indexOf) {
  // Bands of whole rows, as in ForEachRowPair; each band calls MapRows on its own rows only.
  ForRowsInBands(height, static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height),
                 threads, [&](std::int32_t y0, std::int32_t y1) {
                   MapRows<S, D>(rows, width, y0, y1, decoder, indexOf);
                 });
}

// OneBitIndex with the two distances' difference taken apart: entry 1 is as
// near as entry 0 or nearer exactly when
//   sum over components of 2 c (t0 - t1)  <=  sum of (t0^2 - t1^2),
// so a pixel costs three table reads and a comparison.
struct TwoEntryMatch {
  // Example with table black then white: each table holds -510 v, and limit is -3 * 65025 =
  // -195075. Grey 128 sums to -195840, which is no more than the limit, so it gets entry 1; grey
  // 127 sums to -194310, so it gets entry 0.
  std::int32_t red[256], green[256], blue[256];
  std::int32_t limit;
  explicit TwoEntryMatch(const RgbQuad* table) {
    const RgbQuad& a = table[0];
    const RgbQuad& b = table[1];
    for (std::int32_t v = 0; v < 256; ++v) {
      red[v] = 2 * v * (a.rgbRed - b.rgbRed);
      green[v] = 2 * v * (a.rgbGreen - b.rgbGreen);
      blue[v] = 2 * v * (a.rgbBlue - b.rgbBlue);
    }
    limit = a.rgbRed * a.rgbRed - b.rgbRed * b.rgbRed + a.rgbGreen * a.rgbGreen -
            b.rgbGreen * b.rgbGreen + a.rgbBlue * a.rgbBlue - b.rgbBlue * b.rgbBlue;
  }
  std::uint8_t operator()(const Rgb8& c) const {
    return red[c.red] + green[c.green] + blue[c.blue] <= limit ? 1 : 0;
  }
};

}  // namespace

Result MapTrueColourToPalette(BitmapInfoHeader* dst, const BitmapInfoHeader* src,
                              const PixelFormat16* srcFormat, unsigned threads) {
  Result rc = CheckTrueColourToPalette(dst, src, srcFormat);
  if (rc != Result::Ok) return rc;
  unsigned s = src->biBitCount, d = dst->biBitCount;
  const RgbQuad* table = DIBColourTable(dst);
  PaletteSearch search;
  // At 1 bit only TwoEntryMatch is used, so no search is built; nearest is constructed but none of
  // the 1-bit cases call it.
  if (d != 1) {
    rc = PaletteSearchInit(&search, table, CandidateCount(dst));
    if (rc != Result::Ok) return rc;
  }
  Pixel16Decoder decoder{};
  if (s == 16) InitPixel16Decoder(&decoder, *srcFormat);
  const PaletteLookup nearest(&search);
  const TwoEntryMatch blackOrWhite(table);
  RowPair rows = Rows(dst, src);
  std::int32_t w = src->biWidth, h = src->biHeight;
  // s * 100 + d names each pair, so 24 and 4 give 2404. CheckTrueColourToPalette admits only 16,
  // 24 or 32 with 1, 4 or 8, so the default case is 3201.
  switch (s * 100 + d) {
    case 1608:
      MapImage<16, 8>(rows, w, h, threads, decoder, nearest);
      break;
    case 1604:
      MapImage<16, 4>(rows, w, h, threads, decoder, nearest);
      break;
    case 1601:
      MapImage<16, 1>(rows, w, h, threads, decoder, blackOrWhite);
      break;
    case 2408:
      MapImage<24, 8>(rows, w, h, threads, decoder, nearest);
      break;
    case 2404:
      MapImage<24, 4>(rows, w, h, threads, decoder, nearest);
      break;
    case 2401:
      MapImage<24, 1>(rows, w, h, threads, decoder, blackOrWhite);
      break;
    case 3208:
      MapImage<32, 8>(rows, w, h, threads, decoder, nearest);
      break;
    case 3204:
      MapImage<32, 4>(rows, w, h, threads, decoder, nearest);
      break;
    default:
      MapImage<32, 1>(rows, w, h, threads, decoder, blackOrWhite);
      break;
  }
  return Result::Ok;
}

Result ConvertPixels(BitmapInfoHeader* dst, const BitmapInfoHeader* src, unsigned threads) {
  if (!dst || !src) return Result::Failed;
  unsigned s = src->biBitCount, d = dst->biBitCount;
  if (!IsSupportedBitCount(s) || !IsSupportedBitCount(d) || s == d) return Result::Depth;
  if (src->biWidth < 1) return Result::NothingWidth;
  if (src->biHeight < 1) return Result::NothingHeight;
  // Unlike CheckTrueColourToPalette, a size mismatch here gives Result::Failed rather than
  // NothingWidth or NothingHeight.
  if (dst->biWidth != src->biWidth || dst->biHeight != src->biHeight) return Result::Failed;
  if (s <= 8 && d <= 8) {
    IndexedToIndexed(dst, src, threads);
    return Result::Ok;
  }
  if (s <= 8) {
    IndexedToDirect(dst, src, threads);
    return Result::Ok;
  }
  if (d <= 8) {
    PixelFormat16 f;
    // A 16-bit source's format is described from its own header; f outlives the call that takes
    // its address.
    if (s == 16) DescribePixelFormat16(src, &f);
    return MapTrueColourToPalette(dst, src, s == 16 ? &f : nullptr, threads);
  }
  DirectToDirect(dst, src, threads);
  return Result::Ok;
}

Result ChooseDestinationPalette(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  return PaletteStep(dst, src);
}

// The palette comes first because every pixel path to an indexed destination reads the destination
// table. The size checks follow in ConvertPixels, so the palette step also runs on images that
// ConvertPixels then refuses.
Result ConvertImageDepth(BitmapInfoHeader* dst, const BitmapInfoHeader* src, unsigned threads) {
  if (!src || !dst) return Result::Failed;
  unsigned s = src->biBitCount, d = dst->biBitCount;
  if (!IsSupportedBitCount(s) || !IsSupportedBitCount(d) || s == d) return Result::Depth;
  Result rc = PaletteStep(dst, src);
  if (rc != Result::Ok) return rc;
  return ConvertPixels(dst, src, threads);
}

}  // namespace zel

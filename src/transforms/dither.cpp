/*
 * Reduces a bitmap to a 1-, 4- or 8-bit destination with error diffusion. Source reads any
 * supported source depth as red, green and blue. DitherPixels walks the picture once on the
 * calling thread, matching each adjusted colour against the destination's table and carrying the
 * miss forward in two rolling rows of errors. ConvertImageDepthDithered chooses the palette as the
 * plain conversion does and then diffuses; pairs it does not diffuse go to ConvertImageDepth.
 */
#include "transforms/dither.h"

#include <cstring>

#include "transforms/depth.h"
#include "transforms/palette_search.h"
#include "transforms/pixel_access.h"
#include "transforms/transforms.h"

namespace zel {

namespace {

inline std::int32_t Clamp255(std::int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

struct Source {
  const std::uint8_t* bits;
  std::uint32_t stride;
  unsigned depth;
  RgbQuad table[256];  // indexed sources: the first 2^depth entries, black past the count
  Pixel16Decoder decoder;

  // Red, green, blue of pixel x of memory row y.
  void Colour(std::int32_t x, std::int32_t y, std::int32_t* rgb) const {
    const std::uint8_t* row = bits + static_cast<std::size_t>(y) * stride;
    if (depth <= 8) {
      const RgbQuad& e = table[PixelIndex(row, x, depth)];
      rgb[0] = e.rgbRed;
      rgb[1] = e.rgbGreen;
      rgb[2] = e.rgbBlue;
    } else if (depth == 16) {
      const Rgb8 c = DecodePixel16(decoder, PixelWord(row, x));
      rgb[0] = c.red;
      rgb[1] = c.green;
      rgb[2] = c.blue;
    } else {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * (depth / 8);
      rgb[0] = p[2];
      rgb[1] = p[1];
      rgb[2] = p[0];
    }
  }
};

}  // namespace

Result DitherPixels(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  if (!dst || !src) return Result::Failed;
  const unsigned s = src->biBitCount, d = dst->biBitCount;
  if (!IsSupportedBitCount(s) || !IsSupportedBitCount(d) || d > 8 || s <= d) return Result::Depth;
  if (src->biWidth < 1) return Result::NothingWidth;
  if (src->biHeight < 1) return Result::NothingHeight;
  if (dst->biWidth != src->biWidth || dst->biHeight != src->biHeight) return Result::Failed;
  const std::int32_t w = src->biWidth, h = src->biHeight;

  Source in;
  in.bits = DIBBits(src);
  in.stride = DIBStride(w, s);
  in.depth = s;
  // Only the member that the source depth uses is filled; Colour reads no other.
  if (s <= 8) ReadColourTable(src, in.table);
  if (s == 16) InitPixel16DecoderFor(&in.decoder, src);

  const RgbQuad* table = DIBColourTable(dst);
  PaletteSearch search;
  if (d != 1) {
    const Result rc = PaletteSearchInit(&search, table, CandidateCount(dst));
    if (rc != Result::Ok) return rc;
  }

  // Two rows of errors in sixteenths, one slot each side of the picture to
  // take what falls off it: the current row's and the next one's.
  const std::uint64_t slots = (std::uint64_t(w) + 2) * 3;
  // The size check comes before the conversion to size_t. Each row holds (w + 2) * 3 values, so
  // width 4 gives 18 per row and 36 in all.
  if (2 * slots * sizeof(std::int32_t) > SIZE_MAX) return Result::Memory;
  ScratchBuffer errors(static_cast<std::size_t>(2 * slots * sizeof(std::int32_t)));
  if (!errors) return Result::Memory;
  std::int32_t* here = reinterpret_cast<std::int32_t*>(errors.get());
  std::int32_t* below = here + slots;
  std::memset(here, 0, static_cast<std::size_t>(2 * slots) * sizeof(std::int32_t));

  std::uint8_t* outBits = DIBBits(dst);
  const std::uint32_t outStride = DIBStride(w, d);
  // Memory rows run bottom-up; the picture's top row is the last.
  for (std::int32_t y = h - 1; y >= 0; --y) {
    std::uint8_t* out = outBits + static_cast<std::size_t>(y) * outStride;
    // OrIndex only sets bits, so the row is cleared before pixels are ORed in.
    std::memset(out, 0, outStride);
    for (std::int32_t x = 0; x < w; ++x) {
      std::int32_t c[3];
      in.Colour(x, y, c);
      // Pixel x's error sits at slot x + 1. Slot 0 and slot w + 1 take what falls off the left and
      // right edges, and no pixel ever reads them.
      std::int32_t* e = here + static_cast<std::size_t>(x + 1) * 3;
      // (e + 8) >> 4 turns sixteenths into a whole value, halves up: 24 gives 2, -8 gives 0, -9
      // gives -1.
      for (int k = 0; k < 3; ++k) c[k] = Clamp255(c[k] + ((e[k] + 8) >> 4));
      const std::uint32_t colour =
          (std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | std::uint32_t(c[2]);
      std::uint32_t index;
      if (d == 1) {
        index = OneBitIndex(colour, table);
      } else {
        index = PaletteSearchFind(&search, colour);
      }
      OrIndex(out, x, d, index);
      const RgbQuad& got = table[index];
      // The miss is measured from the clamped colour, so any error lost to clamping is not passed
      // on.
      const std::int32_t miss[3] = {c[0] - got.rgbRed, c[1] - got.rgbGreen, c[2] - got.rgbBlue};
      std::int32_t* b = below + static_cast<std::size_t>(x) * 3;  // below and to the left
      for (int k = 0; k < 3; ++k) {
        // The weights 7 + 3 + 5 + 1 make 16, so the whole miss moves on in sixteenths.
        e[3 + k] += 7 * miss[k];
        b[k] += 3 * miss[k];
        b[3 + k] += 5 * miss[k];
        b[6 + k] += miss[k];
      }
    }
    // The filled next row becomes the current one, and the row just finished is cleared to collect
    // the row after.
    std::int32_t* done = here;
    here = below;
    below = done;
    std::memset(below, 0, static_cast<std::size_t>(slots) * sizeof(std::int32_t));
  }
  return Result::Ok;
}

Result ConvertImageDepthDithered(BitmapInfoHeader* dst, const BitmapInfoHeader* src,
                                 unsigned threads) {
  if (!src || !dst) return Result::Failed;
  const unsigned s = src->biBitCount, d = dst->biBitCount;
  if (!IsSupportedBitCount(s) || !IsSupportedBitCount(d) || s == d) return Result::Depth;
  // Past this test s > d holds, which is what DitherPixels requires.
  if (d > 8 || s < d) return ConvertImageDepth(dst, src, threads);
  const Result rc = ChooseDestinationPalette(dst, src);
  if (rc != Result::Ok) return rc;
  return DitherPixels(dst, src);
}

}  // namespace zel

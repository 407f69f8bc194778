/*
 * Rebuilds image rows in the layouts other writers need: it tells whether a 32-bit image's fourth
 * bytes are all zero, builds a three-byte colour per index, and widens 16-bit or indexed rows to
 * three bytes a pixel in either byte order. WidenIndexedRow reads an IndexColours that
 * MakeIndexColours has already filled. WidenRow16 needs a Pixel16Decoder already set up for the
 * image.
 */
#include "writers/rows.h"
#include "image/pixel16.h"

#include <cstddef>
#include <cstring>

namespace zel {

// Reads the fourth byte of each pixel of each row and stops at the first nonzero one; an image
// with no rows or no columns answers true.
bool HasNoAlpha(const BitmapInfoHeader* image) {
  const std::uint8_t* bits = DIBBits(image);
  const std::uint32_t stride = DIBStride(image->biWidth, 32);
  for (std::int32_t y = 0; y < image->biHeight; ++y) {
    const std::uint8_t* row = bits + static_cast<std::size_t>(y) * stride;
    for (std::int32_t x = 0; x < image->biWidth; ++x)
      if (row[4 * x + 3] != 0) return false;
  }
  return true;
}

void MakeIndexColours(const BitmapInfoHeader* image, ByteOrder order, IndexColours* out) {
  // Zeroing all 256 entries first makes every index past the copied ones black.
  std::memset(out, 0, sizeof *out);
  std::uint32_t count = DIBColourCount(image);
  const std::uint32_t full = 1u << image->biBitCount;
  // A table longer than the depth allows is cut: a 4-bit image whose header counts 20 colours
  // copies 16.
  if (count > full) count = full;
  const RgbQuad* table = DIBColourTable(image);
  const bool redFirst = order == ByteOrder::RedFirst;
  for (std::uint32_t i = 0; i < count; ++i) {
    out->bytes[i][0] = redFirst ? table[i].rgbRed : table[i].rgbBlue;
    out->bytes[i][1] = table[i].rgbGreen;
    out->bytes[i][2] = redFirst ? table[i].rgbBlue : table[i].rgbRed;
  }
}

void WidenRow16(std::uint8_t* out, const std::uint8_t* row, std::int32_t width,
                const Pixel16Decoder& decoder, ByteOrder order) {
  // One loop per order, so that neither tests the order for every pixel.
  if (order == ByteOrder::RedFirst) {
    for (std::int32_t x = 0; x < width; ++x, out += 3) {
      const Rgb8 c = DecodePixel16(decoder, PixelWord(row, x));
      out[0] = c.red;
      out[1] = c.green;
      out[2] = c.blue;
    }
  } else {
    for (std::int32_t x = 0; x < width; ++x, out += 3) {
      const Rgb8 c = DecodePixel16(decoder, PixelWord(row, x));
      out[0] = c.blue;
      out[1] = c.green;
      out[2] = c.red;
    }
  }
}

namespace {

// Bits is a template argument, so each instantiation hands PixelIndex a constant depth.
template <unsigned Bits>
void WidenIndexed(std::uint8_t* out, const std::uint8_t* row, std::int32_t width,
                  const IndexColours& colours) {
  for (std::int32_t x = 0; x < width; ++x, out += 3)
    std::memcpy(out, colours.bytes[PixelIndex(row, x, Bits)], 3);
}

}  // namespace

void WidenIndexedRow(std::uint8_t* out, const std::uint8_t* row, std::int32_t width,
                     unsigned bitCount, const IndexColours& colours) {
  switch (bitCount) {
    case 1:
      WidenIndexed<1>(out, row, width, colours);
      break;
    case 4:
      WidenIndexed<4>(out, row, width, colours);
      break;
    // Any bit count other than 1 or 4 is read as 8 bits an index.
    default:
      WidenIndexed<8>(out, row, width, colours);
      break;
  }
}

}  // namespace zel

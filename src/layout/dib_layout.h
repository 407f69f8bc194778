// layout/: the packed-DIB layout, readable by any host; depends on nothing.
// The packed-DIB layout: header, optional colour masks, colour table and
// rows bottom-up, each padded to a multiple of 4 bytes; depths 1, 4, 8, 16,
// 24 and 32. Only arithmetic on memory someone else owns: no allocation.
#pragma once
#include <cstdint>

namespace zel {

struct BitmapInfoHeader {
  std::uint32_t biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  std::uint32_t biCompression;
  std::uint32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

struct RgbQuad {
  std::uint8_t rgbBlue;
  std::uint8_t rgbGreen;
  std::uint8_t rgbRed;
  std::uint8_t rgbReserved;
};
static_assert(sizeof(RgbQuad) == 4);

// A Windows RECT: right and bottom as given (the pipeline treats them as inclusive).
struct Rect {
  std::int32_t left, top, right, bottom;
};

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

// Bytes per row: the row's bits rounded up to whole 32-bit words. 0 when the
// 32-bit computation would overflow.
std::uint32_t DIBStride(std::int32_t width, unsigned bitCount);
bool IsSupportedBitCount(unsigned bitCount);
// Entries of the colour table: biClrUsed, or 2^bits for 1, 4 and 8 bits when
// it is 0; 0 for deeper images without biClrUsed.
std::uint32_t DIBColourCount(const BitmapInfoHeader* h);
// The colour table, right behind the header (and masks are never present
// with an indexed image).
inline RgbQuad* DIBColourTable(BitmapInfoHeader* h) {
  return reinterpret_cast<RgbQuad*>(reinterpret_cast<std::uint8_t*>(h) + h->biSize);
}
inline const RgbQuad* DIBColourTable(const BitmapInfoHeader* h) {
  return reinterpret_cast<const RgbQuad*>(reinterpret_cast<const std::uint8_t*>(h) + h->biSize);
}

// Pixel x of a 1-, 4- or 8-bit row: its colour table index (the leftmost
// pixel in a byte's high bits).
inline std::uint32_t PixelIndex(const std::uint8_t* row, std::int32_t x, unsigned bitCount) {
  switch (bitCount) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default:
      return row[x];
  }
}
// Pixel x of a 16-bit row, whatever the host's byte order: rows hold
// little-endian words.
inline std::uint16_t PixelWord(const std::uint8_t* row, std::int32_t x) {
  return static_cast<std::uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
}

// Where the rows start; null for a depth the layout does not know.
std::uint8_t* DIBBits(BitmapInfoHeader* h);
const std::uint8_t* DIBBits(const BitmapInfoHeader* h);
std::uint32_t DIBPackedSize(const BitmapInfoHeader* h);
// The three mask words (red, green, blue) behind a 40-byte header of a 16- or
// 32-bit BI_BITFIELDS image; null otherwise.
const std::uint32_t* DIBBitfieldMasks(const BitmapInfoHeader* h);
// The masks of any BI_BITFIELDS image of 16 or 32 bits: behind a 40-byte
// header, or in the header's own mask fields (bytes 40..51) of a longer one.
const std::uint32_t* DIBMaskWords(const BitmapInfoHeader* h);

}  // namespace zel

/*
 * Computes sizes and offsets inside a packed DIB from its header alone: row stride, colour count,
 * the start of the colour table, masks and rows, and the whole packed size. DIBBits adds the
 * header size to the colour-table bytes that ColourTableBytes works out per depth, and
 * ColourTableBytes uses DIBColourCount for indexed depths. Sums run in 64 bits, and any size that
 * passes 32 bits is reported as 0.
 */
#include "layout/dib_layout.h"

namespace zel {

bool IsSupportedBitCount(unsigned bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

std::uint32_t DIBStride(std::int32_t width, unsigned bitCount) {
  // The width's sign is dropped. The +31 rounds the row's bits up to whole 32-bit words: width 10
  // at 24 bits gives 240 + 31 = 271 bits, 271 / 32 = 8 words, 32 bytes.
  std::uint64_t bits =
      static_cast<std::uint64_t>(width < 0 ? -static_cast<std::int64_t>(width) : width) * bitCount +
      31;
  // A stride that cannot be held in 32 bits returns 0, so callers must treat 0 as failure, not as
  // an empty row.
  if (bits >= (std::uint64_t{1} << 32)) return 0;
  return static_cast<std::uint32_t>(bits / 32 * 4);
}

std::uint32_t DIBColourCount(const BitmapInfoHeader* h) {
  if (h->biClrUsed) return h->biClrUsed;
  return h->biBitCount <= 8 ? (1u << h->biBitCount) : 0;
}

namespace {

std::uint32_t ColourTableBytes(const BitmapInfoHeader* h, bool* known) {
  *known = true;
  switch (h->biBitCount) {
    case 1:
    case 4:
    case 8:
      return 4 * DIBColourCount(h);
    case 16:
    case 32: {
      std::uint32_t n = 4 * h->biClrUsed;
      // Only a 40-byte header is followed by three mask words (12 bytes); a longer header holds
      // them in its own fields, so nothing is added.
      if (h->biCompression == kBiBitfields && h->biSize == 40) n += 12;
      return n;
    }
    case 24:
      return 4 * h->biClrUsed;
  }
  *known = false;
  return 0;
}

}  // namespace

std::uint8_t* DIBBits(BitmapInfoHeader* h) {
  bool known;
  std::uint32_t table = ColourTableBytes(h, &known);
  if (!known) return nullptr;
  return reinterpret_cast<std::uint8_t*>(h) + h->biSize + table;
}

const std::uint8_t* DIBBits(const BitmapInfoHeader* h) {
  return DIBBits(const_cast<BitmapInfoHeader*>(h));
}

std::uint32_t DIBPackedSize(const BitmapInfoHeader* h) {
  std::uint32_t header = h->biSize;
  // 52 is the 40-byte header plus the 12 bytes of masks that follow it.
  if (h->biSize == 40 && h->biCompression == kBiBitfields) header = 52;
  std::uint32_t colours = h->biClrUsed;
  // Example: 8 bits with biClrUsed 0 gives 256 entries, so 1024 bytes of colour table.
  if (colours == 0 && h->biBitCount <= 8) colours = 1u << h->biBitCount;
  std::uint64_t rows = static_cast<std::uint64_t>(DIBStride(h->biWidth, h->biBitCount)) *
                       static_cast<std::uint64_t>(
                           h->biHeight < 0 ? -static_cast<std::int64_t>(h->biHeight) : h->biHeight);
  std::uint64_t total = header + rows + 4ull * colours;
  return total >= (std::uint64_t{1} << 32) ? 0 : static_cast<std::uint32_t>(total);
}

const std::uint32_t* DIBBitfieldMasks(const BitmapInfoHeader* h) {
  if ((h->biBitCount == 16 || h->biBitCount == 32) && h->biSize == 40 &&
      h->biCompression == kBiBitfields)
    return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(h) + 40);
  return nullptr;
}

const std::uint32_t* DIBMaskWords(const BitmapInfoHeader* h) {
  if (h->biBitCount != 16 && h->biBitCount != 32) return nullptr;
  if (h->biCompression != kBiBitfields) return nullptr;
  // A 40-byte header is followed by the masks; longer headers (V4, V5) hold
  // them in their own fields at the same offset.
  if (h->biSize != 40 && h->biSize < 52) return nullptr;
  return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(h) + 40);
}

}  // namespace zel

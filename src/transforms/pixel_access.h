// Pixel reads and writes that several transforms make alike; internal to
// transforms/ (the pipeline and the writers never see it).
#pragma once
#include <cstdint>
#include <cstring>

#include "image/dib.h"

namespace zel {

// Writes an index, keeping the other pixels of a shared byte.
inline void PutIndex(std::uint8_t* row, std::int32_t x, unsigned bits, std::uint32_t v) {
  switch (bits) {
    case 1: {
      std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<std::uint8_t>((v & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
      break;
    }
    case 4:
      if (x & 1)
        row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0xF0) | (v & 0x0F));
      else
        row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
      break;
    default:
      row[x] = static_cast<std::uint8_t>(v);
      break;
  }
}

// Writes an index into a row cleared beforehand: cheaper where whole rows
// are written.
inline void OrIndex(std::uint8_t* row, std::int32_t x, unsigned bits, std::uint32_t v) {
  switch (bits) {
    case 1:
      row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | ((v & 1) << (7 - (x & 7))));
      break;
    case 4:
      row[x >> 1] = static_cast<std::uint8_t>(row[x >> 1] | ((v & 0x0F) << ((x & 1) ? 0 : 4)));
      break;
    default:
      row[x] = static_cast<std::uint8_t>(v);
      break;
  }
}

// Colour count of an indexed image, at most 2^bits.
inline std::uint32_t IndexedCount(const BitmapInfoHeader* h) {
  const std::uint32_t full = 1u << h->biBitCount;
  const std::uint32_t n = DIBColourCount(h);
  return n < full ? n : full;
}

// The first 2^bits entries of an indexed image, black past its colour count;
// answers that count.
inline std::uint32_t ReadColourTable(const BitmapInfoHeader* h, RgbQuad* out) {
  const std::uint32_t n = IndexedCount(h);
  std::memset(out, 0, (std::size_t{1} << h->biBitCount) * sizeof(RgbQuad));
  std::memcpy(out, DIBColourTable(h), n * sizeof(RgbQuad));
  return n;
}

// How many table entries a 1-, 4- or 8-bit destination offers for matching.
inline std::uint32_t CandidateCount(const BitmapInfoHeader* dst) {
  const std::uint32_t full = 1u << dst->biBitCount;
  return dst->biClrUsed != 0 && dst->biClrUsed < full ? dst->biClrUsed : full;
}

// Squared distance between 0x00RRGGBB and a table entry.
inline std::uint32_t Distance(std::uint32_t colour, const RgbQuad& e) {
  const std::int32_t dr = static_cast<std::int32_t>(colour >> 16) - e.rgbRed;
  const std::int32_t dg = static_cast<std::int32_t>((colour >> 8) & 0xFF) - e.rgbGreen;
  const std::int32_t db = static_cast<std::int32_t>(colour & 0xFF) - e.rgbBlue;
  return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
}

// The nearer of a 1-bit table's two entries; ties go to entry 1.
inline std::uint32_t OneBitIndex(std::uint32_t colour, const RgbQuad* table) {
  return Distance(colour, table[1]) <= Distance(colour, table[0]) ? 1 : 0;
}

}  // namespace zel

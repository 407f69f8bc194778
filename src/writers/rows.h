// Row preparation shared by the writers whose files (or libraries) take
// other rows than the image's own: colour tables read with black past their
// end, and 16-bit and indexed rows widened to three bytes a pixel.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "image/pixel16.h"

namespace zel {

// Entry `index` of an indexed image's table; black past the table's own
// colour count, since files always carry the depth's full table.
inline RgbQuad TableEntryOrBlack(const BitmapInfoHeader* image, std::uint32_t index) {
  if (index < DIBColourCount(image)) return DIBColourTable(image)[index];
  return RgbQuad{0, 0, 0, 0};
}

// A 32-bit image whose fourth bytes are all zero carries no alpha at all.
bool HasNoAlpha(const BitmapInfoHeader* image);

// The order of the three bytes of a widened pixel: blue first as in the
// image's own 24-bit rows, or red first as most file formats store them.
enum class ByteOrder { BlueFirst, RedFirst };

// Three bytes for each index of a 1-, 4- or 8-bit image, black past its own
// table and past the depth's indices.
struct IndexColours {
  std::uint8_t bytes[256][3];
};
void MakeIndexColours(const BitmapInfoHeader* image, ByteOrder order, IndexColours* out);

// A row of `width` pixels widened to three bytes a pixel at out.
void WidenRow16(const std::uint8_t* row, std::int32_t width, const Pixel16Decoder& decoder,
                ByteOrder order, std::uint8_t* out);
void WidenIndexedRow(const std::uint8_t* row, std::int32_t width, unsigned bitCount,
                     const IndexColours& colours, std::uint8_t* out);

}  // namespace zel

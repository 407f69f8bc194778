#include "image/dib.h"
#include "platform/graphics.h"

namespace zel {

Result ColourTableFromSystem(BitmapInfoHeader* h, void* deviceContext) {
  if (h->biBitCount > 8) return Result::Depth;
  const std::uint32_t count = DIBColourCount(h);
  RgbQuad* table = DIBColourTable(h);
  // Palette entries arrive red first; only those written are turned round,
  // so a table that the device leaves alone keeps its colours.
  static_assert(sizeof(PaletteEntry) == sizeof(RgbQuad));
  const std::uint32_t written =
      GetSystemPalette(deviceContext, 0, count, reinterpret_cast<PaletteEntry*>(table));
  SwapRedBlue(table, 0, written);
  return Result::Ok;
}

}  // namespace zel

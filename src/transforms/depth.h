// Colour-depth conversion between 1, 4, 8, 16, 24 and 32 bits per pixel, and
// the one rule by which 16-bit pixels become 8-bit components and back.
#pragma once
#include <cstdint>

#include "image/dib.h"

namespace zel {

struct Rgb8 {
  std::uint8_t red, green, blue;
};

// field * 255 / maximum per component, remainder discarded. A field wider
// than its maximum (masks that do not fit the layout) saturates at 255.
Rgb8 Pixel16ToRgb(std::uint16_t pixel, const PixelFormat16& f);
// maximum * value / 255 per component, each shifted to its place.
std::uint16_t RgbToPixel16(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                           const PixelFormat16& f);

// Pixel16ToRgb as three 256-entry tables over the fields' low 8 bits.
struct Pixel16Decoder {
  PixelFormat16 format;
  std::uint8_t blue[256], green[256], red[256];
};
void InitPixel16Decoder(Pixel16Decoder* d, const PixelFormat16& f);
// The decoder of a 16-bit image's own layout (its masks, or 5-5-5).
void InitPixel16DecoderFor(Pixel16Decoder* d, const BitmapInfoHeader* image);
inline Rgb8 DecodePixel16(const Pixel16Decoder& d, std::uint16_t p) {
  const PixelFormat16& f = d.format;
  return {d.red[((p & f.redMask) >> f.redShift) & 0xFF],
          d.green[((p & f.greenMask) >> f.greenShift) & 0xFF],
          d.blue[((p & f.blueMask) >> f.blueShift) & 0xFF]};
}

// The palette step alone: the destination's colour table, and its colour
// count, as ConvertImageDepth chooses them before converting pixels.
int ChooseDestinationPalette(BitmapInfoHeader* dst, const BitmapInfoHeader* src);
// The pixel step alone, with the destination's colour table as it stands.
int ConvertPixels(BitmapInfoHeader* dst, const BitmapInfoHeader* src);
// 16-, 24- or 32-bit source to a 1-, 4- or 8-bit destination by nearest
// colour; srcFormat is given for 16-bit sources only. 1, or a failure code.
int MapTrueColourToPalette(BitmapInfoHeader* dst, const BitmapInfoHeader* src,
                           const PixelFormat16* srcFormat);

namespace reference {
// The plain per-pixel scan of every candidate entry.
int MapTrueColourToPalette(BitmapInfoHeader* dst, const BitmapInfoHeader* src,
                           const PixelFormat16* srcFormat);
}  // namespace reference

}  // namespace zel

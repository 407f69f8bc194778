// The one rule by which 16-bit pixels become 8-bit components and back, for
// any three colour masks (5-5-5 when an image gives none).
#pragma once
#include <cstdint>

#include "layout/dib_layout.h"

namespace zel {

struct PixelFormat16 {
  std::uint32_t blueMask, blueShift;
  std::uint32_t greenMask, greenShift;
  std::uint32_t redMask, redShift;
  std::uint32_t blueMax, greenMax, redMax;
};

void DescribePixelFormat16(const BitmapInfoHeader* h, PixelFormat16* out);
bool IsFormat555(const PixelFormat16& f);
void PackPixel16(std::uint32_t red, std::uint32_t green, std::uint32_t blue, const PixelFormat16& f,
                 std::uint16_t* out);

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

}  // namespace zel

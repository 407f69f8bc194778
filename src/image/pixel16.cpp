/*
 * Turns 16-bit pixels into 8-bit red, green and blue components and back. DescribePixelFormat16
 * builds a PixelFormat16 from an image's masks, or the 5-5-5 defaults, and the other functions
 * pack, unpack or fill lookup tables from that description. InitPixel16Decoder fills its tables
 * with the same Component16 rule that Pixel16ToRgb applies, so a table lookup and a direct
 * conversion give the same bytes.
 */
#include "image/pixel16.h"

#include <algorithm>

namespace zel {

namespace {

// Scales a field to 0..255, dropping the remainder: 31 of 31 gives 255, and 16 of 31 gives 4080 /
// 31 = 131. A maximum of 0 answers 0 instead of dividing by zero, and a field above its maximum is
// held at 255.
std::uint32_t Component16(std::uint32_t field, std::uint32_t max) {
  if (max == 0) return 0;
  std::uint32_t v = field * 255 / max;
  return v > 255 ? 255 : v;
}

}  // namespace

void DescribePixelFormat16(const BitmapInfoHeader* h, PixelFormat16* f) {
  std::uint32_t red = 0x7C00, green = 0x03E0, blue = 0x001F;
  // Masks are read only for a bitfields image whose mask words DIBMaskWords can reach; otherwise
  // the 5-5-5 defaults stay.
  if (h->biCompression == kBiBitfields) {
    if (const std::uint32_t* m = DIBMaskWords(h)) {
      red = m[0];
      green = m[1];
      blue = m[2];
    }
  }
  f->blueMask = blue;
  f->greenMask = green;
  f->redMask = red;
  // Any masks other than exactly 5-5-5 get the 5-6-5 shifts and maxima; the masks themselves are
  // kept as read.
  if (IsFormat555(*f)) {
    f->blueShift = 0;
    f->greenShift = 5;
    f->redShift = 10;
    f->blueMax = f->greenMax = f->redMax = 31;
  } else {
    f->blueShift = 0;
    f->greenShift = 5;
    f->redShift = 11;
    f->blueMax = 31;
    f->greenMax = 63;
    f->redMax = 31;
  }
}

bool IsFormat555(const PixelFormat16& f) {
  return f.blueMask == 0x001F && f.greenMask == 0x03E0 && f.redMask == 0x7C00;
}

void PackPixel16(std::uint32_t red, std::uint32_t green, std::uint32_t blue, const PixelFormat16& f,
                 std::uint16_t* out) {
  // Clamping first keeps an oversized component from spilling into the next field once shifted.
  red = std::min(red, f.redMax);
  green = std::min(green, f.greenMax);
  blue = std::min(blue, f.blueMax);
  *out = static_cast<std::uint16_t>(((red << f.redShift) & f.redMask) |
                                    ((green << f.greenShift) & f.greenMask) |
                                    ((blue << f.blueShift) & f.blueMask));
}

Rgb8 Pixel16ToRgb(std::uint16_t pixel, const PixelFormat16& f) {
  return {
      static_cast<std::uint8_t>(Component16(((pixel & f.redMask) >> f.redShift) & 0xFF, f.redMax)),
      static_cast<std::uint8_t>(
          Component16(((pixel & f.greenMask) >> f.greenShift) & 0xFF, f.greenMax)),
      static_cast<std::uint8_t>(
          Component16(((pixel & f.blueMask) >> f.blueShift) & 0xFF, f.blueMax))};
}

std::uint16_t RgbToPixel16(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                           const PixelFormat16& f) {
  // Green 128 with maximum 63 gives 63 * 128 / 255 = 31, remainder dropped; an 8-bit input can
  // never exceed its maximum, so nothing is clamped here.
  std::uint32_t r = f.redMax * red / 255, g = f.greenMax * green / 255, b = f.blueMax * blue / 255;
  return static_cast<std::uint16_t>((r << f.redShift) | (g << f.greenShift) | (b << f.blueShift));
}

void InitPixel16Decoder(Pixel16Decoder* d, const PixelFormat16& f) {
  d->format = f;
  // All 256 values are filled because the decoder masks each field to 8 bits before indexing, so
  // every index it can form has an entry.
  for (std::uint32_t v = 0; v < 256; ++v) {
    d->blue[v] = static_cast<std::uint8_t>(Component16(v, f.blueMax));
    d->green[v] = static_cast<std::uint8_t>(Component16(v, f.greenMax));
    d->red[v] = static_cast<std::uint8_t>(Component16(v, f.redMax));
  }
}

void InitPixel16DecoderFor(Pixel16Decoder* d, const BitmapInfoHeader* image) {
  PixelFormat16 f;
  DescribePixelFormat16(image, &f);
  InitPixel16Decoder(d, f);
}

}  // namespace zel

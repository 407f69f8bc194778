// Colour-depth conversion between 1, 4, 8, 16, 24 and 32 bits per pixel (16-bit
// pixels through the codec of image/pixel16.h).
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "image/pixel16.h"

namespace zel {

// `threads` is what the caller's save asks for (TransformThreads in
// platform/parallel.h: 0 one per core); the bytes are the same for any.

// Fills dst (same size, another depth, fresh from AllocImage) from src.
Result ConvertImageDepth(BitmapInfoHeader* dst, const BitmapInfoHeader* src, unsigned threads = 0);
// The palette step alone: the destination's colour table, and its colour
// count, as ConvertImageDepth chooses them before converting pixels.
Result ChooseDestinationPalette(BitmapInfoHeader* dst, const BitmapInfoHeader* src);
// The pixel step alone, with the destination's colour table as it stands.
Result ConvertPixels(BitmapInfoHeader* dst, const BitmapInfoHeader* src, unsigned threads = 0);
// 16-, 24- or 32-bit source to a 1-, 4- or 8-bit destination by nearest
// colour; srcFormat is given for 16-bit sources only. 1, or a failure code.
Result MapTrueColourToPalette(BitmapInfoHeader* dst, const BitmapInfoHeader* src,
                              const PixelFormat16* srcFormat, unsigned threads = 0);

}  // namespace zel

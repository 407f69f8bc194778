// Icon and cursor images beyond the plain writer's one: 32-bit pictures whose
// fourth byte is alpha, and one image per size in a single file, the
// 256-pixel one stored as PNG as current Windows versions expect.
#pragma once
#include <cstdint>

#include "writers/options.h"
#include "image/dib.h"
#include "writers/icon_writer.h"

namespace zel {

constexpr std::int32_t kIconSizeMin = 16;
constexpr std::int32_t kIconSizeMax = 256;
constexpr std::uint32_t kIconSizesMax = kIconSizeMax - kIconSizeMin + 1;

// A 32-bit picture in the blue, green, red, fourth-byte layout whose fourth
// bytes are neither all 0 (no alpha at all, as the PNG writer also reads it)
// nor all 255: a wholly opaque picture gains nothing from alpha, and the
// mask options go on making its transparent and inverting pixels.
bool IconHasAlpha(const BitmapInfoHeader* image);

// Adds a 32-bit image keeping its fourth byte as alpha. The AND mask is set
// exactly where alpha is 0, and those pixels are written as all zero, so
// that a system drawing only through the mask shows the screen there too.
// The mask options do not apply. 1; -1 when a write fails or the image is no
// 32-bit picture; -1002 for working memory.
Result IconAddAlphaImage(const BitmapInfoHeader* image, std::uint8_t hotspotX,
                         std::uint8_t hotspotY, IconWriteState* state);

// What the mask options ask for, chosen once from the picture.
struct IconMasks {
  std::int32_t transparentMode, invertingMode;
  std::uint32_t transparentColour, invertingColour;
};
IconMasks IconMasksFromOptions(const BitmapInfoHeader* image, const ExportOptions& options);

// Adds the image as a complete 32-bit RGBA PNG. A picture with alpha keeps
// it; any other is opaque but for its transparent colour's pixels, which get
// alpha 0. PNG has no way to invert the screen: inverting pixels stay in
// their own colour. 1, or a failure code.
Result IconAddPngImage(const BitmapInfoHeader* image, const IconMasks& masks, bool alpha,
                       std::uint8_t hotspotX, std::uint8_t hotspotY, IconWriteState* state,
                       const ImageResampler& resampler);

// The sizes in the order they are stored, largest first, each once, into out
// (room for kIconSizesMax). 1, or -1 when there are none or one is outside
// 16..256.
Result SortIconSizes(const std::int32_t* sizes, std::uint32_t count, std::int32_t* out,
                     std::uint32_t* outCount);

// Writes an icon or cursor with one square image per size, each scaled from
// the picture by `scalingMethod` (the picture itself where it already has
// that size), largest first, 256 as PNG. The mask colours are chosen once
// from the picture, and a cursor's hotspot is scaled with each image. No
// sizes: the plain writer's single image. 1, or a failure code.
Result WriteIconSizes(OutFile& out, const BitmapInfoHeader* image, std::int32_t formatCode,
                      const ExportOptions& options, const std::int32_t* sizes, std::uint32_t count,
                      int scalingMethod, const ImageResampler& resampler);

// The icon and cursor writer of the format registry: several sizes when
// options.zelICOSizes lists any (scaled through options.resampler), else the
// single image.
Result WriteIconOrCursor(OutFile& out, const BitmapInfoHeader* image, std::int32_t formatCode,
                         const ExportOptions& options);

}  // namespace zel

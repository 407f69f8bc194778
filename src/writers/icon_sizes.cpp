/*
 * Writes an icon or cursor with one entry per requested size. Sizes are checked, deduplicated and
 * ordered largest first; each is scaled through the caller's resampler when it differs from the
 * image, then written as a PNG entry at kIconSizeMax, as a 32-bit entry with an AND mask when the
 * source has real alpha, or through IconAddImage with the option-chosen masks. Every entry goes
 * through one IconWriteState, holding the output, directory entries and limits, between
 * IconFileBegin and IconFileEnd.
 */
#include "writers/icon_sizes.h"

#include <algorithm>
#include <cstring>

#include "image/image.h"
#include "platform/memory.h"
#include "writers/format_table.h"
#include "writers/rows.h"
#include "writers/writers.h"

namespace zel {

namespace {

// The fourth byte is alpha only where the other three are blue, green, red.
bool StandardLayout32(const BitmapInfoHeader* image) {
  if (image->biCompression == kBiRgb) return true;
  // DIBMaskWords may return null, which makes a bitfields image non-standard; any other
  // compression is never standard.
  const std::uint32_t* m = DIBMaskWords(image);
  return image->biCompression == kBiBitfields && m && m[0] == 0x00FF0000 && m[1] == 0x0000FF00 &&
         m[2] == 0x000000FF;
}

bool Usable(const BitmapInfoHeader* image) {
  // Needs a full header and positive width and height, so top-down images with a negative height
  // are refused here.
  return image && image->biSize >= sizeof(BitmapInfoHeader) && image->biWidth > 0 &&
         image->biHeight > 0;
}

// Why a working image could not be had: no memory for it, or (a block that
// would not lock) the writer's plain failure.
Result WorkingImageFailure(const Image& image) {
  // Limit results pass through unchanged; a Lock failure becomes Failed and any other reason
  // AllocImage.
  if (IsLimit(image.result())) return image.result();
  return image.result() == Result::Lock ? Result::Failed : Result::AllocImage;
}

}  // namespace

bool IconHasAlpha(const BitmapInfoHeader* image) {
  // Alpha counts only when the fourth bytes vary: all zero (an unused byte) or all 0xFF gives
  // false, while one pixel at 0 and another at 0xFF gives true. The scan stops after the first row
  // by which both have been seen.
  if (!Usable(image) || image->biBitCount != 32 || !StandardLayout32(image)) return false;
  const std::uint8_t* bits = DIBBits(image);
  const std::uint32_t stride = DIBStride(image->biWidth, 32);
  bool notClear = false, notOpaque = false;
  for (std::int32_t y = 0; y < image->biHeight; ++y) {
    const std::uint8_t* row = bits + static_cast<std::size_t>(y) * stride;
    for (std::int32_t x = 0; x < image->biWidth; ++x) {
      notClear |= row[4 * x + 3] != 0;
      notOpaque |= row[4 * x + 3] != 0xFF;
    }
    if (notClear && notOpaque) return true;
  }
  return false;
}

IconMasks IconMasksFromOptions(const BitmapInfoHeader* image, const ExportOptions& options) {
  IconMasks m;
  // WriteIconSizes calls this once with the unscaled image, so every size uses the same mask
  // colours.
  m.transparentMode = options.zelICOGenerateTranMask;
  m.invertingMode = options.zelICOGenerateXorMask;
  m.transparentColour = IconMaskColour(image, options.zelICOGenerateTranMask,
                                       options.zelICOTranPointX, options.zelICOTranPointY,
                                       options.zelICOTranMaskIndex, options.zelICOTranMaskRGB);
  m.invertingColour =
      IconMaskColour(image, options.zelICOGenerateXorMask, options.zelICOXorPointX,
                     options.zelICOXorPointY, options.zelICOXorMaskIndex, options.zelICOXorMaskRGB);
  return m;
}

Result IconAddAlphaImage(const BitmapInfoHeader* image, std::uint8_t hotspotX,
                         std::uint8_t hotspotY, IconWriteState* state) {
  // The entry must fit the state's capacity, and the count stops below 0xFFFF so it stays within
  // the 16-bit count.
  if (!state->target || !state->entries || state->count >= state->capacity) return Result::Failed;
  if (!Usable(image) || image->biBitCount != 32 || state->count == 0xFFFF) return Result::Failed;
  const std::int32_t w = image->biWidth, h = image->biHeight;
  const std::uint32_t stride = DIBStride(w, 32), andStride = DIBStride(w, 1);
  const std::uint64_t xorSize = std::uint64_t(stride) * std::uint32_t(h);
  const std::uint64_t andSize = std::uint64_t(andStride) * std::uint32_t(h);
  // Both planes together must fit the 32-bit size field written below; a zero stride is refused
  // too.
  if (stride == 0 || xorSize + andSize > 0xFFFFFFFFu) return Result::Failed;
  ScratchBuffer row(stride), andMask(static_cast<std::size_t>(andSize));
  if (!row || !andMask) return Result::Memory;
  std::memset(andMask.get(), 0, static_cast<std::size_t>(andSize));

  OutFile& data = *state->target;
  const std::int64_t start = data.Position();
  data.PutU32LE(sizeof(BitmapInfoHeader));
  data.PutU32LE(static_cast<std::uint32_t>(w));
  // The header's height is twice the image's, covering the colour rows and the AND mask rows
  // written after them.
  data.PutU32LE(2 * static_cast<std::uint32_t>(h));
  data.PutU16LE(1);
  data.PutU16LE(32);
  data.PutU32LE(kBiRgb);
  data.PutU32LE(static_cast<std::uint32_t>(xorSize + andSize));
  data.PutU32LE(static_cast<std::uint32_t>(image->biXPelsPerMeter));
  data.PutU32LE(static_cast<std::uint32_t>(image->biYPelsPerMeter));
  data.PutU32LE(0);
  data.PutU32LE(0);
  const std::uint8_t* bits = DIBBits(image);
  for (std::int32_t y = 0; y < h; ++y) {
    // Each row is copied to scratch so the caller's image is left as it is while transparent
    // pixels are blanked.
    std::memcpy(row.get(), bits + static_cast<std::size_t>(y) * stride, stride);
    std::uint8_t* andRow = andMask.get() + static_cast<std::size_t>(y) * andStride;
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* p = row.get() + static_cast<std::size_t>(x) * 4;
      // Only fully transparent pixels (alpha 0) are zeroed and marked in the AND mask, most
      // significant bit first: x = 10 sets bit 0x20 of byte 1 of its mask row.
      if (p[3] != 0) continue;
      std::memset(p, 0, 4);
      andRow[x >> 3] = static_cast<std::uint8_t>(andRow[x >> 3] | (0x80 >> (x & 7)));
    }
    data.PutBytes(row.get(), stride);
  }
  data.PutBytes(andMask.get(), static_cast<std::size_t>(andSize));
  const std::uint32_t bytes = static_cast<std::uint32_t>(data.Position() - start);
  IconPutEntry(w, h, 32, 1, 32, hotspotX, hotspotY, bytes, state);
  // Write errors stay in the output, so the result is read from data.ok() after the entry is
  // recorded.
  return data.ok() ? Result::Ok : Result::Failed;
}

Result IconAddPngImage(const BitmapInfoHeader* image, const IconMasks& masks, bool alpha,
                       std::uint8_t hotspotX, std::uint8_t hotspotY, IconWriteState* state,
                       const ImageResampler& resampler) {
  if (!state->target || !state->entries || state->count >= state->capacity) return Result::Failed;
  if (!Usable(image) || !IsSupportedBitCount(image->biBitCount) || state->count == 0xFFFF)
    return Result::Failed;
  const std::int32_t w = image->biWidth, h = image->biHeight;

  // The RGBA picture: the image itself when it has alpha, else a 32-bit copy
  // that is opaque but where the transparent colour lies.
  Image rgbaCopy;
  const BitmapInfoHeader* rgba = image;
  // Without alpha the PNG still gets one: an AND mask is built from the transparent colour, then a
  // 32-bit copy is made opaque except where the mask is set. With kMaskNone the mask stays all
  // zero and every pixel becomes opaque.
  if (!alpha) {
    const std::uint32_t andStride = DIBStride(w, 1);
    const std::uint64_t andSize = std::uint64_t(andStride) * std::uint32_t(h);
    if (andSize > SIZE_MAX - 1) return Result::Memory;
    ScratchBuffer andMask(static_cast<std::size_t>(andSize) + 1);
    if (!andMask) return Result::Memory;
    std::memset(andMask.get(), 0, static_cast<std::size_t>(andSize));
    if (masks.transparentMode != kMaskNone) {
      // BuildIconMasks is given a duplicate, not the caller's image; a failed duplicate passes
      // limit results through and otherwise gives Failed.
      Image copy = DuplicateImage(image, state->limits);
      if (!copy) return IsLimit(copy.result()) ? copy.result() : Result::Failed;
      const Result rc =
          BuildIconMasks(copy.get(), andMask.get(), static_cast<std::uint32_t>(andSize),
                         masks.transparentColour, 0, masks.transparentMode, kMaskNone);
      if (rc != Result::Ok) return rc;
    }
    rgbaCopy = AllocImage(w, h, 32, state->limits);
    if (!rgbaCopy) return WorkingImageFailure(rgbaCopy);
    // A 32-bit source is copied byte for byte; other depths need the resampler's convert callback,
    // and a missing one gives Failed.
    if (image->biBitCount == 32) {
      std::memcpy(rgbaCopy.bits(), DIBBits(image),
                  std::size_t(DIBStride(w, 32)) * std::uint32_t(h));
    } else {
      if (!resampler.convert) return Result::Failed;
      const Result rc = resampler.convert(rgbaCopy.get(), image, resampler.threads);
      if (rc != Result::Ok) return rc;
    }
    std::uint8_t* bits = rgbaCopy.bits();
    const std::uint32_t stride = DIBStride(w, 32);
    for (std::int32_t y = 0; y < h; ++y) {
      std::uint8_t* row = bits + static_cast<std::size_t>(y) * stride;
      const std::uint8_t* andRow = andMask.get() + static_cast<std::size_t>(y) * andStride;
      for (std::int32_t x = 0; x < w; ++x) {
        std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
        if (andRow[x >> 3] & (0x80 >> (x & 7)))
          std::memset(p, 0, 4);
        else
          p[3] = 0xFF;
      }
    }
    rgba = rgbaCopy.get();
  }

  // The PNG writer encodes straight into the icon's output.
  OutFile& data = *state->target;
  const std::int64_t start = data.Position();
  // Encoded without interlace at compression rate 9, straight into the icon's output; the entry
  // records 32 bits whatever the source depth.
  const Result rc = WritePngFile(data, rgba, 0, 9, resampler.threads);
  if (rc != Result::Ok) return rc;
  const std::uint32_t bytes = static_cast<std::uint32_t>(data.Position() - start);
  IconPutEntry(w, h, 32, 1, 32, hotspotX, hotspotY, bytes, state);
  return data.ok() ? Result::Ok : Result::Failed;
}

Result SortIconSizes(const std::int32_t* sizes, std::uint32_t count, std::int32_t* out,
                     std::uint32_t* outCount) {
  *outCount = 0;
  // Any size outside kIconSizeMin..kIconSizeMax fails the whole list; duplicates collapse in the
  // flag array and the result runs largest first, so {16, 32, 16} gives {32, 16} with *outCount 2.
  if (!sizes || count == 0) return Result::Failed;
  bool wanted[kIconSizeMax + 1] = {};
  for (std::uint32_t i = 0; i < count; ++i) {
    if (sizes[i] < kIconSizeMin || sizes[i] > kIconSizeMax) return Result::Failed;
    wanted[sizes[i]] = true;
  }
  for (std::int32_t n = kIconSizeMax; n >= kIconSizeMin; --n)
    if (wanted[n]) out[(*outCount)++] = n;
  return Result::Ok;
}

namespace {

// A hotspot coordinate carried to a side of n pixels, inside the image.
std::uint8_t ScaledHotspot(std::int32_t v, std::int32_t from, std::int32_t n) {
  // Only the low byte of v is used, the quotient is truncated and then kept inside the new side: v
  // 31 from 32 to 16 gives 15, v 200 from 100 to 48 gives 96, clamped to 47.
  std::int64_t s = std::int64_t(v & 0xFF) * n / from;
  if (s > n - 1) s = n - 1;
  return static_cast<std::uint8_t>(s > 255 ? 255 : s);
}

Result AddSize(const BitmapInfoHeader* image, std::int32_t n, const IconMasks& masks, bool alpha,
               const ExportOptions& options, int scalingMethod, const ImageResampler& resampler,
               IconWriteState* state) {
  Image scaled;
  const BitmapInfoHeader* picture = image;
  // A square image of side n is used as it is; any other is scaled into a new image made like the
  // source.
  if (image->biWidth != n || image->biHeight != n) {
    scaled = AllocImageLike(n, n, image, state->limits);
    if (!scaled) return WorkingImageFailure(scaled);
    if (!resampler.scale) return Result::Failed;
    const Result rc = resampler.scale(scaled.get(), image, n, n, scalingMethod, resampler.threads);
    if (rc != Result::Ok) return rc;
    picture = scaled.get();
  }
  // Hotspots scale from the original size, so each entry gets its own.
  const std::uint8_t hx = ScaledHotspot(options.zelCURHotspotX, image->biWidth, n);
  const std::uint8_t hy = ScaledHotspot(options.zelCURHotspotY, image->biHeight, n);
  // The PNG entry is chosen by the side being kIconSizeMax itself, not by being the largest
  // requested.
  if (n == kIconSizeMax) return IconAddPngImage(picture, masks, alpha, hx, hy, state, resampler);
  if (alpha) return IconAddAlphaImage(picture, hx, hy, state);
  return IconAddImage(picture, masks.transparentMode, masks.invertingMode, masks.transparentColour,
                      masks.invertingColour, hx, hy, state);
}

}  // namespace

Result WriteIconSizes(OutFile& out, const BitmapInfoHeader* image, std::int32_t formatCode,
                      const ExportOptions& options, const std::int32_t* sizes, std::uint32_t count,
                      int scalingMethod, const ImageResampler& resampler) {
  // An empty size list takes the single-image writer, so none of the checks or scaling below
  // apply.
  if (count == 0) return WriteIconFile(out, image, formatCode, options);
  if (!Usable(image)) return Result::Failed;
  std::int32_t order[kIconSizesMax];
  std::uint32_t n = 0;
  if (SortIconSizes(sizes, count, order, &n) != Result::Ok) return Result::Failed;
  IconWriteState state;
  state.limits = options.limits;
  Result result = IconFileBegin(out, formatCode, static_cast<std::uint16_t>(n), &state);
  if (result != Result::Ok) return result;
  const IconMasks masks = IconMasksFromOptions(image, options);
  const bool alpha = IconHasAlpha(image);
  // The loop stops at the first failure, but IconFileEnd still runs once IconFileBegin has
  // succeeded, and the earlier error wins over End's result.
  for (std::uint32_t i = 0; i < n && result == Result::Ok; ++i)
    result = AddSize(image, order[i], masks, alpha, options, scalingMethod, resampler, &state);
  const Result end = IconFileEnd(&state);
  if (result == Result::Ok) result = end;
  return result;
}

Result WriteIconOrCursor(OutFile& out, const BitmapInfoHeader* image, std::int32_t formatCode,
                         const ExportOptions& options) {
  const IconSizeList& list = options.zelICOSizes;
  return WriteIconSizes(out, image, formatCode, options, list.sizes,
                        static_cast<std::uint32_t>(list.count), options.resampler.method,
                        options.resampler);
}

}  // namespace zel

// Windows icon (.ico) and cursor (.cur) files with generated masks. The
// directory has to precede the image data but its sizes and offsets are known
// only once every image is written, so room is kept for it and it is filled
// in at the end (no second file that a killed save could leave behind).
#include "writers/icon_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/file.h"
#include "image/image.h"
#include "platform/memory.h"
#include "writers/format_table.h"
#include "writers/icon_sizes.h"
#include "writers/rows.h"
#include "writers/writers.h"

namespace zel {

namespace {

// The file starts with a 6-byte header (reserved word, type, image count) followed by one 16-byte
// directory entry per image. IconFileBegin reserves exactly this room and IconFileEnd fills it.
constexpr std::uint16_t kDirectoryEntrySize = 16;
constexpr std::uint32_t kHeaderSize = 6;

// The top byte is widened to 32 bits before its shift, so a byte of 0x80 or more is shifted as
// unsigned rather than in int.
std::uint32_t ReadU32LE(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}
void StoreU32LE(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The AND mask's rows are those of a 1-bit image of the same width.
std::uint32_t AndStride(std::int32_t width) { return DIBStride(width, 1); }

// Zeros go out in blocks of at most 512 bytes from one static array. For a single image, the 6 +
// 16 = 22 reserved bytes are one block, and a count of 0 writes nothing.
void PutZeros(OutFile& out, std::uint64_t count) {
  static const std::uint8_t zeros[512] = {};
  while (count > 0) {
    const std::size_t n = count < sizeof zeros ? static_cast<std::size_t>(count) : sizeof zeros;
    out.PutBytes(zeros, n);
    count -= n;
  }
}

// A negative height (top-down rows) is refused here, because the row arithmetic elsewhere assumes
// rows stored bottom-up.
bool WithinModel(const BitmapInfoHeader* image) {
  return image->biSize >= sizeof(BitmapInfoHeader) && image->biWidth >= 0 && image->biHeight >= 0;
}

}  // namespace

IconWriteState::~IconWriteState() { ScratchFree(entries); }

// Allocation comes before the reserving write, so a memory failure leaves the output untouched.
// Any earlier directory is freed, so a state can be begun again. For 3 images, 6 + 3 * 16 = 54
// zero bytes are written, and IconFileEnd later requires exactly 3 added images.
Result IconFileBegin(OutFile& out, std::int32_t formatCode, std::uint16_t imageCount,
                     IconWriteState* state) {
  if (formatCode != kFormatIcon && formatCode != kFormatCursor) return Result::NoWriter;
  if (imageCount == 0) return Result::Failed;
  state->formatCode = formatCode;
  state->count = 0;
  state->capacity = imageCount;
  ScratchFree(state->entries);
  state->entries =
      static_cast<std::uint8_t*>(ScratchAlloc(kDirectoryEntrySize * std::size_t{imageCount}));
  if (!state->entries) return Result::Memory;
  state->target = &out;
  PutZeros(out, kHeaderSize + kDirectoryEntrySize * std::uint64_t{imageCount});
  return Result::Ok;
}

// Casting to unsigned turns a negative x or y into a huge value, so one comparison per axis
// rejects both sides. Because y counts from the top, it is mapped to stored row biHeight - 1 - y:
// in a 32-high image, y = 0 reads stored row 31.
Result PixelAtPoint(const BitmapInfoHeader* image, std::int32_t x, std::int32_t y,
                    std::uint32_t* value) {
  if (static_cast<std::uint32_t>(x) >= static_cast<std::uint32_t>(image->biWidth) ||
      static_cast<std::uint32_t>(y) >= static_cast<std::uint32_t>(image->biHeight))
    return Result::Failed;
  const std::uint32_t stride = DIBStride(image->biWidth, image->biBitCount);
  const std::uint8_t* row =
      DIBBits(image) + static_cast<std::size_t>(image->biHeight - 1 - y) * stride;
  switch (image->biBitCount) {
    case 1:
    case 4:
    case 8:
      *value = PixelIndex(row, x, image->biBitCount);
      break;
    case 16:
      *value = PixelWord(row, x);
      break;
    case 24:
      *value = row[3 * x] | (row[3 * x + 1] << 8) | (std::uint32_t{row[3 * x + 2]} << 16);
      break;
    case 32:
      *value = ReadU32LE(row + 4 * x);
      break;
    default:
      return Result::Depth;
  }
  return Result::Ok;
}

// The packed RGB value follows the blue-lowest layout that PixelAtPoint returns for 24- and 32-bit
// pixels, so it compares directly with them. BuildIconMasks later cuts it to the depth's bits.
std::uint32_t IconMaskColour(const BitmapInfoHeader* image, std::int32_t mode, std::int32_t pointX,
                             std::int32_t pointY, std::int32_t index, RgbQuad rgb) {
  if (mode == kMaskNone) return 0;
  if (mode == kMaskByPoint) {
    std::uint32_t v = 0;
    return PixelAtPoint(image, pointX, pointY, &v) == Result::Ok ? v : 0;
  }
  if (image->biBitCount <= 8) return static_cast<std::uint32_t>(index);
  return rgb.rgbBlue | (rgb.rgbGreen << 8) | (rgb.rgbRed << 16) |
         (std::uint32_t{rgb.rgbReserved} << 24);
}

Result BuildIconMasks(BitmapInfoHeader* copy, std::uint8_t* andMask, std::uint32_t andSize,
                      std::uint32_t transparentColour, std::uint32_t invertingColour,
                      std::int32_t transparentMode, std::int32_t invertingMode) {
  const unsigned depth = copy->biBitCount;
  if (!IsSupportedBitCount(depth)) return Result::Depth;
  const std::uint32_t stride = DIBStride(copy->biWidth, depth);
  const std::uint32_t andStride = AndStride(copy->biWidth);
  // The product is computed in 64 bits, so a large width times height cannot wrap around and pass
  // this check.
  if (static_cast<std::uint64_t>(andStride) * static_cast<std::uint32_t>(copy->biHeight) > andSize)
    return Result::Failed;

  // The part of a colour that a pixel of this depth is compared with.
  const std::uint32_t keep = depth == 1    ? 0x1
                             : depth == 4  ? 0xF
                             : depth == 8  ? 0xFF
                             : depth == 24 ? 0xFFFFFF
                                           : 0xFFFFFFFF;
  // For a 24-bit image, an RGB option value 0xAA112233 becomes 0x112233, since the fourth byte is
  // not part of the pixel.
  const std::uint32_t transparent = transparentColour & keep;
  const std::uint32_t inverting = invertingColour & keep;
  std::uint8_t* bits = DIBBits(copy);
  // The colour rows and the AND rows are both walked in stored bottom-up order, so mask row y
  // always belongs to colour row y and nothing needs flipping.
  for (std::int32_t y = 0; y < copy->biHeight; ++y) {
    std::uint8_t* row = bits + static_cast<std::size_t>(y) * stride;
    std::uint8_t* andRow = andMask + static_cast<std::size_t>(y) * andStride;
    for (std::int32_t x = 0; x < copy->biWidth; ++x) {
      std::uint32_t pixel;
      switch (depth) {
        case 1:
        case 4:
        case 8:
          pixel = PixelIndex(row, x, depth);
          break;
        case 16:
          pixel = PixelWord(row, x);
          break;
        case 24:
          pixel = row[3 * x] | (row[3 * x + 1] << 8) | (std::uint32_t{row[3 * x + 2]} << 16);
          break;
        default:
          pixel = ReadU32LE(row + 4 * x);
          break;
      }
      bool ones;
      // Transparency is tested first, so a pixel matching both colours gets the transparent
      // treatment (colour black) rather than white.
      if (transparentMode != kMaskNone && pixel == transparent)
        ones = false;
      else if (invertingMode != kMaskNone && pixel == inverting)
        ones = true;
      else
        continue;

      // Mask bits run from the most significant bit first. For example, x = 10 sets bit 0x20 of
      // byte 1.
      andRow[x >> 3] = static_cast<std::uint8_t>(andRow[x >> 3] | (0x80 >> (x & 7)));
      // An indexed pixel keeps its index: the entry is made black or white
      // in the icon's table instead (IconAddImage).
      if (depth > 8) std::memset(row + x * (depth / 8), ones ? 0xFF : 0x00, depth / 8);
    }
  }
  return Result::Ok;
}

namespace {

// The image's header as stored in the icon: doubled height (colour bitmap
// plus mask), the size of both, and the full table that follows.
void PutIconInfoHeader(OutFile& out, const BitmapInfoHeader* h, std::uint32_t sizeImage) {
  const unsigned depth = h->biBitCount;
  out.PutU32LE(h->biSize);
  out.PutU32LE(static_cast<std::uint32_t>(h->biWidth));
  // The stored height covers the colour bitmap and the AND mask stacked, hence twice the picture's
  // height.
  out.PutU32LE(2 * static_cast<std::uint32_t>(h->biHeight));
  out.PutU16LE(h->biPlanes);
  out.PutU16LE(h->biBitCount);
  out.PutU32LE(h->biCompression);
  out.PutU32LE(sizeImage);
  out.PutU32LE(static_cast<std::uint32_t>(h->biXPelsPerMeter));
  out.PutU32LE(static_cast<std::uint32_t>(h->biYPelsPerMeter));
  // A deeper image's own table is not written, so none may be announced.
  out.PutU32LE(depth <= 8 ? 1u << depth : 0);
  out.PutU32LE(h->biClrImportant);
  // Header bytes beyond the standard struct are copied unchanged, so the biSize written above
  // still describes what follows.
  if (h->biSize > sizeof(BitmapInfoHeader))
    out.PutBytes(reinterpret_cast<const std::uint8_t*>(h) + sizeof(BitmapInfoHeader),
                 h->biSize - sizeof(BitmapInfoHeader));
}

}  // namespace

Result IconAddImage(const BitmapInfoHeader* image, std::int32_t transparentMode,
                    std::int32_t invertingMode, std::uint32_t transparentColour,
                    std::uint32_t invertingColour, std::uint8_t hotspotX, std::uint8_t hotspotY,
                    IconWriteState* state) {
  if (!state->target || !state->entries) return Result::Failed;
  const unsigned depth = image->biBitCount;
  if (!IsSupportedBitCount(depth)) return Result::Depth;
  if (!WithinModel(image) || state->count == state->capacity) return Result::Failed;

  const std::uint64_t xorSize = static_cast<std::uint64_t>(DIBStride(image->biWidth, depth)) *
                                static_cast<std::uint32_t>(image->biHeight);
  const std::uint64_t andSize = static_cast<std::uint64_t>(AndStride(image->biWidth)) *
                                static_cast<std::uint32_t>(image->biHeight);
  // A directory entry holds the image's byte count in 32 bits, so the bitmap and mask together
  // must fit there.
  if (xorSize + andSize > 0xFFFFFFFFu) return Result::Failed;

  // The changed pixels go to a working copy; the image itself is only read.
  const bool masks = transparentMode != kMaskNone || invertingMode != kMaskNone;
  // The extra byte means an empty mask (zero width or height) still asks for a non-empty buffer,
  // so it is not taken as a memory failure.
  ScratchBuffer andMask(masks ? static_cast<std::size_t>(andSize) + 1 : 0);
  Image copy;
  if (masks) {
    if (!andMask) return Result::Memory;
    std::memset(andMask.get(), 0, static_cast<std::size_t>(andSize));
    copy = DuplicateImage(image, state->limits);
    // Limit results from the duplicate are passed on as they are; any other failure becomes
    // Failed.
    if (!copy) return IsLimit(copy.result()) ? copy.result() : Result::Failed;
  }
  const BitmapInfoHeader* pixels = image;
  // BuildIconMasks's result is held rather than returned at once. The image and its entry are
  // still written, and the result is returned at the end.
  Result result = Result::Ok;
  if (masks) {
    result = BuildIconMasks(copy.get(), andMask.get(), static_cast<std::uint32_t>(andSize),
                            transparentColour, invertingColour, transparentMode, invertingMode);
    pixels = copy.get();
  }

  OutFile& data = *state->target;
  // The start position lets the image's total size be measured afterwards, for its directory
  // entry.
  const std::int64_t start = data.Position();
  PutIconInfoHeader(data, image, static_cast<std::uint32_t>(xorSize + andSize));
  if (depth <= 8) {
    // Windows draws a masked pixel as the screen XOR its colour: black keeps
    // the screen, white inverts it. Every pixel of the transparent or the
    // inverting index is masked, so those entries can take these colours
    // without changing any other pixel (transparent wins when they are one).
    const std::uint32_t keep = (1u << depth) - 1;
    // All 2^depth entries are written, matching the colour count that PutIconInfoHeader announces.
    for (std::uint32_t i = 0; i <= keep; ++i) {
      RgbQuad q = TableEntryOrBlack(image, i);
      if (invertingMode != kMaskNone && i == (invertingColour & keep))
        q = RgbQuad{0xFF, 0xFF, 0xFF, 0};
      if (transparentMode != kMaskNone && i == (transparentColour & keep)) q = RgbQuad{0, 0, 0, 0};
      data.PutU8(q.rgbBlue);
      data.PutU8(q.rgbGreen);
      data.PutU8(q.rgbRed);
      data.PutU8(q.rgbReserved);
    }
  } else if (const std::uint32_t* m = DIBBitfieldMasks(image)) {
    // A deeper image with bitfields gets its three 32-bit channel masks in place of a table.
    for (int i = 0; i < 3; ++i) data.PutU32LE(m[i]);
  }
  data.PutBytes(DIBBits(pixels), static_cast<std::size_t>(xorSize));
  if (masks)
    data.PutBytes(andMask.get(), static_cast<std::size_t>(andSize));
  else
    PutZeros(data, andSize);
  // The count covers the header, table or bitfield masks, colour bits and mask, all of which the
  // entry describes.
  const std::uint32_t bytes = static_cast<std::uint32_t>(data.Position() - start);

  // Planes and bit count are passed as 0, so an icon entry built here stores 0 in both fields.
  IconPutEntry(image->biWidth, image->biHeight, depth, 0, 0, hotspotX, hotspotY, bytes, state);
  // A failed write overrides whatever the masks returned.
  if (!data.ok()) return Result::Failed;
  return result;
}

void IconPutEntry(std::int32_t width, std::int32_t height, unsigned depth, std::uint16_t planes,
                  std::uint16_t bitCount, std::uint8_t hotspotX, std::uint8_t hotspotY,
                  std::uint32_t bytes, IconWriteState* state) {
  const bool cursor = state->formatCode == kFormatCursor;
  // The image's data ends where the file stands now.
  const std::int64_t start = state->target->Position() - std::int64_t{bytes};
  std::uint8_t* entry = state->entries + kDirectoryEntrySize * std::size_t{state->count};
  entry[0] = width < 256 ? static_cast<std::uint8_t>(width) : 0;
  entry[1] = height < 256 ? static_cast<std::uint8_t>(height) : 0;
  // The entry's colour count is 2 for 1-bit and 16 for 4-bit images; 256 colours do not fit the
  // byte, so 8-bit and deeper images store 0.
  entry[2] = depth == 1 ? 2 : depth == 4 ? 16 : 0;
  entry[3] = 0;
  const std::uint16_t x = cursor ? hotspotX : planes, y = cursor ? hotspotY : bitCount;
  entry[4] = static_cast<std::uint8_t>(x);
  entry[5] = static_cast<std::uint8_t>(x >> 8);
  entry[6] = static_cast<std::uint8_t>(y);
  entry[7] = static_cast<std::uint8_t>(y >> 8);
  StoreU32LE(entry + 8, bytes);
  StoreU32LE(entry + 12, static_cast<std::uint32_t>(start));
  ++state->count;
}

Result IconFileEnd(IconWriteState* state) {
  // Completion is required: a state with fewer images than announced writes nothing.
  if (!state->target || state->count != state->capacity || !state->entries) return Result::Failed;
  OutFile& target = *state->target;
  // The header and directory are written over the reserved zeros at the file start and fill
  // exactly 6 + 16 * count bytes. The position is left just after the directory.
  target.SeekTo(0);
  target.PutU16LE(0);
  target.PutU16LE(state->formatCode == kFormatIcon ? 1 : 2);
  target.PutU16LE(state->count);
  target.PutBytes(state->entries, kDirectoryEntrySize * std::size_t{state->count});
  return target.ok() ? Result::Ok : Result::Failed;
}

Result WriteIconFile(OutFile& out, const BitmapInfoHeader* image, std::int32_t formatCode,
                     const ExportOptions& options) {
  IconWriteState state;
  // The limits are set before any image is added, so the working copy in IconAddImage is bounded
  // by the save's limits.
  state.limits = options.limits;
  Result result = IconFileBegin(out, formatCode, 1, &state);
  if (result != Result::Ok) return result;
  // Both mask colours are worked out from the picture before the alpha test, even though the alpha
  // path does not use them.
  const std::uint32_t transparent = IconMaskColour(
      image, options.zelICOGenerateTranMask, options.zelICOTranPointX, options.zelICOTranPointY,
      options.zelICOTranMaskIndex, options.zelICOTranMaskRGB);
  const std::uint32_t inverting =
      IconMaskColour(image, options.zelICOGenerateXorMask, options.zelICOXorPointX,
                     options.zelICOXorPointY, options.zelICOXorMaskIndex, options.zelICOXorMaskRGB);
  // Hotspot options are cut to their low 8 bits.
  const auto hotspotX = static_cast<std::uint8_t>(options.zelCURHotspotX);
  const auto hotspotY = static_cast<std::uint8_t>(options.zelCURHotspotY);
  // A picture with alpha draws its own edges; the mask options are for the rest.
  result = IconHasAlpha(image)
               ? IconAddAlphaImage(image, hotspotX, hotspotY, &state)
               : IconAddImage(image, options.zelICOGenerateTranMask, options.zelICOGenerateXorMask,
                              transparent, inverting, hotspotX, hotspotY, &state);
  // The end step runs even after a failed add. The add's failure takes precedence over the end
  // step's result.
  const Result end = IconFileEnd(&state);
  return result == Result::Ok ? end : result;
}

}  // namespace zel

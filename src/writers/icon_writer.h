// Icon and cursor files in three steps over a temporary data file: begin
// (header placeholder), add images (directory entries go to the target, the
// image data to the temporary file), end (header, offsets, data appended).
#pragma once
#include <cstdint>

#include "writers/options.h"
#include "image/dib.h"
#include "platform/path.h"
#include "writers/out_file.h"

namespace zel {

struct IconWriteState {
  IconWriteState() = default;
  // Closes what is still open and removes the temporary file, so that no
  // path leaves it behind. The target stays; the caller decides its fate.
  ~IconWriteState();
  IconWriteState(const IconWriteState&) = delete;
  IconWriteState& operator=(const IconWriteState&) = delete;

  std::int32_t formatCode = 0;
  std::uint16_t count = 0;
  OutFile target;
  OutFile data;
  char dataName[kMaxPath] = {};
  std::uint8_t header[6] = {};  // reserved 0, type, count (written at the end)
};

// 1; -2030 when the target or the temporary file cannot be created (an empty
// target then stays); -2010 for a code other than icon (34) or cursor (35).
Result IconFileBegin(const char* fileName, std::int32_t formatCode, IconWriteState* state);
// 1; -1 when no working copy of the image can be made; -1002 when the AND mask
// cannot be had; -6001 for a depth outside 1, 4, 8, 16, 24, 32; -1 when a
// write fails.
Result IconAddImage(const BitmapInfoHeader* image, std::int32_t transparentMode,
                 std::int32_t invertingMode, std::uint32_t transparentColour,
                 std::uint32_t invertingColour, std::uint8_t hotspotX, std::uint8_t hotspotY,
                 IconWriteState* state);
// Appends one directory entry and counts the image: planes and bit count for
// icons, the hotspot for cursors; a side of 256 or more is stored as 0.
void IconPutEntry(std::int32_t width, std::int32_t height, unsigned depth, std::uint16_t planes,
                  std::uint16_t bitCount, std::uint8_t hotspotX, std::uint8_t hotspotY,
                  std::uint32_t bytes, IconWriteState* state);
// 1, or -1 when a write, read or close failed. Always closes both files and
// removes the temporary one.
Result IconFileEnd(IconWriteState* state);

// Sets the AND bits of transparent and inverting pixels and, in images of
// more than 8 bits, makes those pixels black (all bits clear) or white (all
// set) in the working copy; indexed pixels keep their index (their table
// entries change instead). andMask holds andSize zeroed bytes.
Result BuildIconMasks(BitmapInfoHeader* copy, std::uint8_t* andMask, std::uint32_t andSize,
                   std::uint32_t transparentColour, std::uint32_t invertingColour,
                   std::int32_t transparentMode, std::int32_t invertingMode);
// The raw pixel at column x of row y from the top: 1, or -1 outside the image.
Result PixelAtPoint(const BitmapInfoHeader* image, std::int32_t x, std::int32_t y,
                 std::uint32_t* value);
// The colour a mask mode stands for: the pixel at the point (0 outside), the
// index for indexed images, the RGB option's four bytes otherwise.
std::uint32_t IconMaskColour(const BitmapInfoHeader* image, std::int32_t mode, std::int32_t pointX,
                             std::int32_t pointY, std::int32_t index, RgbQuad rgb);

}  // namespace zel

// Icon and cursor files in three steps on one output: begin (room for the
// header and the directory of as many images as announced), add images
// (their data goes straight to the output, their directory entries wait in
// memory), end (header and directory written into the room kept for them).
#pragma once
#include <cstdint>

#include "writers/options.h"
#include "image/dib.h"
#include "writers/out_file.h"

namespace zel {

// Icon (34) and cursor (35): begin, add the image with the masks the options
// ask for, end.
Result WriteIconFile(OutFile& out, const BitmapInfoHeader* image, std::int32_t formatCode,
                     const ExportOptions& options);

struct IconWriteState {
  IconWriteState() = default;
  ~IconWriteState();
  IconWriteState(const IconWriteState&) = delete;
  IconWriteState& operator=(const IconWriteState&) = delete;

  std::int32_t formatCode = 0;
  std::uint16_t count = 0;            // images added
  std::uint16_t capacity = 0;         // images announced at the beginning
  OutFile* target = nullptr;          // the output, from IconFileBegin on
  std::uint8_t* entries = nullptr;    // capacity directory entries (scratch memory)
  ImageLimits limits = kModelLimits;  // the working copies' bounds (the save's)
};

// Ok; Memory when the directory cannot be held, NoWriter for a code other
// than icon (34) or cursor (35), Failed for no images.
Result IconFileBegin(OutFile& out, std::int32_t formatCode, std::uint16_t imageCount,
                     IconWriteState* state);
// 1; -1 when no working copy of the image can be made; -1002 when the AND mask
// cannot be had; -6001 for a depth outside 1, 4, 8, 16, 24, 32; -1 when a
// write fails.
Result IconAddImage(const BitmapInfoHeader* image, std::int32_t transparentMode,
                    std::int32_t invertingMode, std::uint32_t transparentColour,
                    std::uint32_t invertingColour, std::uint8_t hotspotX, std::uint8_t hotspotY,
                    IconWriteState* state);
// Records one directory entry for the image whose data was just written (its
// last `bytes` bytes): planes and bit count for icons, the hotspot for
// cursors; a side of 256 or more is stored as 0.
void IconPutEntry(std::int32_t width, std::int32_t height, unsigned depth, std::uint16_t planes,
                  std::uint16_t bitCount, std::uint8_t hotspotX, std::uint8_t hotspotY,
                  std::uint32_t bytes, IconWriteState* state);
// Ok, or Failed when fewer images were added than announced or a write or
// seek failed. Whoever opened the output closes it.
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

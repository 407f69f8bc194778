// Pictures stored turned or mirrored, put the way a viewer shows them.
#include <cstring>

#include "readers/dib_out.h"

namespace zel::readers {

// Values outside the eight EXIF orientations fall back to 1, so 0 or 9 are read as unturned. Every
// other function here passes its orientation through this first.
unsigned ValidOrientation(unsigned orientation) {
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// Orientations 5 to 8 transpose the picture, so the shown width is the stored height and the other
// way round.
bool SwapsSides(unsigned orientation) { return ValidOrientation(orientation) >= 5; }

// For example, a stored 640x480 picture with orientation 6 shows as 480x640; all other fields are
// copied unchanged.
DibShape ShownShape(const DibShape& stored, unsigned orientation) {
  DibShape shown = stored;
  if (SwapsSides(orientation)) {
    shown.width = stored.height;
    shown.height = stored.width;
  }
  return shown;
}

// Looks for the Orientation tag (0x0112) in the first directory of a TIFF-structured block, with
// the byte order taken from "II" or "MM" followed by 42. A short block, an unknown signature, an
// out-of-range directory or a missing tag each give 1.
unsigned ExifOrientation(const unsigned char* tiff, std::size_t size) {
  if (size < 8) return 1;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0;
  const bool big = tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42;
  if (!little && !big) return 1;
  auto u16 = [&](std::size_t at) { return little ? U16(tiff + at) : U16BE(tiff + at); };
  auto u32 = [&](std::size_t at) { return little ? U32(tiff + at) : U32BE(tiff + at); };
  const std::uint64_t ifd = u32(4);
  // The directory offset must lie past the 8-byte header and leave room for its 2-byte entry
  // count.
  if (ifd < 8 || ifd + 2 > size) return 1;
  const std::uint64_t count = u16(static_cast<std::size_t>(ifd));
  for (std::uint64_t i = 0; i < count; ++i) {
    // Entries are 12 bytes each and start right after the count: with the directory at 8, entry 1
    // sits at 22.
    const std::uint64_t entry = ifd + 2 + 12 * i;
    // A directory cut short ends the search instead of failing, so the result is then 1.
    if (entry + 12 > size) break;
    const auto at = static_cast<std::size_t>(entry);
    // SHORT, one value, held in the entry itself.
    if (u16(at) == 0x0112 && u16(at + 2) == 3 && u32(at + 4) >= 1)
      return ValidOrientation(u16(at + 8));
  }
  return 1;
}

// step_ is whole bytes per pixel from the block's depth; width_ and height_ are the stored size,
// not the shown one.
ShownRows::ShownRows(const DibBlock& block, std::uint32_t storedWidth, std::uint32_t storedHeight,
                     unsigned orientation)
    : block_(block),
      width_(storedWidth),
      height_(storedHeight),
      orientation_(ValidOrientation(orientation)),
      step_(block.bits / 8) {}

// Orientations 1 and 4 keep every stored row intact, and only 4 reverses their order. Returning
// that row lets Put copy it in one go; null means the row must be rearranged.
unsigned char* ShownRows::Direct(std::uint32_t y) const {
  if (orientation_ == 1) return block_.Row(y);
  if (orientation_ == 4) return block_.Row(height_ - 1 - y);
  return nullptr;
}

// Each stored row y maps to its shown place on its own, so rows may be put in any order.
void ShownRows::Put(std::uint32_t y, const unsigned char* pixels) const {
  const std::size_t step = step_;
  if (unsigned char* row = Direct(y)) {
    std::memcpy(row, pixels, std::size_t{width_} * step);
    return;
  }
  if (orientation_ == 2 || orientation_ == 3) {
    // Orientation 2 mirrors the row in place, and 3 also moves it to the opposite end. The source
    // starts at the last pixel and walks back.
    unsigned char* d = block_.Row(orientation_ == 2 ? y : height_ - 1 - y);
    const unsigned char* s = pixels + std::size_t{width_ - 1} * step;
    for (std::uint32_t x = 0; x < width_; ++x, d += step, s -= step) std::memcpy(d, s, step);
    return;
  }
  // A stored row becomes a column: 5 and 8 the left ones, 6 and 7 the right;
  // 5 and 6 run down it, 7 and 8 up.
  const std::size_t column = (orientation_ == 5 || orientation_ == 8 ? y : height_ - 1 - y) * step;
  const bool down = orientation_ == 5 || orientation_ == 6;
  for (std::uint32_t x = 0; x < width_; ++x, pixels += step)
    std::memcpy(block_.Row(down ? x : width_ - 1 - x) + column, pixels, step);
}

}  // namespace zel::readers

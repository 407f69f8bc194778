#include "layout/validate.h"

#include <cstring>

#include "layout/dib_layout.h"

namespace zel {

bool ValidateOutsideDIB(const void* p, std::uint32_t available, std::uint32_t* packedSize) {
  if (packedSize) *packedSize = 0;
  if (!p || available < sizeof(BitmapInfoHeader)) return false;
  BitmapInfoHeader h;
  std::memcpy(&h, p, sizeof h);  // the block need not be aligned
  if (h.biSize < sizeof(BitmapInfoHeader) || h.biSize > available) return false;
  if (h.biWidth < 1 || h.biHeight < 1 || h.biPlanes != 1) return false;
  if (!IsSupportedBitCount(h.biBitCount)) return false;
  const bool direct = h.biBitCount == 16 || h.biBitCount == 32;
  if (h.biCompression != kBiRgb && !(direct && h.biCompression == kBiBitfields)) return false;

  std::uint64_t front = h.biSize;
  if (h.biCompression == kBiBitfields) {
    // The masks follow a 40-byte header; a longer one holds them itself.
    if (h.biSize == sizeof(BitmapInfoHeader))
      front += 12;
    else if (h.biSize < 52)
      return false;
  }
  std::uint64_t colours = h.biClrUsed;
  if (h.biBitCount <= 8) {
    const std::uint32_t most = 1u << h.biBitCount;
    if (colours == 0) colours = most;
    if (colours > most) return false;
  }
  // 0 when a row's size passes 32 bits (the width is at least 1 here).
  const std::uint64_t stride = DIBStride(h.biWidth, h.biBitCount);
  if (stride == 0) return false;
  const std::uint64_t rows = stride * std::uint64_t(std::uint32_t(h.biHeight));
  if (rows >= (std::uint64_t{1} << 32)) return false;
  const std::uint64_t total = front + 4 * colours + rows;
  if (total >= (std::uint64_t{1} << 32)) return false;
  if (packedSize) *packedSize = static_cast<std::uint32_t>(total);
  return total <= available;
}

}  // namespace zel

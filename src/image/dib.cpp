/*
 * Copies rectangles between packed DIBs of one depth and adjusts their colour tables. ClipCopyRect
 * limits a copy to both images, and CopyDIBRect relies on it before walking rows, reading row r of
 * a picture at stored row biHeight - r - 1, the bottom-up order. NearestColour is the matching
 * step MapToPalette repeats for each colour.
 */
#include "image/dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zel {

// Null when the header itself cannot be read, so the mask lookup never touches an unreadable
// header.
const std::uint32_t* CheckedBitfieldMasks(const BitmapInfoHeader* h) {
  if (!IsReadable(h, sizeof *h)) return nullptr;
  return DIBBitfieldMasks(h);
}

namespace {

// One axis of the clipping: shifts the start positions so neither is
// negative, then limits the extent. Returns the limited extent, or -1 when a
// start lies beyond its image.
std::int64_t ClipAxis(std::int64_t* d, std::int64_t* s, std::int64_t extent, std::int64_t dLimit,
                      std::int64_t sLimit) {
  // A negative start pushes both starts forward by the same amount, keeping source and destination
  // aligned: d = 5, s = -3 becomes d = 8, s = 0.
  if (*s < 0) {
    *d += -*s;
    *s = 0;
  }
  if (*d < 0) {
    *s += -*d;
    *d = 0;
  }
  // A start equal to its limit passes this check and yields 0, which the caller reports as nothing
  // to copy; extent 10, source width 6 with s = 2, destination width 20 with d = 15 gives min(10,
  // 4, 5) = 4.
  if (*d > dLimit || *s > sLimit) return -1;
  return std::min({extent, sLimit - *s, dLimit - *d});
}

std::int32_t Narrow(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

Result ClipCopyRect(const BitmapInfoHeader* dst, std::int32_t* dx, std::int32_t* dy,
                    std::int32_t* width, std::int32_t* height, const BitmapInfoHeader* src,
                    std::int32_t* sx, std::int32_t* sy) {
  // A negative width or height is taken by its magnitude; starts and extents are written back even
  // when a clip fails.
  std::int64_t w = std::abs(static_cast<std::int64_t>(*width));
  std::int64_t h = std::abs(static_cast<std::int64_t>(*height));
  std::int64_t x0 = *dx, x1 = *sx, y0 = *dy, y1 = *sy;
  std::int64_t cw = ClipAxis(&x0, &x1, w, dst->biWidth, src->biWidth);
  *dx = Narrow(x0);
  *sx = Narrow(x1);
  *width = Narrow(w);
  if (cw < 0) return Result::NothingHeight;
  *width = Narrow(cw);
  if (cw < 1) return Result::NothingWidth;
  std::int64_t ch = ClipAxis(&y0, &y1, h, dst->biHeight, src->biHeight);
  *dy = Narrow(y0);
  *sy = Narrow(y1);
  *height = Narrow(h);
  if (ch < 0) return Result::NothingHeight;
  *height = Narrow(ch);
  if (ch < 1) return Result::NothingHeight;
  return Result::Ok;
}

void CopyNibbles(std::uint8_t* dst, const std::uint8_t* src, std::int32_t dx, std::int32_t sx,
                 std::int32_t count) {
  if (count <= 0) return;
  // Pixel pairs share a byte, the even pixel in the high nibble; when both starts are odd, one low
  // nibble is copied so both reach a byte boundary.
  if ((dx & 1) && (sx & 1)) {
    dst[dx / 2] = static_cast<std::uint8_t>((dst[dx / 2] & 0xF0) | (src[sx / 2] & 0x0F));
    ++dx;
    ++sx;
    --count;
  }
  // With both starts even, whole bytes are copied and a trailing odd pixel moves only its high
  // nibble, keeping the destination's low one.
  if (!(dx & 1) && !(sx & 1)) {
    std::memcpy(dst + dx / 2, src + sx / 2, static_cast<std::size_t>(count / 2));
    if (count & 1) {
      std::uint8_t& d = dst[dx / 2 + count / 2];
      d = static_cast<std::uint8_t>((d & 0x0F) | (src[sx / 2 + count / 2] & 0xF0));
    }
    return;
  }
  // Starts of different parity cannot share bytes, so each nibble is extracted and placed one at a
  // time.
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t p = sx + i, q = dx + i;
    std::uint8_t v = (p & 1) ? (src[p / 2] & 0x0F) : (src[p / 2] >> 4);
    std::uint8_t& d = dst[q / 2];
    d = (q & 1) ? static_cast<std::uint8_t>((d & 0xF0) | v)
                : static_cast<std::uint8_t>((d & 0x0F) | (v << 4));
  }
}

Result CopyDIBRect(BitmapInfoHeader* dst, std::int32_t dx, std::int32_t dy, std::int32_t width,
                   std::int32_t height, const BitmapInfoHeader* src, std::int32_t sx,
                   std::int32_t sy, std::uint8_t* dstBits, const std::uint8_t* srcBits) {
  if (dst->biBitCount != src->biBitCount) return Result::Depth;
  Result r = ClipCopyRect(dst, &dx, &dy, &width, &height, src, &sx, &sy);
  if (r != Result::Ok) return r;
  unsigned bits = dst->biBitCount;
  if (!IsSupportedBitCount(bits)) return Result::Depth;
  if (!dstBits) dstBits = DIBBits(dst);
  if (!srcBits) srcBits = DIBBits(src);
  std::size_t dStride = DIBStride(dst->biWidth, bits);
  std::size_t sStride = DIBStride(src->biWidth, bits);
  for (std::int32_t i = 0; i < height; ++i) {
    // With biHeight 100, dy 0 and i 0, the destination row is stored row 99.
    std::uint8_t* d = dstBits + static_cast<std::size_t>(dst->biHeight - (dy + i) - 1) * dStride;
    const std::uint8_t* s =
        srcBits + static_cast<std::size_t>(src->biHeight - (sy + i) - 1) * sStride;
    switch (bits) {
      case 8:
      case 16:
      case 24:
      case 32:
        // At 24 bits, dx = 3 starts at byte 9 and a width of 5 copies 15 bytes.
        std::memcpy(d + static_cast<std::size_t>(bits) * dx / 8,
                    s + static_cast<std::size_t>(bits) * sx / 8,
                    static_cast<std::size_t>(bits) * width / 8);
        break;
      case 4:
        CopyNibbles(d, s, dx, sx, width);
        break;
      case 1:
        // One-bit rows are copied as bytes only when both starts and the width are multiples of 8;
        // otherwise bit by bit, the leftmost pixel in the top bit.
        if (dx % 8 == 0 && sx % 8 == 0 && width % 8 == 0) {
          std::memcpy(d + dx / 8, s + sx / 8, static_cast<std::size_t>(width / 8));
        } else {
          for (std::int32_t k = 0; k < width; ++k) {
            std::int32_t sc = sx + k, dc = dx + k;
            int bit = (s[sc / 8] >> (7 - sc % 8)) & 1;
            std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (dc % 8));
            d[dc / 8] = static_cast<std::uint8_t>(bit ? d[dc / 8] | mask : d[dc / 8] & ~mask);
          }
        }
        break;
    }
  }
  return Result::Ok;
}

Result CopyColourTable(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  // Only indexed depths carry a table; the smaller of the two colour counts is copied and further
  // destination entries stay as they were.
  if (dst->biBitCount > 8 || src->biBitCount > 8) return Result::Depth;
  std::uint32_t n = std::min(DIBColourCount(dst), DIBColourCount(src));
  std::memcpy(DIBColourTable(dst), DIBColourTable(src), 4ull * n);
  return Result::Ok;
}

void SwapRedBlue(RgbQuad* entries, std::uint32_t first, std::uint32_t count) {
  // A count of 0 or an unreadable table leaves everything untouched.
  if (count != 0 && IsReadable(entries, 4ull * count)) {
    for (std::uint32_t i = first; i < first + count; ++i)
      std::swap(entries[i].rgbBlue, entries[i].rgbRed);
  }
}

void NearestColour(const RgbQuad* palette, std::uint32_t count, std::uint32_t colour,
                   std::uint8_t* index, std::uint32_t* distance) {
  // The colour is read as 0xRRGGBB; the distance is the squared difference summed over the three
  // channels.
  int r = static_cast<int>((colour >> 16) & 0xFF);
  int g = static_cast<int>((colour >> 8) & 0xFF);
  int b = static_cast<int>(colour & 0xFF);
  std::uint32_t best = 0xFFFFFFFFu;
  std::uint32_t bestIndex = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    int db = palette[i].rgbBlue - b, dg = palette[i].rgbGreen - g, dr = palette[i].rgbRed - r;
    std::uint32_t d = static_cast<std::uint32_t>(db * db + dg * dg + dr * dr);
    // Strictly less, so on a tie the lowest index wins; an empty palette leaves index 0 and
    // distance 0xFFFFFFFF.
    if (d < best) {
      best = d;
      bestIndex = i;
    }
  }
  if (index) *index = static_cast<std::uint8_t>(bestIndex);
  if (distance) *distance = best;
}

Result MapToPalette(std::uint8_t* indices, const std::uint32_t* colours, std::uint32_t colourCount,
                    const RgbQuad* palette, std::uint32_t paletteCount) {
  if (!IsReadable(colours, 4ull * colourCount) || !IsReadable(palette, 4ull * paletteCount) ||
      !IsReadable(indices, colourCount))
    return Result::ColourList;
  std::memset(indices, 0, colourCount);
  for (std::uint32_t i = 0; i < colourCount; ++i)
    NearestColour(palette, paletteCount, colours[i], &indices[i], nullptr);
  return Result::Ok;
}

void GreyRamp(RgbQuad* entries, std::uint32_t count) {
  if (count == 0) return;
  // Spreads greys evenly from 0 to 255: 16 entries step by 17, giving 0, 17, ..., 255; a single
  // entry is black.
  double step = count > 1 ? 255.0 / (count - 1) : 0.0;
  double sum = 0.0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t v = static_cast<std::uint8_t>(sum);
    entries[i].rgbBlue = entries[i].rgbGreen = entries[i].rgbRed = v;
    sum += step;
  }
}

}  // namespace zel

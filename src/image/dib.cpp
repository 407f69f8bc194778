#include "image/dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zel {

bool IsSupportedBitCount(unsigned bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

std::uint32_t DIBStride(std::int32_t width, unsigned bitCount) {
  std::uint64_t bits = static_cast<std::uint64_t>(width < 0 ? -static_cast<std::int64_t>(width) : width) * bitCount + 31;
  if (bits >= (std::uint64_t{1} << 32)) return 0;
  return static_cast<std::uint32_t>(bits / 32 * 4);
}

std::uint32_t DIBColourCount(const BitmapInfoHeader* h) {
  if (h->biClrUsed) return h->biClrUsed;
  return h->biBitCount <= 8 ? (1u << h->biBitCount) : 0;
}

namespace {

// Lays out a new image: the header, maskBytes of masks, a full colour table
// for indexed depths, zeroed rows. Sizes are 32-bit quantities in the header:
// what would not fit is refused instead of allocating a short block.
MemHandle AllocLaidOut(std::int32_t width, std::int32_t height, unsigned bitCount,
                       const std::uint32_t* masks) {
  if ((width == 0 && height == 0) || !IsSupportedBitCount(bitCount)) return 0;
  if (width < 0 || height < 0) return 0;
  // DIBStride is 0 for a row past 32 bits, and for a width of 0.
  std::uint64_t stride = DIBStride(width, bitCount);
  if (width > 0 && stride == 0) return 0;
  std::uint64_t image = stride * static_cast<std::uint64_t>(height);
  if (image >= (std::uint64_t{1} << 32)) return 0;
  std::uint32_t colours = bitCount <= 8 ? (1u << bitCount) : 0;
  std::uint32_t maskBytes = masks ? 12 : 0;
  std::uint64_t total = sizeof(BitmapInfoHeader) + maskBytes + 4ull * colours + image;
  if (total >= (std::uint64_t{1} << 32)) return 0;
  MemHandle block = MemAlloc(static_cast<std::uint32_t>(total));
  if (!block) return 0;
  BitmapInfoHeader* h = static_cast<BitmapInfoHeader*>(MemLock(block));
  if (!h) {
    MemFree(block);
    return 0;
  }
  h->biSize = sizeof(BitmapInfoHeader);
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<std::uint16_t>(bitCount);
  h->biCompression = masks ? kBiBitfields : kBiRgb;
  h->biSizeImage = static_cast<std::uint32_t>(image);
  h->biClrUsed = colours;
  if (masks) std::memcpy(h + 1, masks, maskBytes);
  MemUnlock(block);
  return block;
}

}  // namespace

MemHandle AllocDIB(std::int32_t width, std::int32_t height, unsigned bitCount) {
  return AllocLaidOut(width, height, bitCount, nullptr);
}

MemHandle AllocDIBLike(std::int32_t width, std::int32_t height, const BitmapInfoHeader* model) {
  return AllocLaidOut(width, height, model->biBitCount, DIBMaskWords(model));
}

MemHandle FreeDIB(MemHandle block) {
  if (block) MemFree(block);
  return 0;
}

static std::uint32_t ColourTableBytes(const BitmapInfoHeader* h, bool* known) {
  *known = true;
  switch (h->biBitCount) {
    case 1:
    case 4:
    case 8: return 4 * DIBColourCount(h);
    case 16:
    case 32: {
      std::uint32_t n = 4 * h->biClrUsed;
      if (h->biCompression == kBiBitfields && h->biSize == 40) n += 12;
      return n;
    }
    case 24: return 4 * h->biClrUsed;
  }
  *known = false;
  return 0;
}

std::uint8_t* DIBBits(BitmapInfoHeader* h) {
  bool known;
  std::uint32_t table = ColourTableBytes(h, &known);
  if (!known) return nullptr;
  return reinterpret_cast<std::uint8_t*>(h) + h->biSize + table;
}

const std::uint8_t* DIBBits(const BitmapInfoHeader* h) {
  return DIBBits(const_cast<BitmapInfoHeader*>(h));
}

std::uint32_t DIBPackedSize(const BitmapInfoHeader* h) {
  std::uint32_t header = h->biSize;
  if (h->biSize == 40 && h->biCompression == kBiBitfields) header = 52;
  std::uint32_t colours = h->biClrUsed;
  if (colours == 0 && h->biBitCount <= 8) colours = 1u << h->biBitCount;
  std::uint64_t rows = static_cast<std::uint64_t>(DIBStride(h->biWidth, h->biBitCount)) *
                       static_cast<std::uint64_t>(h->biHeight < 0 ? -static_cast<std::int64_t>(h->biHeight) : h->biHeight);
  std::uint64_t total = header + rows + 4ull * colours;
  return total >= (std::uint64_t{1} << 32) ? 0 : static_cast<std::uint32_t>(total);
}

int DuplicateDIB(const BitmapInfoHeader* h, MemHandle* out) {
  *out = 0;
  std::uint32_t size = DIBPackedSize(h);
  MemHandle block = MemAlloc(size);
  if (!block) return kErrAllocImage;
  void* p = MemLock(block);
  if (!p) {
    MemFree(block);
    return kErrLock;
  }
  std::memcpy(p, h, size);
  MemUnlock(block);
  *out = block;
  return kOk;
}

const std::uint32_t* DIBBitfieldMasks(const BitmapInfoHeader* h) {
  if ((h->biBitCount == 16 || h->biBitCount == 32) && h->biSize == 40 &&
      h->biCompression == kBiBitfields)
    return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(h) + 40);
  return nullptr;
}

const std::uint32_t* CheckedBitfieldMasks(const BitmapInfoHeader* h) {
  if (!IsReadable(h, sizeof *h)) return nullptr;
  return DIBBitfieldMasks(h);
}

const std::uint32_t* DIBMaskWords(const BitmapInfoHeader* h) {
  if (h->biBitCount != 16 && h->biBitCount != 32) return nullptr;
  if (h->biCompression != kBiBitfields) return nullptr;
  // A 40-byte header is followed by the masks; longer headers (V4, V5) hold
  // them in their own fields at the same offset.
  if (h->biSize != 40 && h->biSize < 52) return nullptr;
  return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(h) + 40);
}

void DescribePixelFormat16(const BitmapInfoHeader* h, PixelFormat16* f) {
  std::uint32_t red = 0x7C00, green = 0x03E0, blue = 0x001F;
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

void PackPixel16(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                 const PixelFormat16& f, std::uint16_t* out) {
  red = std::min(red, f.redMax);
  green = std::min(green, f.greenMax);
  blue = std::min(blue, f.blueMax);
  *out = static_cast<std::uint16_t>(((red << f.redShift) & f.redMask) |
                                    ((green << f.greenShift) & f.greenMask) |
                                    ((blue << f.blueShift) & f.blueMask));
}

namespace {

// One axis of the clipping: shifts the start positions so neither is
// negative, then limits the extent. Returns the limited extent, or -1 when a
// start lies beyond its image.
std::int64_t ClipAxis(std::int64_t* d, std::int64_t* s, std::int64_t extent, std::int64_t dLimit,
                      std::int64_t sLimit) {
  if (*s < 0) {
    *d += -*s;
    *s = 0;
  }
  if (*d < 0) {
    *s += -*d;
    *d = 0;
  }
  if (*d > dLimit || *s > sLimit) return -1;
  return std::min({extent, sLimit - *s, dLimit - *d});
}

std::int32_t Narrow(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

int ClipCopyRect(const BitmapInfoHeader* dst, std::int32_t* dx, std::int32_t* dy,
                 std::int32_t* width, std::int32_t* height, const BitmapInfoHeader* src,
                 std::int32_t* sx, std::int32_t* sy) {
  std::int64_t w = std::abs(static_cast<std::int64_t>(*width));
  std::int64_t h = std::abs(static_cast<std::int64_t>(*height));
  std::int64_t x0 = *dx, x1 = *sx, y0 = *dy, y1 = *sy;
  std::int64_t cw = ClipAxis(&x0, &x1, w, dst->biWidth, src->biWidth);
  *dx = Narrow(x0);
  *sx = Narrow(x1);
  *width = Narrow(w);
  if (cw < 0) return kErrNothingHeight;
  *width = Narrow(cw);
  if (cw < 1) return kErrNothingWidth;
  std::int64_t ch = ClipAxis(&y0, &y1, h, dst->biHeight, src->biHeight);
  *dy = Narrow(y0);
  *sy = Narrow(y1);
  *height = Narrow(h);
  if (ch < 0) return kErrNothingHeight;
  *height = Narrow(ch);
  if (ch < 1) return kErrNothingHeight;
  return kOk;
}

void CopyNibbles(std::uint8_t* dst, const std::uint8_t* src, std::int32_t dx, std::int32_t sx,
                 std::int32_t count) {
  if (count <= 0) return;
  if ((dx & 1) && (sx & 1)) {
    dst[dx / 2] = static_cast<std::uint8_t>((dst[dx / 2] & 0xF0) | (src[sx / 2] & 0x0F));
    ++dx;
    ++sx;
    --count;
  }
  if (!(dx & 1) && !(sx & 1)) {
    std::memcpy(dst + dx / 2, src + sx / 2, static_cast<std::size_t>(count / 2));
    if (count & 1) {
      std::uint8_t& d = dst[dx / 2 + count / 2];
      d = static_cast<std::uint8_t>((d & 0x0F) | (src[sx / 2 + count / 2] & 0xF0));
    }
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t p = sx + i, q = dx + i;
    std::uint8_t v = (p & 1) ? (src[p / 2] & 0x0F) : (src[p / 2] >> 4);
    std::uint8_t& d = dst[q / 2];
    d = (q & 1) ? static_cast<std::uint8_t>((d & 0xF0) | v)
                : static_cast<std::uint8_t>((d & 0x0F) | (v << 4));
  }
}

int CopyDIBRect(BitmapInfoHeader* dst, std::int32_t dx, std::int32_t dy, std::int32_t width,
                std::int32_t height, const BitmapInfoHeader* src, std::int32_t sx,
                std::int32_t sy, std::uint8_t* dstBits, const std::uint8_t* srcBits) {
  if (dst->biBitCount != src->biBitCount) return kErrDepth;
  int r = ClipCopyRect(dst, &dx, &dy, &width, &height, src, &sx, &sy);
  if (r != kOk) return r;
  unsigned bits = dst->biBitCount;
  if (!IsSupportedBitCount(bits)) return kErrDepth;
  if (!dstBits) dstBits = DIBBits(dst);
  if (!srcBits) srcBits = DIBBits(src);
  std::size_t dStride = DIBStride(dst->biWidth, bits);
  std::size_t sStride = DIBStride(src->biWidth, bits);
  for (std::int32_t i = 0; i < height; ++i) {
    std::uint8_t* d = dstBits + static_cast<std::size_t>(dst->biHeight - (dy + i) - 1) * dStride;
    const std::uint8_t* s = srcBits + static_cast<std::size_t>(src->biHeight - (sy + i) - 1) * sStride;
    switch (bits) {
      case 8:
      case 16:
      case 24:
      case 32:
        std::memcpy(d + static_cast<std::size_t>(bits) * dx / 8, s + static_cast<std::size_t>(bits) * sx / 8,
                    static_cast<std::size_t>(bits) * width / 8);
        break;
      case 4: CopyNibbles(d, s, dx, sx, width); break;
      case 1:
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
  return kOk;
}

int CopyColourTable(BitmapInfoHeader* dst, const BitmapInfoHeader* src) {
  if (dst->biBitCount > 8 || src->biBitCount > 8) return kFail;
  std::uint32_t n = std::min(DIBColourCount(dst), DIBColourCount(src));
  std::memcpy(DIBColourTable(dst), DIBColourTable(src), 4ull * n);
  return kOk;
}

int SwapRedBlue(RgbQuad* entries, std::uint32_t first, std::uint32_t count) {
  if (count != 0 && IsReadable(entries, 4ull * count)) {
    for (std::uint32_t i = first; i < first + count; ++i) std::swap(entries[i].rgbBlue, entries[i].rgbRed);
  }
  return kOk;
}

int NearestColour(const RgbQuad* palette, std::uint32_t count, std::uint32_t colour,
                  std::uint8_t* index, std::uint32_t* distance) {
  int r = static_cast<int>((colour >> 16) & 0xFF);
  int g = static_cast<int>((colour >> 8) & 0xFF);
  int b = static_cast<int>(colour & 0xFF);
  std::uint32_t best = 0xFFFFFFFFu;
  std::uint32_t bestIndex = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    int db = palette[i].rgbBlue - b, dg = palette[i].rgbGreen - g, dr = palette[i].rgbRed - r;
    std::uint32_t d = static_cast<std::uint32_t>(db * db + dg * dg + dr * dr);
    if (d < best) {
      best = d;
      bestIndex = i;
    }
  }
  if (index) *index = static_cast<std::uint8_t>(bestIndex);
  if (distance) *distance = best;
  return kOk;
}

int MapToPalette(const std::uint32_t* colours, const RgbQuad* palette, std::uint8_t* indices,
                 std::uint32_t colourCount, std::uint32_t paletteCount) {
  if (!IsReadable(colours, 4ull * colourCount) || !IsReadable(palette, 4ull * paletteCount) ||
      !IsReadable(indices, colourCount))
    return kErrColourList;
  std::memset(indices, 0, colourCount);
  for (std::uint32_t i = 0; i < colourCount; ++i)
    NearestColour(palette, paletteCount, colours[i], &indices[i], nullptr);
  return kOk;
}

void GreyRamp(RgbQuad* entries, std::uint32_t count) {
  if (count == 0) return;
  double step = count > 1 ? 255.0 / (count - 1) : 0.0;
  double sum = 0.0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t v = static_cast<std::uint8_t>(sum);
    entries[i].rgbBlue = entries[i].rgbGreen = entries[i].rgbRed = v;
    sum += step;
  }
}

}  // namespace zel

// Truevision TGA: 8-bit colour-mapped for indexed images, true colour for 16,
// 24 and 32 bits, plain or run-length encoded, rows and columns in either
// order with the descriptor bits saying which.
#include "writers/tga_writer.h"
#include "image/pixel16.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/file.h"
#include "platform/memory.h"
#include "writers/out_file.h"
#include "writers/rows.h"
#include "writers/writers.h"

namespace zel {

// Any nonzero compression value asks for run-length encoding.
int TgaFlagsFromOptions(const ExportOptions& options) {
  return (options.zelTGASwapX ? kTgaSwapX : 0) | (options.zelTGASwapY ? kTgaSwapY : 0) |
         (options.zelTGACompression != 0 ? kTgaRle : 0);
}

// Each field is scaled from 0..max to 0..31, rounding down: a 5-6-5 green of 32 becomes 32 * 31 /
// 63 = 15, and 63 becomes 31; a zero max gives 0.
std::uint16_t Pixel16To555(std::uint16_t pixel, const PixelFormat16& f) {
  auto scale = [pixel](std::uint32_t mask, std::uint32_t shift, std::uint32_t max) {
    const std::uint32_t field = (pixel & mask) >> shift;
    return max ? field * 31 / max : 0;
  };
  const std::uint32_t red = scale(f.redMask, f.redShift, f.redMax);
  const std::uint32_t green = scale(f.greenMask, f.greenShift, f.greenMax);
  const std::uint32_t blue = scale(f.blueMask, f.blueShift, f.blueMax);
  return static_cast<std::uint16_t>(((red & 31) << 10) | ((green & 31) << 5) | (blue & 31));
}

namespace {

// Appends packets for one row: a header byte of count - 1 (1 to 128 pixels), with 0x80 set for a
// run of one stored pixel, clear for a raw packet of count pixels.
class PacketWriter {
 public:
  PacketWriter(const std::uint8_t* row, unsigned pixelBytes, std::uint8_t* out)
      : row_(row), pb_(pixelBytes), start_(out), p_(out) {}
  bool Same(std::size_t a, std::size_t b) const {
    return std::memcmp(row_ + a * pb_, row_ + b * pb_, pb_) == 0;
  }
  void Run(std::size_t count, std::size_t pixel) {
    *p_++ = static_cast<std::uint8_t>(0x80 | (count - 1));
    std::memcpy(p_, row_ + pixel * pb_, pb_);
    p_ += pb_;
  }
  void Raw(std::size_t first, std::size_t count) {
    *p_++ = static_cast<std::uint8_t>(count - 1);
    std::memcpy(p_, row_ + first * pb_, count * pb_);
    p_ += count * pb_;
  }
  std::size_t Length() const { return static_cast<std::size_t>(p_ - start_); }

 private:
  const std::uint8_t* row_;
  unsigned pb_;
  std::uint8_t* start_;
  std::uint8_t* p_;
};

}  // namespace

// With one-byte pixels A A A B C D D D: a run of three A goes out, the lone B opens raw mode, and
// at the third D the raw packet keeps only B C while the D's form a run of three, seven bytes in
// all.
std::size_t TgaEncodeRow(std::uint8_t* out, const std::uint8_t* row, std::size_t n,
                         unsigned pixelBytes) {
  if (n == 0) return 0;
  PacketWriter w(row, pixelBytes, out);
  // Run mode: the run is c copies of pixel v. Raw mode: the packet holds the
  // c pixels before i.
  bool run = true;
  std::size_t v = 0, c = 1, i = 1;
  while (i < n) {
    if (run) {
      if (w.Same(i, v) && c < 128) {
        ++c;
        ++i;
      } else if (c >= 2) {
        w.Run(c, v);
        v = i;
        c = 1;
        ++i;
      } else {
        // A single pixel is not worth a run; i is not advanced, so pixel i is taken up again in
        // raw mode.
        run = false;  // the lone pixel p[i - 1] opens a raw packet
      }
    } else {
      // A full raw packet goes out and pixel i starts over in run mode.
      if (c == 128) {
        w.Raw(i - c, c);
        run = true;
        v = i;
        c = 1;
        ++i;
      } else if (c >= 3 && w.Same(i, i - 1) && w.Same(i, i - 2)) {
        w.Raw(i - c, c - 2);
        run = true;
        v = i;
        c = 3;
        ++i;
      } else {
        ++c;
        ++i;
      }
    }
  }
  if (run)
    w.Run(c, v);
  else
    w.Raw(n - c, c);
  return w.Length();
}

namespace {

constexpr char kSignature[] = "TRUEVISION-XFILE";

Result WriteTgaPixels(OutFile& out, const BitmapInfoHeader* image, bool encode, int tgaFlags) {
  const unsigned depth = image->biBitCount;
  // Indexed pixels are stored as one byte each, so 1- and 4-bit indices are widened to bytes.
  const unsigned pb = depth <= 8 ? 1 : depth / 8;
  const std::size_t width = static_cast<std::size_t>(image->biWidth);
  const std::size_t rowLength = pb * width;
  const std::uint32_t stride = DIBStride(image->biWidth, depth);
  const bool swapX = tgaFlags & kTgaSwapX;
  const bool swapY = tgaFlags & kTgaSwapY;
  const bool opaque = depth == 32 && HasNoAlpha(image);

  PixelFormat16 format{};
  bool repack = false;
  if (depth == 16) {
    DescribePixelFormat16(image, &format);
    repack = !IsFormat555(format);
  }

  // 3 * rowLength + 1 bytes is above the count * pixelBytes + (count + 127) / 128 that
  // TgaEncodeRow asks for.
  ScratchBuffer encoded(encode ? 3 * rowLength + 1 : 1);
  ScratchBuffer buffer(rowLength + 1);
  if (!encoded || !buffer) return Result::Memory;

  const std::uint8_t* bits = DIBBits(image);
  // Rows without padding, in the image's own order and needing no change, go out in one write;
  // 16-bit rows may need repacking and 1- and 4-bit rows widening, so those never take this path.
  if (!encode && !swapX && !swapY && !opaque && stride == rowLength &&
      (depth == 8 || depth == 24 || depth == 32)) {
    out.PutBytes(bits,
                 static_cast<std::size_t>(stride) * static_cast<std::size_t>(image->biHeight));
    return Result::Ok;
  }

  // Byte-aligned rows that need no mirroring, alpha fix or repacking are written straight from the
  // image.
  const bool direct = !swapX && !opaque && !repack && depth >= 8;
  for (std::int32_t k = 0; k < image->biHeight && out.ok(); ++k) {
    // Stored order is the image's own (bottom row first) unless swapped.
    const std::int32_t y = swapY ? image->biHeight - 1 - k : k;
    const std::uint8_t* src = bits + static_cast<std::size_t>(y) * stride;
    const std::uint8_t* row = src;
    if (!direct) {
      std::uint8_t* dst = buffer.get();
      for (std::size_t x = 0; x < width; ++x) {
        const std::size_t to = (swapX ? width - 1 - x : x) * pb;
        switch (depth) {
          case 1:
          case 4:
          case 8:
            dst[to] =
                static_cast<std::uint8_t>(PixelIndex(src, static_cast<std::int32_t>(x), depth));
            break;
          case 16: {
            std::uint16_t pixel = PixelWord(src, static_cast<std::int32_t>(x));
            if (repack) pixel = Pixel16To555(pixel, format);
            dst[to] = static_cast<std::uint8_t>(pixel);
            dst[to + 1] = static_cast<std::uint8_t>(pixel >> 8);
            break;
          }
          default:
            std::memcpy(dst + to, src + x * pb, pb);
            // An image whose alpha is all zero gets 255 there, so the eight alpha bits the
            // descriptor announces do not make every pixel transparent.
            if (opaque) dst[to + 3] = 255;
            break;
        }
      }
      row = dst;
    }
    if (encode)
      out.PutBytes(encoded.get(), TgaEncodeRow(encoded.get(), row, width, pb));
    else
      out.PutBytes(row, rowLength);
  }
  return Result::Ok;
}

}  // namespace

Result WriteTgaFile(OutFile& out, const BitmapInfoHeader* image, int tgaFlags) {
  const unsigned depth = image->biBitCount;
  if (!IsSupportedBitCount(depth)) return Result::Depth;
  // The header holds the extent in 16 bits.
  if (image->biWidth < 0 || image->biHeight < 0 || image->biWidth > 0xFFFF ||
      image->biHeight > 0xFFFF)
    return Result::Failed;
  const bool indexed = depth <= 8;
  const bool encode = tgaFlags & kTgaRle;

  // The low four bits count alpha bits a pixel: 1 for the 5-5-5 word's top bit, 8 for 32 bits; bit
  // 4 marks right-to-left columns, bit 5 top-to-bottom rows.
  std::uint8_t descriptor = depth == 16 ? 1 : depth == 32 ? 8 : 0;
  if (tgaFlags & kTgaSwapX) descriptor |= 0x10;
  if (tgaFlags & kTgaSwapY) descriptor |= 0x20;
  // Indexed images always carry their depth's full map: 2, 16 or 256 entries, black past the
  // image's own table.
  const std::uint32_t mapLength = indexed ? 1u << depth : 0;

  out.PutU8(0);  // no image ID
  out.PutU8(indexed ? 1 : 0);
  out.PutU8(static_cast<std::uint8_t>((indexed ? 1 : 2) + (encode ? 8 : 0)));
  out.PutU16LE(0);
  out.PutU16LE(static_cast<std::uint16_t>(mapLength));
  out.PutU8(indexed ? 24 : 0);
  out.PutU16LE(0);
  out.PutU16LE(0);
  out.PutU16LE(static_cast<std::uint16_t>(image->biWidth));
  out.PutU16LE(static_cast<std::uint16_t>(image->biHeight));
  out.PutU8(static_cast<std::uint8_t>(indexed ? 8 : depth));
  out.PutU8(descriptor);

  if (indexed) {
    for (std::uint32_t i = 0; i < mapLength; ++i) {
      const RgbQuad q = TableEntryOrBlack(image, i);
      out.PutU8(q.rgbBlue);
      out.PutU8(q.rgbGreen);
      out.PutU8(q.rgbRed);
    }
  }

  Result result = WriteTgaPixels(out, image, encode, tgaFlags);

  // The footer follows even pixels that failed: no extension area or developer directory, then the
  // signature, a '.' and a zero byte, 26 bytes in all.
  out.PutU32LE(0);  // extension area
  out.PutU32LE(0);  // developer directory
  out.PutBytes(kSignature, 16);
  out.PutU8('.');
  out.PutU8(0);

  if (result == Result::Ok && !out.ok()) result = Result::Failed;
  return result;
}

}  // namespace zel

// Portable any-maps: a bitmap (P1/P4) for 1-bit images, a greymap (P2/P5) for
// 8-bit images whose table is the identity grey ramp, a pixmap (P3/P6) for
// everything else. The file's name takes the extension of the kind written.
#include "writers/pnm_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "image/dib.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "image/pixel16.h"
#include "writers/out_file.h"
#include "writers/rows.h"
#include "writers/writers.h"

namespace zel {

bool ReplaceExtension(const char* fileName, const char* newExtension, char* out) {
  PathParts parts;
  return SplitPath(fileName, &parts) &&
         MakePath(out, kMaxPath, parts.drive, parts.dir, parts.fname, newExtension);
}

namespace {

enum class PnmKind { Bitmap, Greymap, Pixmap };

// Grey only when the image's own table has all 256 entries of the ramp.
bool IsGreyTable(const BitmapInfoHeader* image) {
  if (DIBColourCount(image) < 256) return false;
  const RgbQuad* table = DIBColourTable(image);
  for (unsigned i = 0; i < 256; ++i)
    if (table[i].rgbRed != i || table[i].rgbGreen != i || table[i].rgbBlue != i) return false;
  return true;
}

PnmKind KindOf(const BitmapInfoHeader* image) {
  if (image->biBitCount == 1) return PnmKind::Bitmap;
  if (image->biBitCount == 8 && IsGreyTable(image)) return PnmKind::Greymap;
  return PnmKind::Pixmap;
}

// "%d " of every sample value, by table.
struct DecimalTable {
  char text[256][4];
  std::uint8_t length[256];
  DecimalTable() {
    for (int v = 0; v < 256; ++v)
      length[v] = static_cast<std::uint8_t>(std::snprintf(text[v], sizeof text[v], "%d", v));
  }
};
const DecimalTable& Decimals() {
  static const DecimalTable table;
  return table;
}

inline std::uint8_t* PutSample(std::uint8_t* p, std::uint8_t v, const DecimalTable& d) {
  std::memcpy(p, d.text[v], d.length[v]);
  p += d.length[v];
  *p++ = ' ';
  return p;
}

// The red, green and blue of pixel x of a pixmap row, three bytes at rgb.
struct PixmapSource {
  const BitmapInfoHeader* image;
  Pixel16Decoder decoder;
  IndexColours colours;

  explicit PixmapSource(const BitmapInfoHeader* h) : image(h), decoder{}, colours{} {
    if (h->biBitCount == 16) InitPixel16DecoderFor(&decoder, h);
    if (h->biBitCount <= 8) MakeIndexColours(h, ByteOrder::RedFirst, &colours);
  }

  void Expand(const std::uint8_t* row, std::int32_t width, std::uint8_t* rgb) const {
    switch (image->biBitCount) {
      case 1:
      case 4:
      case 8:
        WidenIndexedRow(rgb, row, width, image->biBitCount, colours);
        break;
      case 16:
        WidenRow16(rgb, row, width, decoder, ByteOrder::RedFirst);
        break;
      case 24:
      case 32: {
        const std::size_t step = image->biBitCount / 8;
        for (std::int32_t x = 0; x < width; ++x, rgb += 3, row += step) {
          rgb[0] = row[2];
          rgb[1] = row[1];
          rgb[2] = row[0];
        }
        break;
      }
    }
  }
};

}  // namespace

bool PnmFileName(const char* fileName, const BitmapInfoHeader* image, char* out) {
  const PnmKind kind = KindOf(image);
  return ReplaceExtension(fileName,
                          kind == PnmKind::Bitmap    ? ".pbm"
                          : kind == PnmKind::Greymap ? ".pgm"
                                                     : ".ppm",
                          out);
}

Result WritePnmFile(OutFile& out, const BitmapInfoHeader* image, int binary) {
  if (!IsSupportedBitCount(image->biBitCount)) return Result::Depth;
  if (image->biWidth < 0 || image->biHeight < 0) return Result::Failed;
  const PnmKind kind = KindOf(image);
  const std::size_t width = static_cast<std::size_t>(image->biWidth);
  const std::uint32_t stride = DIBStride(image->biWidth, image->biBitCount);

  // One text or binary row, plus the pixmap's expanded samples. A text row
  // takes up to twelve bytes a pixel, more than a 32-bit size_t holds for a
  // wide image, so the sizes are worked out in 64 bits.
  const std::uint64_t pixels = width;
  std::uint64_t rowSize;
  if (binary) {
    rowSize = kind == PnmKind::Bitmap    ? (pixels + 7) / 8
              : kind == PnmKind::Greymap ? pixels
                                         : 3 * pixels;
  } else {
    rowSize = (kind == PnmKind::Bitmap ? 2 : kind == PnmKind::Greymap ? 4 : 12) * pixels + 1;
  }
  const std::uint64_t rgbSize = kind == PnmKind::Pixmap ? 3 * pixels : 0;
  if (rowSize + rgbSize + 1 > SIZE_MAX) return Result::Memory;
  const std::size_t rowBytes = static_cast<std::size_t>(rowSize);
  ScratchBuffer buffer(static_cast<std::size_t>(rowSize + rgbSize + 1));
  if (!buffer) return Result::Memory;
  std::uint8_t* line = buffer.get();
  std::uint8_t* rgb = buffer.get() + rowBytes;

  const int magic = (kind == PnmKind::Bitmap    ? 1
                     : kind == PnmKind::Greymap ? 2
                                                : 3) +
                    (binary ? 3 : 0);
  char header[64];
  int headerLength =
      std::snprintf(header, sizeof header, "P%c\n%d %d\n255\n", '0' + magic,
                    static_cast<int>(image->biWidth), static_cast<int>(image->biHeight));
  if (kind == PnmKind::Bitmap) headerLength -= 4;  // no maxval line
  out.PutBytes(header, static_cast<std::size_t>(headerLength));

  const PixmapSource pixmap(image);
  const DecimalTable& d = Decimals();
  const std::uint8_t* bottom = DIBBits(image);

  for (std::int32_t y = image->biHeight - 1; y >= 0 && out.ok(); --y) {
    const std::uint8_t* row = bottom + static_cast<std::size_t>(y) * stride;
    std::uint8_t* p = line;
    switch (kind) {
      case PnmKind::Bitmap:
        if (binary) {
          // Index bit 1 is white, which the format writes as 0.
          for (std::size_t i = 0; i < rowBytes; ++i) *p++ = static_cast<std::uint8_t>(~row[i]);
        } else {
          for (std::size_t x = 0; x < width; ++x) {
            *p++ = (row[x >> 3] >> (7 - (x & 7))) & 1 ? '0' : '1';
            *p++ = ' ';
          }
        }
        break;
      case PnmKind::Greymap:
        if (binary) {
          std::memcpy(p, row, width);
          p += width;
        } else {
          for (std::size_t x = 0; x < width; ++x) p = PutSample(p, row[x], d);
        }
        break;
      case PnmKind::Pixmap:
        if (binary) {
          pixmap.Expand(row, image->biWidth, p);
          p += 3 * width;
        } else {
          pixmap.Expand(row, image->biWidth, rgb);
          for (std::size_t i = 0; i < 3 * width; ++i) p = PutSample(p, rgb[i], d);
        }
        break;
    }
    if (!binary) *p++ = '\n';
    out.PutBytes(line, static_cast<std::size_t>(p - line));
  }
  return out.ok() ? Result::Ok : Result::Failed;
}

}  // namespace zel

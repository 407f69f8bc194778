// ZSoft PCX, version 5, run-length encoded. Indexed images keep their indices
// in one plane; 16-, 24- and 32-bit images become three 8-bit planes (red,
// green, blue). Scan lines go top row first.
#include "writers/pcx_writer.h"

#include <cstddef>
#include <cstdint>

#include "image/dib.h"
#include "platform/memory.h"
#include "platform/parallel.h"
#include "image/pixel16.h"
#include "writers/out_file.h"
#include "writers/rows.h"
#include "writers/writers.h"

namespace zel {

void PcxEncodeLine(std::uint8_t* output, std::size_t* outputLength, const std::uint8_t* bytes,
                   std::size_t count) {
  std::uint8_t* out = output + *outputLength;
  std::size_t i = 0;
  while (i < count) {
    const std::uint8_t v = bytes[i];
    std::size_t n = 1;
    while (n < 63 && i + n < count && bytes[i + n] == v) ++n;
    if (n >= 2 || v >= 0xC0) *out++ = static_cast<std::uint8_t>(0xC0 + n);
    *out++ = v;
    i += n;
  }
  *outputLength = static_cast<std::size_t>(out - output);
}

namespace {

// Rows encoded between writes: enough for every thread to have work, little
// enough that the encoded batch stays a few megabytes.
constexpr std::int32_t kPcxBatchRows = 256;

void PutHeader(OutFile& out, const BitmapInfoHeader* image, std::uint8_t bitsPerPixel,
               std::uint8_t planes, std::uint16_t bytesPerLine) {
  out.PutU8(10);  // manufacturer
  out.PutU8(5);   // version
  out.PutU8(1);   // run-length encoding
  out.PutU8(bitsPerPixel);
  out.PutU16LE(0);
  out.PutU16LE(0);
  out.PutU16LE(static_cast<std::uint16_t>(image->biWidth - 1));
  out.PutU16LE(static_cast<std::uint16_t>(image->biHeight - 1));
  out.PutU16LE(0);
  out.PutU16LE(0);
  const std::uint32_t headerEntries = image->biBitCount == 1 ? 2 : image->biBitCount == 4 ? 16 : 0;
  for (std::uint32_t i = 0; i < 16; ++i) {
    const RgbQuad q = i < headerEntries ? TableEntryOrBlack(image, i) : RgbQuad{0, 0, 0, 0};
    out.PutU8(q.rgbRed);
    out.PutU8(q.rgbGreen);
    out.PutU8(q.rgbBlue);
  }
  out.PutU8(0);  // reserved
  out.PutU8(planes);
  out.PutU16LE(bytesPerLine);
  out.PutU16LE(1);  // palette information
  out.PutU16LE(0);
  out.PutU16LE(0);
  for (int i = 0; i < 54; ++i) out.PutU8(0);
}

// Splits row into the red, green and blue planes at planes, planes + width,
// planes + 2 * width.
void SplitPlanes(const BitmapInfoHeader* image, const std::uint8_t* row,
                 const PixelFormat16& format, std::uint8_t* planes) {
  const std::int32_t width = image->biWidth;
  std::uint8_t* red = planes;
  std::uint8_t* green = planes + width;
  std::uint8_t* blue = planes + 2 * static_cast<std::size_t>(width);
  switch (image->biBitCount) {
    case 16:
      for (std::int32_t x = 0; x < width; ++x) {
        const Rgb8 c = Pixel16ToRgb(PixelWord(row, x), format);
        red[x] = c.red;
        green[x] = c.green;
        blue[x] = c.blue;
      }
      break;
    case 24:
    case 32: {
      const std::size_t step = image->biBitCount / 8;
      for (std::int32_t x = 0; x < width; ++x, row += step) {
        red[x] = row[2];
        green[x] = row[1];
        blue[x] = row[0];
      }
      break;
    }
  }
}

}  // namespace

Result WritePcxFile(OutFile& out, const BitmapInfoHeader* image, unsigned threads) {
  const unsigned bits = image->biBitCount;
  if (!IsSupportedBitCount(bits)) return Result::Depth;
  // The header holds the extent in 16 bits.
  if (image->biWidth < 1 || image->biHeight < 1 || image->biWidth > 0xFFFF ||
      image->biHeight > 0xFFFF)
    return Result::Failed;
  const std::uint32_t width = static_cast<std::uint32_t>(image->biWidth);
  const std::uint32_t stride = DIBStride(image->biWidth, bits);
  const bool trueColour = bits > 8;

  std::uint32_t bytesPerLine;
  switch (bits) {
    case 1:
      bytesPerLine = (width + 7) / 8;
      break;
    case 4:
      bytesPerLine = stride;
      break;  // the image's own rows, padding included
    default:
      bytesPerLine = width;
      break;
  }
  const std::uint32_t planeCount = trueColour ? 3 : 1;

  // Rows are encoded a batch at a time, the batch's rows in bands on several
  // threads, each into a slot of its own, then written in order.
  const std::size_t slot = 2 * static_cast<std::size_t>(bytesPerLine) * planeCount;
  const std::int32_t height = image->biHeight;
  const std::int32_t batchRows = height < kPcxBatchRows ? height : kPcxBatchRows;
  // Working memory first, so that a shortage writes nothing.
  ScratchBuffer planes(trueColour ? 3 * static_cast<std::size_t>(width) * kMaxTransformThreads : 1);
  ScratchBuffer encoded(slot * static_cast<std::size_t>(batchRows));
  ScratchBuffer lengths(sizeof(std::size_t) * static_cast<std::size_t>(batchRows));
  if (!planes || !encoded || !lengths) return Result::Memory;
  std::size_t* length = reinterpret_cast<std::size_t*>(lengths.get());

  PutHeader(out, image, static_cast<std::uint8_t>(trueColour ? 8 : bits),
            static_cast<std::uint8_t>(planeCount), static_cast<std::uint16_t>(bytesPerLine));

  PixelFormat16 format{};
  if (bits == 16) DescribePixelFormat16(image, &format);
  const std::uint8_t* bottom = DIBBits(image);
  for (std::int32_t first = 0; first < height && out.ok(); first += batchRows) {
    const std::int32_t rows = height - first < batchRows ? height - first : batchRows;
    auto encode = [&](unsigned band, std::int32_t begin, std::int32_t end) {
      std::uint8_t* split = planes.get() + 3 * static_cast<std::size_t>(width) * band;
      for (std::int32_t r = begin; r < end; ++r) {
        const std::int32_t y = height - 1 - (first + r);  // top row first
        const std::uint8_t* row = bottom + static_cast<std::size_t>(y) * stride;
        std::uint8_t* to = encoded.get() + slot * static_cast<std::size_t>(r);
        length[r] = 0;
        if (trueColour) {
          SplitPlanes(image, row, format, split);
          for (std::uint32_t p = 0; p < 3; ++p)
            PcxEncodeLine(to, &length[r], split + p * static_cast<std::size_t>(width), width);
        } else {
          PcxEncodeLine(to, &length[r], row, bytesPerLine);
        }
      }
    };
    ForEachRowBand(rows, RowBandCount(rows, static_cast<std::uint64_t>(rows) * width, threads),
                   encode);
    for (std::int32_t r = 0; r < rows; ++r)
      out.PutBytes(encoded.get() + slot * static_cast<std::size_t>(r), length[r]);
  }

  if (bits == 8) {
    out.PutU8(12);
    for (std::uint32_t i = 0; i < 256; ++i) {
      const RgbQuad q = TableEntryOrBlack(image, i);
      out.PutU8(q.rgbRed);
      out.PutU8(q.rgbGreen);
      out.PutU8(q.rgbBlue);
    }
  }
  return out.ok() ? Result::Ok : Result::Failed;
}

}  // namespace zel

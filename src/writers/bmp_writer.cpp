// Windows bitmap files: a 14-byte file header, a 40-byte info header, the
// colour table or the colour masks, then the rows bottom-up, either as they lie
// in memory or run-length encoded (RLE8, RLE4).
#include <cstddef>
#include <cstdint>
#include <limits>

#include "image/dib.h"
#include "platform/memory.h"
#include "writers/bmp_writer.h"
#include "writers/out_file.h"
#include "writers/rows.h"
#include "writers/writers.h"

namespace zel {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::int64_t kFileSizeOffset = 2;
constexpr std::int64_t kSizeImageOffset = kFileHeaderSize + 20;

// The codes of one encoding: RLE8 counts one pixel per byte and runs of at
// most 255 bytes; RLE4 two pixels per byte and at most 127 bytes.
struct RleScheme {
  std::uint32_t limit;
  std::uint32_t pixelsPerByte;
};
constexpr RleScheme kRle8{255, 1};
constexpr RleScheme kRle4{127, 2};

class RowWriter {
 public:
  RowWriter(std::uint8_t* buffer, const RleScheme& s) : p_(buffer), start_(buffer), s_(s) {}

  void Pair(std::uint32_t count, std::uint8_t value) {
    *p_++ = static_cast<std::uint8_t>(count);
    *p_++ = value;
  }
  void Run(std::uint32_t n, std::uint8_t value) { Pair(n * s_.pixelsPerByte, value); }
  void Literal(const std::uint8_t* bytes, std::uint32_t k) {
    if (k < 3) {
      for (std::uint32_t i = 0; i < k; ++i) Pair(s_.pixelsPerByte, bytes[i]);
      return;
    }
    // Absolute mode; its bytes are padded to an even count.
    Pair(0, static_cast<std::uint8_t>(k * s_.pixelsPerByte));
    for (std::uint32_t i = 0; i < k; ++i) *p_++ = bytes[i];
    if (k & 1) *p_++ = 0;
  }
  std::size_t Length() const { return static_cast<std::size_t>(p_ - start_); }

 private:
  std::uint8_t* p_;
  std::uint8_t* start_;
  const RleScheme& s_;
};

// The last code of a row, not yet written: a run of n bytes v, or a literal
// of n bytes from litStart. RLE4 may still fold an odd last pixel into a run.
struct PendingCode {
  bool run;
  std::uint32_t n;
  std::uint8_t v;
  std::uint32_t litStart;
};

// The run/literal machine over `count` whole bytes (at least one) of a row.
PendingCode EncodeBytes(const std::uint8_t* row, std::uint32_t count, const RleScheme& s,
                        RowWriter& w) {
  PendingCode c{true, 1, row[0], 0};
  std::uint32_t i = 1;
  while (i < count) {
    const std::uint8_t b = row[i];
    if (c.run) {
      if (b == c.v && c.n != s.limit) {
        ++c.n;
        ++i;
      } else if (c.n > 1) {
        w.Run(c.n, c.v);
        c.v = b;
        c.n = 1;
        ++i;
      } else {
        // A lone byte followed by a different one opens a literal; b is looked at again.
        c.run = false;
        c.litStart = i - 1;
      }
    } else {
      if (c.n == s.limit) {
        w.Literal(row + c.litStart, c.n);
        c = PendingCode{true, 1, b, 0};
        ++i;
      } else if (c.n > 2 && b == row[i - 1] && b == row[i - 2]) {
        w.Literal(row + c.litStart, c.n - 2);
        c = PendingCode{true, 3, b, 0};
        ++i;
      } else {
        ++c.n;
        ++i;
      }
    }
  }
  return c;
}

void FlushPending(const std::uint8_t* row, const PendingCode& c, RowWriter& w) {
  if (c.run)
    w.Run(c.n, c.v);
  else
    w.Literal(row + c.litStart, c.n);
}

std::int64_t EncodeRows(const std::uint8_t* rows, std::int32_t width, std::int32_t height,
                        std::uint32_t stride, OutFile& out, const RleScheme& s) {
  if (width < 0 || height < 0) return static_cast<std::int64_t>(Result::Failed);
  if (height == 0) {
    // No rows: only the end of the bitmap.
    out.PutU8(0);
    out.PutU8(1);
    return 2;
  }
  const std::uint32_t pixels = static_cast<std::uint32_t>(width);
  const std::uint32_t wholeBytes = pixels / s.pixelsPerByte;
  const bool oddPixel = s.pixelsPerByte == 2 && (pixels & 1);
  // Every byte costs at most two code bytes; the odd pixel and the row end two each.
  ScratchBuffer line(2 * static_cast<std::size_t>(wholeBytes) + 8);
  if (!line) return static_cast<std::int64_t>(Result::Memory);

  std::int64_t total = 0;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rows + static_cast<std::size_t>(y) * stride;
    RowWriter w(line.get(), s);
    bool pixelDone = !oddPixel;
    const std::uint8_t last = oddPixel ? static_cast<std::uint8_t>(row[wholeBytes] & 0xF0) : 0;
    if (wholeBytes > 0) {
      PendingCode c = EncodeBytes(row, wholeBytes, s, w);
      if (!pixelDone && c.run && (c.v & 0xF0) == last) {
        // The odd pixel continues the run's alternation: n pairs and one more
        // (at most 2 x 127 + 1 = 255 pixels).
        w.Pair(2 * c.n + 1, c.v);
        pixelDone = true;
      } else {
        FlushPending(row, c, w);
      }
    }
    // The last byte holds one pixel and a padding nibble: a one-pixel code.
    if (!pixelDone) w.Pair(1, last);
    w.Pair(0, y + 1 == height ? 1 : 0);
    out.PutBytes(line.get(), w.Length());
    total += static_cast<std::int64_t>(w.Length());
  }
  return total;
}

}  // namespace

std::int64_t BmpEncodeRle8(OutFile& out, const std::uint8_t* rows, std::int32_t width,
                           std::int32_t height, std::uint32_t stride) {
  return EncodeRows(rows, width, height, stride, out, kRle8);
}

std::int64_t BmpEncodeRle4(OutFile& out, const std::uint8_t* rows, std::int32_t width,
                           std::int32_t height, std::uint32_t stride) {
  return EncodeRows(rows, width, height, stride, out, kRle4);
}

Result WriteBmpFile(OutFile& out, const BitmapInfoHeader* image, int runLength) {
  if (!image) return Result::Failed;
  if (image->biSize < kInfoHeaderSize || image->biWidth < 0 || image->biHeight < 0)
    return Result::Failed;

  const unsigned bits = image->biBitCount;
  const bool indexed = bits == 1 || bits == 4 || bits == 8;
  const std::uint32_t tableEntries = indexed ? 1u << bits : 0;
  const std::uint32_t* masks = nullptr;
  if ((bits == 16 || bits == 32) && image->biCompression == kBiBitfields) {
    masks = DIBMaskWords(image);
    // A BI_BITFIELDS header too short to hold its masks is not an image we can describe.
    if (!masks) return Result::Failed;
  }
  const std::uint32_t maskBytes = masks ? 12 : 0;
  const std::uint32_t dataOffset = kFileHeaderSize + kInfoHeaderSize + 4 * tableEntries + maskBytes;
  const std::uint64_t stride = IsSupportedBitCount(bits) ? DIBStride(image->biWidth, bits) : 0;
  const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(image->biHeight);
  if (IsSupportedBitCount(bits) && image->biWidth > 0 && stride == 0) return Result::Failed;
  if (dataOffset + pixelBytes > std::numeric_limits<std::uint32_t>::max()) return Result::Failed;

  const bool rle = runLength != 0 && (bits == 4 || bits == 8);
  std::uint32_t compression = masks ? kBiBitfields : kBiRgb;
  if (rle) compression = bits == 8 ? kBiRle8 : kBiRle4;
  // Deep images get no colour table in the file, so they claim none.
  const std::uint32_t clrUsed = indexed ? tableEntries : 0;

  out.PutU8('B');
  out.PutU8('M');
  out.PutU32LE(static_cast<std::uint32_t>(dataOffset + pixelBytes));  // patched after RLE
  out.PutU16LE(0);
  out.PutU16LE(0);
  out.PutU32LE(dataOffset);

  out.PutU32LE(kInfoHeaderSize);
  out.PutU32LE(static_cast<std::uint32_t>(image->biWidth));
  out.PutU32LE(static_cast<std::uint32_t>(image->biHeight));
  out.PutU16LE(image->biPlanes);
  out.PutU16LE(image->biBitCount);
  out.PutU32LE(compression);
  out.PutU32LE(image->biSizeImage);  // patched after RLE
  out.PutU32LE(static_cast<std::uint32_t>(image->biXPelsPerMeter));
  out.PutU32LE(static_cast<std::uint32_t>(image->biYPelsPerMeter));
  out.PutU32LE(clrUsed);
  out.PutU32LE(clrUsed);

  if (indexed) {
    for (std::uint32_t i = 0; i < tableEntries; ++i) {
      const RgbQuad q = TableEntryOrBlack(image, i);
      out.PutU8(q.rgbBlue);
      out.PutU8(q.rgbGreen);
      out.PutU8(q.rgbRed);
      out.PutU8(q.rgbReserved);
    }
  }
  if (masks) {
    out.PutU32LE(masks[0]);
    out.PutU32LE(masks[1]);
    out.PutU32LE(masks[2]);
  }

  if (!IsSupportedBitCount(bits)) return Result::Depth;

  const std::uint8_t* rows = DIBBits(image);
  if (rle) {
    const std::int64_t encoded = bits == 8
                                     ? BmpEncodeRle8(out, rows, image->biWidth, image->biHeight,
                                                     static_cast<std::uint32_t>(stride))
                                     : BmpEncodeRle4(out, rows, image->biWidth, image->biHeight,
                                                     static_cast<std::uint32_t>(stride));
    if (encoded < 0) return static_cast<Result>(encoded);
    if (dataOffset + static_cast<std::uint64_t>(encoded) >
        std::numeric_limits<std::uint32_t>::max())
      return Result::Failed;
    out.SeekTo(kFileSizeOffset);
    out.PutU32LE(static_cast<std::uint32_t>(dataOffset + encoded));
    out.SeekTo(kSizeImageOffset);
    out.PutU32LE(static_cast<std::uint32_t>(encoded));
  } else {
    out.PutBytes(rows, static_cast<std::size_t>(pixelBytes));
  }

  return out.ok() ? Result::Ok : Result::Failed;
}

}  // namespace zel

// BMP in every variant people have: Windows headers of 40 to 124 bytes, the
// OS/2 1.x core header (12 bytes, 3-byte colour entries) and OS/2 2.x headers,
// top-down rows, RLE4 and RLE8, any valid BI_BITFIELDS layout, rows after a
// gap, and a JPEG or PNG inside. A file the model holds as it is goes to the
// block byte for byte; everything else becomes a plain BI_RGB image.
#include <bit>
#include <memory>
#include <new>

#include "readers/dib_out.h"
#include "readers/reader.h"

namespace zel::readers {
namespace {

// Values of the header's compression field. An OS/2 2.x header gives 3 and 4 other meanings, which
// ParseHeader rejects.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kJpeg = 4, kPng = 5,
                        kAlphaBitfields = 6;

struct BmpHeader {
  std::uint64_t fileSize = 0;
  std::uint32_t bitsOffset = 0;  // bfOffBits
  std::uint32_t headerSize = 0;
  bool core = false;  // OS/2 1.x: 3-byte colour entries
  bool os2 = false;   // OS/2 2.x: compressions 3 and 4 mean other things
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: top-down
  std::uint32_t planes = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  std::uint32_t masks[4] = {};  // red, green, blue, alpha
  bool hasMasks = false;
  // 12 or 16 bytes when the masks follow a 40-byte header, which moves the colour table back by
  // that much.
  std::uint64_t maskBytesAfterHeader = 0;
  std::uint64_t tableOffset = 0;  // from the start of the file
  std::uint32_t tableEntries = 0;
  std::uint64_t rowsOffset = 0;
};

bool IsWindowsHeaderSize(std::uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

bool ParseHeader(const Input& in, BmpHeader* h, std::string* error) {
  h->fileSize = in.size();
  unsigned char b[14 + 124] = {};
  // The 14-byte file header plus the 4-byte size of the info header, enough to learn how much more
  // to read.
  if (!in.ReadAt(0, b, 14 + 4)) return Fail(error, "the file is too short for a header");
  h->bitsOffset = U32(b + 10);
  h->headerSize = U32(b + 14);
  const std::uint32_t hs = h->headerSize;
  // The buffer holds the largest accepted header, 124 bytes. Sizes from 16 to 64 other than 40, 52
  // and 56 are taken as OS/2 2.x.
  if (hs != 12 && !(hs >= 16 && hs <= 64) && hs != 108 && hs != 124)
    return Fail(error, "unknown header size " + std::to_string(hs));
  if (!in.ReadAt(0, b, 14 + hs)) return Fail(error, "the file is too short for its header");
  const unsigned char* p = b + 14;
  if (hs == 12) {
    h->core = true;
    h->width = U16(p + 4);
    // The core header's height is a signed 16-bit field.
    h->height = static_cast<std::int16_t>(U16(p + 6));
    h->planes = U16(p + 8);
    h->bits = U16(p + 10);
  } else {
    // Fields past a short OS/2 2.x header count as zero.
    h->os2 = !IsWindowsHeaderSize(hs);
    // Signed 32-bit reads make a width of 2^31 or more negative, so the check below rejects it.
    h->width = static_cast<std::int32_t>(U32(p + 4));
    h->height = static_cast<std::int32_t>(U32(p + 8));
    h->planes = U16(p + 12);
    h->bits = U16(p + 14);
    h->compression = hs >= 20 ? U32(p + 16) : 0;
    h->coloursUsed = hs >= 36 ? U32(p + 32) : 0;
  }
  if (h->os2 && (h->compression == 3 || h->compression == 4))
    return Fail(error, "OS/2 Huffman and RLE24 compression are not supported");
  std::uint64_t front = 14 + std::uint64_t{hs};
  if (h->compression == kBitfields || h->compression == kAlphaBitfields) {
    h->hasMasks = true;
    // After a 40-byte header the masks take 12 bytes, or 16 with alpha. For example, with
    // BI_BITFIELDS the table then starts at 14 + 40 + 12 = 66.
    const unsigned count = h->compression == kAlphaBitfields ? 4 : 3;
    if (hs >= 52) {
      for (unsigned i = 0; i < 3; ++i) h->masks[i] = U32(p + 40 + 4 * i);
      if (hs >= 56) h->masks[3] = U32(p + 52);
    } else if (hs == 40) {
      unsigned char m[16];
      if (!in.ReadAt(front, m, 4 * count))
        return Fail(error, "the file is too short for its colour masks");
      for (unsigned i = 0; i < count; ++i) h->masks[i] = U32(m + 4 * i);
      h->maskBytesAfterHeader = 4 * count;
    } else {
      return Fail(error, "colour masks without room for them in the header");
    }
  }
  h->tableOffset = front + h->maskBytesAfterHeader;
  const std::uint32_t entrySize = h->core ? 3 : 4;
  std::uint64_t entries = h->coloursUsed;
  if (h->bits <= 8) {
    // A core header always carries the full table. Otherwise coloursUsed 0 means the full table,
    // for example 256 entries at 8 bits.
    const std::uint32_t most = 1u << h->bits;
    if (entries == 0 || h->core) entries = most;
    if (entries > most) return Fail(error, "more colours than the depth allows");
  }
  // Rows where bfOffBits says; a bfOffBits inside the table cuts the table
  // short, one inside the header is ignored.
  std::uint64_t tableEnd = h->tableOffset + entries * entrySize;
  // For example, an 8-bit table at 54 would end at 1078. A bfOffBits of 566 keeps (566 - 54) / 4 =
  // 128 entries and ends the table at 566.
  if (h->bitsOffset >= h->tableOffset && h->bitsOffset < tableEnd) {
    entries = (h->bitsOffset - h->tableOffset) / entrySize;
    tableEnd = h->bitsOffset;
  }
  // Above 8 bits any coloursUsed entries are skipped, not read, though tableEnd still places the
  // rows behind them.
  h->tableEntries = static_cast<std::uint32_t>(h->bits <= 8 ? entries : 0);
  h->rowsOffset = h->bitsOffset >= tableEnd ? h->bitsOffset : tableEnd;
  if (h->width < 1) return Fail(error, "the width is not positive");
  if (h->height == 0) return Fail(error, "the height is 0");
  if (h->planes != 1) return Fail(error, "planes must be 1, not " + std::to_string(h->planes));
  if (entries * entrySize > h->fileSize)
    return Fail(error, "the file is too short for its colour table");
  return true;
}

// The model holds this file as it is: a Windows header, bottom-up, a depth
// and compression it decodes, rows right behind the table, all there.
bool ModelHoldsAsIs(const BmpHeader& h) {
  if (!IsWindowsHeaderSize(h.headerSize) || h.height < 1) return false;
  // The block holds the file without its 14-byte file header, and its size must fit 32 bits.
  if (h.fileSize - 14 > 0xFFFFFFFFu) return false;  // the block's size is 32 bits
  const std::uint32_t b = h.bits;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return false;
  if (h.compression == kBitfields) {
    const std::uint32_t* m = h.masks;
    // Held as is: 16-bit 5-5-5 or 5-6-5 and 32-bit 8-8-8. The alpha mask is not consulted here.
    const bool held =
        (b == 16 && m[2] == 0x001F &&
         ((m[0] == 0x7C00 && m[1] == 0x03E0) || (m[0] == 0xF800 && m[1] == 0x07E0))) ||
        (b == 32 && m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF);
    if (!held) return false;
  } else if (h.compression != kRgb) {
    return false;
  }
  // The rows must start right behind a 4-byte-entry table. For example, 8 bits with coloursUsed 0
  // gives 54 + 1024 = 1078, and 24 bits gives 54.
  const std::uint64_t front =
      h.tableOffset + 4ull * (b <= 8 ? (h.coloursUsed ? h.coloursUsed : 1u << b) : h.coloursUsed);
  if (h.rowsOffset != front || h.bitsOffset != front) return false;
  // Rows are padded to 32-bit words: 3 pixels of 24 bits make 72 bits, so (72 + 31) / 32 * 4 = 12
  // bytes.
  const std::uint64_t stride = (std::uint64_t(h.width) * b + 31) / 32 * 4;
  return front + stride * std::uint64_t(h.height) <= h.fileSize;
}

bool ValidMask(std::uint32_t m) {
  if (m == 0) return true;
  // With trailing zeros shifted out, one run of ones plus one is a power of two. For example,
  // 0x03E0 becomes 0x1F, and 0x1F & 0x20 = 0. 0x0500 becomes 5, and 5 & 6 = 4, so it fails.
  const std::uint32_t shifted = m >> std::countr_zero(m);
  return (shifted & (shifted + 1)) == 0;
}

// One channel of a BI_BITFIELDS pixel, scaled to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  unsigned shift = 0;
  unsigned width = 0;
  std::uint32_t max = 0;
  // Channels of 8 bits or more keep their top 8 bits. Narrower ones scale with rounding: 5-bit 16
  // gives (4080 + 15) / 31 = 132, and 31 gives 255.
  unsigned char Get(std::uint32_t pixel) const {
    if (width == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    if (width >= 8) return static_cast<unsigned char>(v >> (width - 8));
    return static_cast<unsigned char>((v * 255 + max / 2) / max);
  }
};

Channel MakeChannel(std::uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask) {
    c.shift = static_cast<unsigned>(std::countr_zero(mask));
    c.width = static_cast<unsigned>(std::popcount(mask));
    c.max = mask >> c.shift;
  }
  return c;
}

// All four masks must be single runs, disjoint and within 16 bits for 16-bit pixels. The alpha
// mask may be zero, but not all three colour masks.
bool CheckMasks(const BmpHeader& h, std::string* error) {
  if (h.bits != 16 && h.bits != 32) return Fail(error, "colour masks need 16 or 32 bits a pixel");
  const std::uint32_t* m = h.masks;
  if ((m[0] | m[1] | m[2]) == 0) return Fail(error, "the colour masks are all zero");
  for (int i = 0; i < 4; ++i) {
    if (!ValidMask(m[i])) return Fail(error, "a colour mask is not one run of bits");
    if (h.bits == 16 && m[i] > 0xFFFF) return Fail(error, "a colour mask lies outside 16 bits");
    for (int j = i + 1; j < 4; ++j)
      if (m[i] & m[j]) return Fail(error, "the colour masks overlap");
  }
  return true;
}

// Copies no more entries than the block's table holds. OS/2 core 3-byte entries are widened to 4
// bytes, with every fourth byte set to zero.
void CopyTable(const DibBlock& out, const unsigned char* src, std::uint32_t entries, bool core) {
  const std::uint32_t n = entries < out.tableEntries ? entries : out.tableEntries;
  for (std::uint32_t i = 0; i < n; ++i) {
    const unsigned char* e = src + i * (core ? 3 : 4);
    out.table[4 * i] = e[0];
    out.table[4 * i + 1] = e[1];
    out.table[4 * i + 2] = e[2];
    out.table[4 * i + 3] = 0;
  }
}

// Zeroes the bits past the last pixel of a row copied from a file.
void ClearRowTail(const DibBlock& out, unsigned char* row) {
  // For example, 3 pixels of 4 bits use 12 bits. The mask 0xFF00 >> 4 keeps the high nibble of
  // byte 1, and bytes 2 onward become zero.
  const std::uint64_t used = std::uint64_t{out.width} * out.bits;
  const std::uint32_t full = static_cast<std::uint32_t>(used / 8);
  if (used % 8) {
    row[full] &= static_cast<unsigned char>(0xFF00 >> (used % 8));
    std::memset(row + full + 1, 0, out.stride - full - 1);
  } else {
    std::memset(row + full, 0, out.stride - full);
  }
}

bool DecodeRle(const Input& in, const BmpHeader& h, const DibBlock& out, std::string* error) {
  // Zeroed first, so pixels that delta codes and end-of-line codes skip get index 0.
  std::memset(out.rows, 0, std::size_t{out.stride} * out.height);
  const bool four = h.compression == kRle4;
  ByteCursor cursor(in, h.rowsOffset);
  auto next = [&](unsigned* v) { return cursor.Next(v); };
  // In RLE4 an even x takes the high nibble of its byte and an odd x the low one.
  auto put = [&](std::uint32_t x, std::uint32_t y, unsigned index) {
    unsigned char* row = out.rows + std::size_t{out.stride} * y;  // y counts from the bottom
    if (!four)
      row[x] = static_cast<unsigned char>(index);
    else
      row[x / 2] |= static_cast<unsigned char>((x % 2) ? index & 15 : (index & 15) << 4);
  };
  std::uint32_t x = 0, y = 0;
  for (;;) {
    unsigned count, value;
    if (!next(&count) || !next(&value))
      return Fail(error, "the RLE data ends before its end marker");
    if (count > 0) {
      if (y >= out.height) return Fail(error, "the RLE data runs past the last row");
      // An encoded run alternates the two nibbles of value in RLE4. Pixels past the width are
      // dropped, but y is checked first.
      for (unsigned i = 0; i < count && x < out.width; ++i, ++x)
        put(x, y, four ? ((i % 2) ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      unsigned dx, dy;
      if (!next(&dx) || !next(&dy)) return Fail(error, "the RLE data ends inside a delta");
      x += dx;
      y += dy;
    } else {  // a literal run of `value` pixels, padded to a word
      // Literal runs are padded to an even byte count. For example, RLE4 with value 5 takes 3
      // bytes, plus one pad byte read here.
      const unsigned bytes = four ? (value + 1) / 2 : value;
      unsigned byte = 0;
      for (unsigned i = 0; i < value; ++i) {
        if (!four || i % 2 == 0) {
          if (!next(&byte)) return Fail(error, "the RLE data ends inside a run");
        }
        if (x < out.width && y < out.height)
          put(x, y, four ? ((i % 2) ? byte & 15 : byte >> 4) : byte);
        ++x;
      }
      if (bytes % 2 && !next(&byte)) return Fail(error, "the RLE data ends inside a run");
    }
    // A delta or end-of-line may reach the last row. Reaching it at x 0 ends decoding without an
    // end marker, and going beyond it fails.
    if (y > out.height || (y == out.height && x > 0))
      return Fail(error, "the RLE data runs past the last row");
    if (y == out.height) return true;
  }
}

// Rows of 2 bits a pixel become 4; bitfield rows become 24 or 32 bits.
bool ConvertRows(const Input& in, const BmpHeader& h, const DibBlock& out, std::uint64_t srcStride,
                 std::string* error) {
  // One whole file row is read at a time. srcStride includes the row padding.
  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[srcStride]);
  if (!row) return Fail(error, "not enough memory for a row");
  Channel c[4];
  for (int i = 0; i < 4; ++i) c[i] = MakeChannel(h.masks[i]);
  const bool topDown = h.height < 0;
  for (std::uint32_t r = 0; r < out.height; ++r) {
    if (!in.ReadAt(h.rowsOffset + srcStride * r, row.get(), srcStride))
      return Fail(error, "cannot read the rows");
    // File row r is picture row r from the top when top-down.
    unsigned char* dst = out.Row(topDown ? r : out.height - 1 - r);
    const unsigned char* s = row.get();
    if (h.bits == 2) {
      std::memset(dst, 0, out.stride);
      for (std::uint32_t x = 0; x < out.width; ++x) {
        // The 2-bit pixel x sits at bits 6 - 2 * (x % 4) of byte x / 4, and it is written as a
        // 4-bit index.
        const unsigned v = (s[x / 4] >> (6 - 2 * (x % 4))) & 3;
        dst[x / 2] |= static_cast<unsigned char>((x % 2) ? v : v << 4);
      }
      continue;
    }
    const unsigned step = out.bits / 8;
    for (std::uint32_t x = 0; x < out.width; ++x) {
      // The output is blue, green, red from masks 2, 1 and 0. Alpha is written only when the
      // output has 32 bits.
      const std::uint32_t px = h.bits == 16 ? U16(s + 2 * x) : U32(s + 4 * x);
      unsigned char* d = dst + std::size_t{x} * step;
      d[0] = c[2].Get(px);
      d[1] = c[1].Get(px);
      d[2] = c[0].Get(px);
      if (step == 4) d[3] = c[3].Get(px);
    }
    ClearRowTail(out, dst);
  }
  return true;
}

}  // namespace

bool ReadBmp(const Input& in, const Options& options, const DibSink& sink, std::string* error) {
  if (in.size() < 14 + 4) return Fail(error, "the file is too short for a header");
  // bmpAsIs hands the file over without parsing, minus its 14-byte file header.
  if (options.bmpAsIs) {
    if (in.size() - 14 > 0xFFFFFFFFu) return Fail(error, "the file is too large");
    const auto size = static_cast<std::uint32_t>(in.size() - 14);
    void* block = sink.allocate(sink.context, size);
    if (!block) return Fail(error, "not enough memory");
    if (!in.ReadAt(14, block, size)) return Fail(error, "cannot read the file");
    return true;
  }
  BmpHeader h;
  if (!ParseHeader(in, &h, error)) return false;
  const std::uint64_t height = h.height < 0 ? std::uint64_t(-h.height) : std::uint64_t(h.height);
  // The rest of the file from rowsOffset is decoded by the JPEG or PNG reader, and its error is
  // prefixed.
  if (h.compression == kJpeg || h.compression == kPng) {
    if (h.height < 0) return Fail(error, "an embedded image cannot be top-down");
    const Input inner =
        in.Slice(h.rowsOffset, in.size() - std::min<std::uint64_t>(h.rowsOffset, in.size()));
    std::string why;
    const bool ok = h.compression == kJpeg ? ReadJpeg(inner, options, sink, &why)
                                           : ReadPng(inner, options, sink, &why);
    if (!ok)
      *error = std::string("embedded ") + (h.compression == kJpeg ? "JPEG: " : "PNG: ") + why;
    return ok;
  }
  // The pixel limit is checked before any allocation, the as-is path included.
  if (std::uint64_t(h.width) * height > options.maxPixels)
    return Fail(error, TooManyPixels(std::uint64_t(h.width), height, options));

  if (ModelHoldsAsIs(h)) {
    const auto size = static_cast<std::uint32_t>(in.size() - 14);
    if (size > options.maxMemory)
      return Fail(error, TooMuchMemory(size,
                                       "its " + std::to_string(h.width) + " x " +
                                           std::to_string(height) + " pixels",
                                       options));
    void* block = sink.allocate(sink.context, size);
    if (!block) return Fail(error, "not enough memory");
    if (!in.ReadAt(14, block, size)) return Fail(error, "cannot read the file");
    return true;
  }

  const std::uint32_t b = h.bits;
  DibShape shape;
  shape.width = static_cast<std::uint32_t>(h.width);
  shape.height = static_cast<std::uint32_t>(height);
  bool copyRows = false;
  switch (h.compression) {
    case kRgb:
      if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
        return Fail(error, "unsupported depth of " + std::to_string(b) + " bits");
      // The block has no 2-bit depth, so 2-bit indices are widened to 4 bits by ConvertRows.
      shape.bits = b == 2 ? 4 : b;
      copyRows = b != 2;
      break;
    case kRle8:
    case kRle4:
      if (b != (h.compression == kRle8 ? 8u : 4u))
        return Fail(error, "RLE compression with " + std::to_string(b) + " bits a pixel");
      if (h.height < 0) return Fail(error, "RLE rows cannot be top-down");
      shape.bits = b;
      break;
    case kBitfields:
    case kAlphaBitfields:
      if (!CheckMasks(h, error)) return false;
      // A 5-5-5 layout without alpha is copied. Other 16-bit layouts, 5-6-5 among them, are
      // converted to 24 bits.
      if (b == 16 && h.masks[0] == 0x7C00 && h.masks[1] == 0x03E0 && h.masks[2] == 0x1F &&
          !h.masks[3]) {
        shape.bits = 16;
        copyRows = true;
      } else if (b == 32 && h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF &&
                 (h.masks[3] == 0 || h.masks[3] == 0xFF000000u)) {
        shape.bits = 32;
        copyRows = true;
      } else {
        // Any other layout is converted, keeping alpha in 32 bits when there is an alpha mask.
        shape.bits = h.masks[3] ? 32 : 24;
      }
      break;
    default:
      return Fail(error, "unknown compression " + std::to_string(h.compression));
  }
  if (!CheckShape(shape, options, error)) return false;
  const std::uint64_t srcStride = (std::uint64_t(h.width) * b + 31) / 32 * 4;
  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  const std::uint64_t available = in.size() > h.rowsOffset ? in.size() - h.rowsOffset : 0;
  // The file must hold every row in full, padding included.
  if (!rle && !DataCanFill(srcStride * height, available, 1, error)) return false;
  // RLE can skip any number of pixels with one code: only the limit bounds it.

  unsigned char table[256 * 4] = {};
  if (h.tableEntries &&
      !in.ReadAt(h.tableOffset, table, std::size_t{h.tableEntries} * (h.core ? 3 : 4)))
    return Fail(error, "cannot read the colour table");
  DibBlock out;
  if (!BeginDib(shape, options, sink, &out, error)) return false;
  CopyTable(out, table, h.tableEntries, h.core);
  if (rle) return DecodeRle(in, h, out, error);
  if (!copyRows) return ConvertRows(in, h, out, srcStride, error);
  // Bottom-up file rows are already in block order, so one read fills the block. Top-down rows go
  // one at a time through Row, which counts picture rows from the top as in ConvertRows.
  if (h.height > 0) {
    if (!in.ReadAt(h.rowsOffset, out.rows, std::size_t{out.stride} * out.height))
      return Fail(error, "cannot read the rows");
  } else {
    for (std::uint32_t r = 0; r < out.height; ++r)
      if (!in.ReadAt(h.rowsOffset + srcStride * r, out.Row(r), out.stride))
        return Fail(error, "cannot read the rows");
  }
  // Clears the bits past the last pixel that the file's rows brought along.
  for (std::uint32_t y = 0; y < out.height; ++y)
    ClearRowTail(out, out.rows + std::size_t{out.stride} * y);
  return true;
}

}  // namespace zel::readers

// PCX: 1, 2, 4 and 8 bits in one plane, 1 bit in up to 4 planes (EGA), and
// 8 bits in 3 or 4 planes (24-bit colour, or 32 with alpha). The 16-entry
// header palette serves up to 4 bits, the 256-entry one at the end 8 bits.
#include <memory>
#include <new>

#include "readers/dib_out.h"
#include "readers/reader.h"

namespace zel::readers {
namespace {

// The header has a fixed size, and the image data starts right after it.
constexpr std::uint32_t kHeaderSize = 128;
// One two-byte packet gives at most 63 bytes.
constexpr std::uint64_t kRleRatio = 32;

}  // namespace

// Checks the header, sizes the picture, and fills its colour table. It then decodes each scan
// line, with all its planes, into one buffer and converts that buffer into a picture row.
bool ReadPcx(const Input& in, const Options& options, const DibSink& sink, std::string* error) {
  unsigned char h[kHeaderSize];
  if (!in.ReadAt(0, h, sizeof h)) return Fail(error, "the file is too short for a header");
  // h[3] is bits per pixel in one plane, h[65] the plane count, and h[2] equal to 1 marks RLE
  // encoding.
  const unsigned bpp = h[3], planes = h[65];
  const bool rle = h[2] == 1;
  const std::uint32_t xmin = U16(h + 4), ymin = U16(h + 6), xmax = U16(h + 8), ymax = U16(h + 10);
  const std::uint32_t bytesPerLine = U16(h + 66);
  if (xmax < xmin || ymax < ymin) return Fail(error, "the image window is reversed");
  // The window is inclusive: xmin 0 and xmax 639 give a width of 640.
  const std::uint32_t width = xmax - xmin + 1, height = ymax - ymin + 1;
  const unsigned indexBits = bpp * planes;
  const bool trueColour = bpp == 8 && (planes == 3 || planes == 4);
  if (!trueColour && !(planes == 1 && (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8)) &&
      !(bpp == 1 && (planes == 2 || planes == 3 || planes == 4)))
    return Fail(error, std::to_string(planes) + " planes of " + std::to_string(bpp) +
                           " bits are not supported");
  // Each plane's line must hold width*bpp bits; a width of 641 at 1 bit needs 81 bytes.
  if (std::uint64_t{bytesPerLine} * 8 < std::uint64_t{width} * bpp)
    return Fail(error, "the line length is too short for the width");
  DibShape shape;
  shape.width = width;
  shape.height = height;
  // There is no 2-bit depth, so indices of 2 to 4 bits (such as EGA's 4 planes of 1 bit) become 4
  // bits, 1 bit stays 1, and true colour becomes 24 or 32.
  shape.bits = trueColour ? 8 * planes : indexBits == 1 ? 1 : indexBits <= 4 ? 4 : 8;
  if (!CheckShape(shape, options, error)) return false;
  const std::uint64_t lineBytes = std::uint64_t{bytesPerLine} * planes;
  // in.size() is at least kHeaderSize here, because the header read succeeded.
  const std::uint64_t available = in.size() - kHeaderSize;
  if (!DataCanFill(lineBytes * height, available, rle ? kRleRatio : 1, error)) return false;
  unsigned char palette[769] = {};
  bool endPalette = false;
  // The 256-colour palette is the last 769 bytes: a marker byte of 12, then 768 RGB bytes. Without
  // the marker, 8-bit images get a grey table.
  if (indexBits == 8 && in.size() >= kHeaderSize + 769 && in.ReadAt(in.size() - 769, palette, 769))
    endPalette = palette[0] == 12;
  std::unique_ptr<unsigned char[]> line(new (std::nothrow) unsigned char[lineBytes]);
  if (!line) return Fail(error, "not enough memory for a row");

  DibBlock out;
  if (!BeginDib(shape, options, sink, &out, error)) return false;
  if (indexBits == 8) {
    if (!endPalette) {
      WriteGreyTable(out);
    } else {
      for (unsigned i = 0; i < 256; ++i) {
        // The file stores red, green, blue, while the table takes blue, green, red.
        out.table[4 * i] = palette[1 + 3 * i + 2];
        out.table[4 * i + 1] = palette[1 + 3 * i + 1];
        out.table[4 * i + 2] = palette[1 + 3 * i];
      }
    }
  } else if (!trueColour) {
    // The header palette at offset 16 holds 16 RGB triples; only the first 2, 4, 8 or 16 are used.
    const unsigned entries = 1u << indexBits;
    const unsigned char* p = h + 16;
    bool blank = true;
    for (unsigned i = 0; i < 3 * entries; ++i) blank = blank && p[i] == 0;
    if (blank && indexBits == 1) {
      // An empty two-colour palette is black and white.
      out.table[4] = out.table[5] = out.table[6] = 0xFF;
    } else {
      for (unsigned i = 0; i < entries; ++i) {
        out.table[4 * i] = p[3 * i + 2];
        out.table[4 * i + 1] = p[3 * i + 1];
        out.table[4 * i + 2] = p[3 * i];
      }
    }
  }

  ByteCursor cursor(in, kHeaderSize);
  auto next = [&](unsigned* v) { return cursor.Next(v); };
  // A run may carry on into the next line.
  unsigned runValue = 0, runLeft = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint64_t i = 0; i < lineBytes;) {
      if (runLeft) {
        // With runLeft 10 and 4 bytes left in the line, 4 are written now and 6 carry over.
        const std::uint64_t n = std::min<std::uint64_t>(runLeft, lineBytes - i);
        std::memset(line.get() + i, static_cast<int>(runValue), n);
        i += n;
        runLeft -= static_cast<unsigned>(n);
        continue;
      }
      unsigned b;
      if (!next(&b)) return Fail(error, "the image data ends early");
      // A byte with its top two bits set starts a run, with the count in its low 6 bits. A count
      // of 0 writes nothing. Without RLE, every byte is literal.
      if (rle && (b & 0xC0) == 0xC0) {
        runLeft = b & 0x3F;
        if (!next(&runValue)) return Fail(error, "the image data ends early");
      } else {
        line[i++] = static_cast<unsigned char>(b);
      }
    }
    unsigned char* row = out.Row(y);
    const unsigned char* s = line.get();
    if (trueColour) {
      for (std::uint32_t x = 0; x < width; ++x)
        for (unsigned c = 0; c < planes; ++c)
          row[std::size_t{x} * planes + (c < 3 ? 2 - c : 3)] = s[std::size_t{c} * bytesPerLine + x];
      std::memset(row + std::size_t{width} * planes, 0, out.stride - std::size_t{width} * planes);
      continue;
    }
    // Single-plane 1, 4 and 8 bits already match the row layout, so the line is copied and the
    // bits past the width are masked. For width 10 at 1 bit: 2 bytes, mask 0xFF00>>2 = 0xC0.
    if (planes == 1 && bpp == shape.bits) {
      const std::uint32_t used = static_cast<std::uint32_t>((std::uint64_t{width} * bpp + 7) / 8);
      std::memcpy(row, s, used);
      if ((width * bpp) % 8)
        row[used - 1] &= static_cast<unsigned char>(0xFF00 >> ((width * bpp) % 8));
      std::memset(row + used, 0, out.stride - used);
      continue;
    }
    // What is left (2 bits in one plane, or 1 bit in several planes) is unpacked pixel by pixel;
    // plane p supplies index bit p.
    std::memset(row, 0, out.stride);
    for (std::uint32_t x = 0; x < width; ++x) {
      unsigned index = 0;
      if (planes == 1) {  // 2 bits a pixel
        index = (s[x / 4] >> (6 - 2 * (x % 4))) & 3;
      } else {
        for (unsigned p = 0; p < planes; ++p)
          index |= ((s[std::size_t{p} * bytesPerLine + x / 8] >> (7 - x % 8)) & 1u) << p;
      }
      // In a 4-bit row, even x takes the high nibble, which is why the row is cleared first.
      if (shape.bits == 4)
        row[x / 2] |= static_cast<unsigned char>((x % 2) ? index : index << 4);
      else
        row[x] = static_cast<unsigned char>(index);
    }
  }
  return true;
}

}  // namespace zel::readers

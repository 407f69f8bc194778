// ICO and CUR: the largest image of the directory (then the deepest). A PNG
// inside is read as PNG. A DIB inside keeps its depth when its AND mask
// hides nothing; otherwise it becomes a 32-bit picture whose hidden pixels
// have alpha 0. A 32-bit image keeps its own alpha unless that is all zero,
// when the mask decides.
#include <memory>
#include <new>

#include "readers/dib_out.h"
#include "readers/reader.h"

namespace zel::readers {

// Walks the directory's 16-byte entries after the 6-byte head and keeps one. It then either hands
// a PNG to ReadPng or decodes the DIB itself with its colour table and AND mask.
bool ReadIcon(const Input& in, const Options& options, const DibSink& sink, std::string* error) {
  unsigned char head[6];
  if (!in.ReadAt(0, head, sizeof head)) return Fail(error, "the file is too short for a directory");
  const std::uint32_t count = U16(head + 4);
  if (count == 0) return Fail(error, "the directory is empty");
  std::uint64_t bestArea = 0;
  std::uint32_t bestBits = 0, bestOffset = 0, bestSize = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    unsigned char e[16];
    if (!in.ReadAt(6 + 16 * std::uint64_t{i}, e, sizeof e))
      return Fail(error, "the directory is cut short");
    // A size byte of 0 stands for 256, so an entry marked 0 x 0 has an area of 65536.
    const std::uint64_t area = std::uint64_t{e[0] ? e[0] : 256u} * (e[1] ? e[1] : 256u);
    const std::uint32_t bits = head[2] == 1 ? U16(e + 6) : 0;  // a cursor's field is its hot spot
    // The comparison is strict, so of entries equal in area and depth the first wins. Since count
    // is at least 1 and every area at least 1, some entry is always taken.
    if (area > bestArea || (area == bestArea && bits > bestBits)) {
      bestArea = area;
      bestBits = bits;
      bestSize = U32(e + 8);
      bestOffset = U32(e + 12);
    }
  }
  // Only the start is checked here. Slice cuts the declared size to the end of the file, and later
  // reads fail if what is left is too short.
  if (bestOffset >= in.size()) return Fail(error, "the image lies outside the file");
  const Input image = in.Slice(bestOffset, bestSize);
  unsigned char h[40];
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // A PNG entry is recognised by its 8-byte signature and read from its slice alone.
  if (image.ReadAt(0, h, 8) && std::memcmp(h, kPng, 8) == 0) {
    if (!ReadPng(image, options, sink, error)) {
      *error = "embedded PNG: " + *error;
      return false;
    }
    return true;
  }
  if (!image.ReadAt(0, h, sizeof h)) return Fail(error, "the image is too short for a header");
  const std::uint32_t headerSize = U32(h);
  const auto width = static_cast<std::int32_t>(U32(h + 4));
  // The header's height covers the colour rows and the mask together, so the picture is half of
  // it; a value below 2 leaves no row.
  const auto doubled = static_cast<std::int32_t>(U32(h + 8));
  const unsigned bits = U16(h + 14);
  if (headerSize < 40 || headerSize > image.size())
    return Fail(error, "the image's header is damaged");
  if (U32(h + 16) != 0) return Fail(error, "a compressed image inside an icon is not supported");
  if (width < 1 || doubled < 2) return Fail(error, "the image has no pixels");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return Fail(error, "unsupported depth of " + std::to_string(bits) + " bits");
  const auto w = static_cast<std::uint32_t>(width), ht = static_cast<std::uint32_t>(doubled / 2);
  // A colour count of 0 means the full 2^bits. A count above that is refused, so the 1024-byte
  // table below always holds it.
  std::uint32_t entries = bits <= 8 ? (U32(h + 32) ? U32(h + 32) : 1u << bits) : 0;
  if (entries > (bits <= 8 ? 1u << bits : 0u))
    return Fail(error, "more colours than the depth allows");
  // The shape is checked at 32 bits, the deepest the output can become, before anything is
  // allocated for the mask.
  DibShape check{w, ht, 32};
  if (!CheckShape(check, options, error)) return false;
  // Both planes pad rows to 32 bits. The mask uses 1 bit per pixel and follows the colour rows.
  const std::uint64_t xorStride = (std::uint64_t{w} * bits + 31) / 32 * 4;
  const std::uint64_t andStride = (std::uint64_t{w} + 31) / 32 * 4;
  const std::uint64_t xorOffset = headerSize + 4ull * entries;
  const std::uint64_t andOffset = xorOffset + xorStride * ht;
  // The ratio is 1 because the colour rows are stored uncompressed, so they must fit after the
  // table.
  if (!DataCanFill(xorStride * ht, image.size() > xorOffset ? image.size() - xorOffset : 0, 1,
                   error))
    return false;
  unsigned char table[1024] = {};
  if (entries && !image.ReadAt(headerSize, table, 4 * std::size_t{entries}))
    return Fail(error, "cannot read the colour table");
  // The AND mask may be missing (some 32-bit icons): nothing is hidden then.
  const bool hasMask = andOffset + andStride * ht <= image.size();
  std::unique_ptr<unsigned char[]> mask;
  bool anyHidden = false;
  if (hasMask) {
    mask.reset(new (std::nothrow) unsigned char[andStride * ht]);
    if (!mask) return Fail(error, "not enough memory for the mask");
    if (!image.ReadAt(andOffset, mask.get(), andStride * ht))
      return Fail(error, "cannot read the mask");
    // Scanning stops at the first set bit: the break leaves the row, and the loop condition skips
    // the remaining rows.
    for (std::uint32_t y = 0; y < ht && !anyHidden; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        if ((mask[andStride * y + x / 8] >> (7 - x % 8)) & 1) {
          anyHidden = true;
          break;
        }
  }
  // The stored depth is kept only when nothing is hidden and the depth is below 32; 32-bit input
  // stays at 32 bits.
  DibShape shape{w, ht, (anyHidden || bits == 32) ? 32u : bits};
  std::unique_ptr<unsigned char[]> line(new (std::nothrow) unsigned char[xorStride]);
  if (!line) return Fail(error, "not enough memory for a row");

  DibBlock out;
  if (!BeginDib(shape, options, sink, &out, error)) return false;
  if (shape.bits <= 8)
    for (std::uint32_t i = 0; i < entries; ++i) {
      std::memcpy(out.table + 4 * i, table + 4 * i, 3);
      out.table[4 * i + 3] = 0;
    }
  bool alphaSeen = false;
  for (std::uint32_t r = 0; r < ht; ++r) {  // r counts from the bottom, as stored
    unsigned char* row = out.rows + std::size_t{out.stride} * r;
    // Same depth and same width give the same stride as the file's rows, so each row is copied
    // whole, padding included.
    if (shape.bits == bits && bits != 32) {
      if (!image.ReadAt(xorOffset + xorStride * r, row, out.stride))
        return Fail(error, "cannot read the rows");
      continue;
    }
    if (!image.ReadAt(xorOffset + xorStride * r, line.get(), xorStride))
      return Fail(error, "cannot read the rows");
    const unsigned char* s = line.get();
    for (std::uint32_t x = 0; x < w; ++x) {
      unsigned char* d = row + 4 * std::size_t{x};
      if (bits == 32) {
        std::memcpy(d, s + 4 * x, 4);
        // Records whether any pixel carries alpha, for the fallback after the loop.
        alphaSeen = alphaSeen || d[3];
      } else if (bits == 24) {
        std::memcpy(d, s + 3 * x, 3);
      } else {
        // A 4-bit byte holds the left pixel in its high half. Indices past the declared entries
        // read the zeroed rest of the table as black.
        const unsigned index = bits == 8   ? s[x]
                               : bits == 4 ? (s[x / 2] >> ((x % 2) ? 0 : 4)) & 15
                                           : (s[x / 8] >> (7 - x % 8)) & 1;
        std::memcpy(d, table + 4 * index, 3);
      }
      if (bits != 32) {
        // A set mask bit hides the pixel; without a mask, every pixel is opaque.
        const bool hidden = hasMask && ((mask[andStride * r + x / 8] >> (7 - x % 8)) & 1);
        d[3] = hidden ? 0 : 0xFF;
      }
    }
  }
  // With all alpha at zero the picture would show nothing, so the mask sets alpha instead.
  if (bits == 32 && !alphaSeen)
    for (std::uint32_t r = 0; r < ht; ++r)
      for (std::uint32_t x = 0; x < w; ++x) {
        const bool hidden = hasMask && ((mask[andStride * r + x / 8] >> (7 - x % 8)) & 1);
        out.rows[std::size_t{out.stride} * r + 4 * std::size_t{x} + 3] = hidden ? 0 : 0xFF;
      }
  // Rows copied as stored keep the file's padding bits: clear them.
  if (shape.bits <= 8)
    for (std::uint32_t r = 0; r < ht; ++r) {
      unsigned char* row = out.rows + std::size_t{out.stride} * r;
      // This cannot wrap, because CheckShape at 32 bits kept w * 32 within 32 bits.
      const std::uint32_t usedBits = w * shape.bits;
      // Keeps only the used top bits of the last partial byte. Width 3 at 4 bits uses 12 bits, so
      // the second byte is ANDed with 0xF0 and the bytes from the third on are zeroed.
      if (usedBits % 8) row[usedBits / 8] &= static_cast<unsigned char>(0xFF00 >> (usedBits % 8));
      std::memset(row + (usedBits + 7) / 8, 0, out.stride - (usedBits + 7) / 8);
    }
  return true;
}

}  // namespace zel::readers

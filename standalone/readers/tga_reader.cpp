// TGA, plain and RLE, from either origin (and right to left): colour-mapped
// images become 8-bit indexed pictures, true colour 16 bits (5-5-5), 24 or
// 32 (alpha kept), grey 8-bit grey, grey with alpha 32 bits.
#include <memory>
#include <new>

#include "readers/dib_out.h"
#include "readers/reader.h"

namespace zel::readers {
namespace {

// One packet of 1 + pixel bytes gives at most 128 pixels.
constexpr std::uint64_t kRlePixelsPerByte = 64;

// Sequential reader over the input from a start position. It refills a 4096-byte buffer whenever
// that runs dry, so the pixel loop can take one packet byte or one pixel at a time without a read
// call for each.
class Bytes {
 public:
  Bytes(const Input& in, std::uint64_t pos) : in_(in), pos_(pos) {}
  // Copies n bytes and advances. Returns false once ReadSome gives nothing, leaving dst partly
  // filled; callers treat that as data that ends early.
  bool Get(unsigned char* dst, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (at_ == len_) {
        start_ = pos_;
        len_ = in_.ReadSome(pos_, buf_, sizeof buf_);
        at_ = 0;
        if (len_ == 0) return false;
      }
      dst[i] = buf_[at_++];
      ++pos_;
    }
    return true;
  }

 private:
  const Input& in_;
  std::uint64_t pos_;
  std::uint64_t start_ = 0;
  unsigned char buf_[4096];
  std::size_t len_ = 0, at_ = 0;
};

}  // namespace

bool ReadTga(const Input& in, const Options& options, const DibSink& sink, std::string* error) {
  unsigned char h[18];
  if (!in.ReadAt(0, h, sizeof h)) return Fail(error, "the file is too short for a header");
  const unsigned idLength = h[0], mapType = h[1], type = h[2];
  const std::uint32_t mapFirst = U16(h + 3), mapLength = U16(h + 5);
  const unsigned mapBits = h[7];
  const std::uint32_t width = U16(h + 12), height = U16(h + 14);
  const unsigned depth = h[16], descriptor = h[17];
  // Types 9 to 11 are the RLE forms of 1 to 3: type 10 gives rle with base 2, true colour. Types 0
  // and 4 to 8 fall to a base outside 1..3 and are refused.
  const bool rle = type >= 9;
  const unsigned base = rle ? type - 8 : type;
  // Bit 5 of the descriptor puts the first stored row at the top; bit 4 puts the first stored
  // column at the right.
  const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  if (base < 1 || base > 3 || (rle && type > 11))
    return Fail(error, "unknown image type " + std::to_string(type));
  DibShape shape;
  shape.width = width;
  shape.height = height;
  if (base == 1) {
    if (mapType != 1 || depth != 8)
      return Fail(error, "a colour-mapped image needs a map and 8-bit indices");
    if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
      return Fail(error, "colour map entries of " + std::to_string(mapBits) + " bits");
    shape.bits = 8;
  } else if (base == 2) {
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
      return Fail(error, "true colour of " + std::to_string(depth) + " bits");
    // Depth 15 is stored in two bytes like depth 16, so both make a 16-bit picture.
    shape.bits = depth == 15 ? 16 : depth;
  } else {
    if (depth != 8 && depth != 16) return Fail(error, "grey of " + std::to_string(depth) + " bits");
    // 16-bit grey is a grey byte then an alpha byte, widened to a 32-bit picture.
    shape.bits = depth == 8 ? 8 : 32;
  }
  if (!CheckShape(shape, options, error)) return false;
  // 15 bits round up to 2 bytes. pixelBytes is at most 4, the size of pixel below.
  const unsigned pixelBytes = (depth + 7) / 8;
  const unsigned mapEntryBytes = (mapBits + 7) / 8;
  const std::uint64_t mapOffset = 18 + std::uint64_t{idLength};
  const std::uint64_t dataOffset =
      mapOffset + (mapType == 1 ? std::uint64_t{mapLength} * mapEntryBytes : 0);
  if (dataOffset > in.size()) return Fail(error, "the file is too short for its colour map");
  const std::uint64_t available = in.size() - dataOffset;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  // RLE data may describe far more pixels than it has bytes, hence the looser bound of 64 pixels
  // per byte. Plain data needs every pixel's bytes.
  if (!(rle ? DataCanFill(pixels, available, kRlePixelsPerByte, error)
            : DataCanFill(pixels * pixelBytes, available, 1, error)))
    return false;
  std::unique_ptr<unsigned char[]> map;
  if (mapType == 1 && mapLength) {
    map.reset(new (std::nothrow) unsigned char[std::size_t{mapLength} * mapEntryBytes]);
    if (!map || !in.ReadAt(mapOffset, map.get(), std::size_t{mapLength} * mapEntryBytes))
      return Fail(error, "cannot read the colour map");
  }

  DibBlock out;
  if (!BeginDib(shape, options, sink, &out, error)) return false;
  if (base == 1) {
    // Map entries land at index mapFirst onward in the 256-entry table, and any past index 255 are
    // dropped. 32-bit entries lose their fourth byte.
    for (std::uint32_t i = 0; i < mapLength && mapFirst + i < 256; ++i) {
      const unsigned char* e = map.get() + std::size_t{i} * mapEntryBytes;
      unsigned char* t = out.table + 4 * (mapFirst + i);
      if (mapEntryBytes == 2) {
        const unsigned v = U16(e);
        // 5-5-5 entries widen each field to a byte, low field first into t[0]: 31 gives 255 and 16
        // gives 131.
        t[0] = static_cast<unsigned char>((v & 31) * 255 / 31);
        t[1] = static_cast<unsigned char>(((v >> 5) & 31) * 255 / 31);
        t[2] = static_cast<unsigned char>(((v >> 10) & 31) * 255 / 31);
      } else {
        t[0] = e[0], t[1] = e[1], t[2] = e[2];
      }
    }
  } else if (shape.bits == 8) {
    WriteGreyTable(out);
  }
  const unsigned outBytes = shape.bits / 8;
  // Only the padding past each row's pixels is zeroed, since the loop below writes every pixel.
  for (std::uint32_t y = 0; y < height; ++y) {
    unsigned char* row = out.Row(y);
    std::memset(row + std::size_t{width} * outBytes, 0, out.stride - std::size_t{width} * outBytes);
  }
  Bytes data(in, dataOffset);
  unsigned char pixel[4] = {};
  unsigned runLeft = 0;
  bool repeat = false;
  // Pixels are numbered in file order across the whole image, so an RLE run may continue past the
  // end of a row.
  for (std::uint64_t i = 0; i < pixels; ++i) {
    if (rle && runLeft == 0) {
      unsigned char packet;
      if (!data.Get(&packet, 1)) return Fail(error, "the image data ends early");
      // Packet 0x83 repeats the single pixel that follows it 4 times; packet 0x02 is followed by 3
      // pixels, each read on its own pass.
      runLeft = (packet & 0x7F) + 1u;
      repeat = packet & 0x80;
      if (repeat && !data.Get(pixel, pixelBytes)) return Fail(error, "the image data ends early");
    }
    if (!rle || !repeat) {
      if (!data.Get(pixel, pixelBytes)) return Fail(error, "the image data ends early");
    }
    if (rle) --runLeft;
    const std::uint32_t fileRow = static_cast<std::uint32_t>(i / width);
    const std::uint32_t fileColumn = static_cast<std::uint32_t>(i % width);
    // With width 10 and height 4 stored bottom-up, i = 23 is file row 2, column 3, and lands in
    // row y = 1 counted from the top.
    const std::uint32_t y = topDown ? fileRow : height - 1 - fileRow;
    const std::uint32_t x = rightToLeft ? width - 1 - fileColumn : fileColumn;
    unsigned char* d = out.Row(y) + std::size_t{x} * outBytes;
    if (base == 3 && depth == 16) {
      d[0] = d[1] = d[2] = pixel[0];
      d[3] = pixel[1];
    } else if (shape.bits == 16) {
      d[0] = pixel[0];
      // The top bit of a 16-bit pixel is cleared, leaving 5-5-5.
      d[1] = pixel[1] & 0x7F;
    } else {
      // 8, 24 and 32-bit pixels are already in the picture's byte order and are copied as they
      // are.
      std::memcpy(d, pixel, outBytes);
    }
  }
  return true;
}

}  // namespace zel::readers

// PNM, P1 to P6: bitmaps become 1-bit pictures (white, black), grey maps
// 8-bit grey, pixel maps 24 bits; samples above 255 scale down to 8 bits.
#include <memory>
#include <new>

#include "readers/dib_out.h"
#include "readers/reader.h"

namespace zel::readers {
namespace {

// The header and ASCII samples through one buffered cursor.
class Scanner {
 public:
  // The buffer starts empty at offset 0, so the first Peek fills it.
  explicit Scanner(const Input& in) : in_(in) {}
  bool Peek(unsigned char* c) {
    // Advancing start_ by the consumed length keeps Offset exact. When ReadSome returns 0, Peek
    // fails, and later calls keep failing.
    if (at_ == len_) {
      start_ += len_;
      len_ = in_.ReadSome(start_, buf_, sizeof buf_);
      at_ = 0;
      if (len_ == 0) return false;
    }
    *c = buf_[at_];
    return true;
  }
  bool Byte(unsigned char* c) {
    if (!Peek(c)) return false;
    ++at_;
    return true;
  }
  // Gives the absolute offset of the next unread byte; this is where binary data starts after the
  // header.
  std::uint64_t Offset() const { return start_ + at_; }
  // A decimal number after white space and comments; false at the end or
  // on anything else.
  bool Number(std::uint32_t* value, bool singleDigit = false) {
    unsigned char c;
    for (;;) {
      if (!Byte(&c)) return false;
      // A comment runs to the end of its line and is skipped together with that line end.
      if (c == '#') {
        while (Byte(&c) && c != '\n' && c != '\r') {
        }
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') continue;
      break;
    }
    // A sign or any other non-digit fails, so negative numbers are refused.
    if (c < '0' || c > '9') return false;
    std::uint64_t v = c - '0';
    // singleDigit lets P1 read runs like "0101" as four samples with no separators.
    if (!singleDigit) {
      while (Peek(&c) && c >= '0' && c <= '9') {
        ++at_;
        v = v * 10 + (c - '0');
        // A number past 32 bits fails rather than wrapping around.
        if (v > 0xFFFFFFFFu) return false;
      }
    }
    *value = static_cast<std::uint32_t>(v);
    return true;
  }

 private:
  const Input& in_;
  unsigned char buf_[4096];
  std::uint64_t start_ = 0;
  std::size_t len_ = 0, at_ = 0;
};

}  // namespace

bool ReadPnm(const Input& in, const Options& options, const DibSink& sink, std::string* error) {
  unsigned char magic[2];
  if (!in.ReadAt(0, magic, 2) || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6')
    return Fail(error, "no P1 to P6 signature");
  const int kind = magic[1] - '0';
  // P1 to P3 are ASCII and P4 to P6 binary; 1 and 4 are bitmaps, 3 and 6 are colour.
  const bool bitmap = kind == 1 || kind == 4, ascii = kind <= 3;
  const unsigned channels = (kind == 3 || kind == 6) ? 3 : 1;
  Scanner scan(in);
  unsigned char skip;
  // Skips the two signature bytes already checked, so Number starts at the width.
  scan.Byte(&skip);
  scan.Byte(&skip);
  // maxval stays 1 for bitmaps, which have no maxval field.
  std::uint32_t width = 0, height = 0, maxval = 1;
  if (!scan.Number(&width) || !scan.Number(&height))
    return Fail(error, "the header has no width and height");
  if (!bitmap && (!scan.Number(&maxval) || maxval < 1 || maxval > 65535))
    return Fail(error, "the maximum sample value is missing or outside 1 to 65535");
  DibShape shape;
  shape.width = width;
  shape.height = height;
  shape.bits = bitmap ? 1 : channels == 3 ? 24 : 8;
  if (!CheckShape(shape, options, error)) return false;
  // A maxval above 255 means 2-byte samples in binary files.
  const unsigned sampleBytes = maxval > 255 ? 2 : 1;
  const std::uint64_t rowBytes =
      bitmap ? (std::uint64_t{width} + 7) / 8 : std::uint64_t{width} * channels * sampleBytes;
  std::uint64_t dataStart = 0;
  if (!ascii) {
    // One white-space byte ends the header.
    if (!scan.Byte(&skip)) return Fail(error, "the file ends after its header");
    dataStart = scan.Offset();
    // dataStart cannot pass the end of the file, since the byte before it was read.
    const std::uint64_t available = in.size() - dataStart;
    if (!DataCanFill(rowBytes * height, available, 1, error)) return false;
  } else {
    // Every sample takes at least one character.
    const std::uint64_t samples = std::uint64_t{width} * height * channels;
    if (!DataCanFill(samples, in.size() - scan.Offset() + 1, 1, error)) return false;
  }
  std::unique_ptr<unsigned char[]> line;
  // Only binary grey and colour files need a line buffer; P4 reads straight into the row, and
  // ASCII samples are parsed into it.
  if (!ascii && !bitmap) {
    line.reset(new (std::nothrow) unsigned char[rowBytes]);
    if (!line) return Fail(error, "not enough memory for a row");
  }

  DibBlock out;
  if (!BeginDib(shape, options, sink, &out, error)) return false;
  if (bitmap) {
    // 0 is white, 1 black, as the file's bits say.
    out.table[0] = out.table[1] = out.table[2] = 0xFF;
  } else if (channels == 1) {
    WriteGreyTable(out);
  }
  // Clamps, then rounds to the nearest value: maxval 1023 with v 512 gives (130560+511)/1023 =
  // 128. Even 65535*255 fits in 32 bits.
  auto scale = [maxval](std::uint32_t v) {
    if (v > maxval) v = maxval;
    return static_cast<unsigned char>((v * 255 + maxval / 2) / maxval);
  };
  for (std::uint32_t y = 0; y < height; ++y) {
    unsigned char* row = out.Row(y);
    if (kind == 4) {
      if (!in.ReadAt(dataStart + rowBytes * y, row, rowBytes))
        return Fail(error, "cannot read the rows");
      // Masks the padding bits of the last byte: width 10 keeps the top 2 bits, 0xC0.
      if (width % 8) row[rowBytes - 1] &= static_cast<unsigned char>(0xFF00 >> (width % 8));
      std::memset(row + rowBytes, 0, out.stride - rowBytes);
      continue;
    }
    if (ascii) {
      // Bitmap bits are ORed in, so the row is cleared first.
      if (bitmap) std::memset(row, 0, out.stride);
      for (std::uint32_t x = 0; x < width; ++x) {
        for (unsigned c = 0; c < channels; ++c) {
          std::uint32_t v;
          if (!scan.Number(&v, bitmap))
            return Fail(error, "the samples end early or are not numbers");
          if (bitmap) {
            if (v > 1) return Fail(error, "a bitmap sample is not 0 or 1");
            row[x / 8] |= static_cast<unsigned char>(v << (7 - x % 8));
          } else {
            // Colour samples arrive as R, G, B and are stored as B, G, R: c 0 goes to 3x+2.
            row[channels == 3 ? 3 * x + 2 - c : x] = scale(v);
          }
        }
      }
    } else {
      if (!in.ReadAt(dataStart + rowBytes * y, line.get(), rowBytes))
        return Fail(error, "cannot read the rows");
      const unsigned char* s = line.get();
      for (std::uint32_t x = 0; x < width; ++x)
        for (unsigned c = 0; c < channels; ++c, s += sampleBytes) {
          // 2-byte samples are big-endian.
          const std::uint32_t v = sampleBytes == 2 ? (s[0] << 8 | s[1]) : s[0];
          row[channels == 3 ? 3 * x + 2 - c : x] = scale(v);
        }
    }
    if (!bitmap) {
      // The bytes after the pixels, up to the stride, are set to zero.
      const std::uint32_t used = width * channels;
      std::memset(row + used, 0, out.stride - used);
    }
  }
  return true;
}

}  // namespace zel::readers

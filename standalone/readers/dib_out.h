// What the readers share: the block they fill, the limits they check before
// allocating it, and little-endian fields.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "readers/reader.h"

namespace zel::readers {

inline std::uint32_t U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
inline std::uint32_t U32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint32_t U16BE(const unsigned char* p) { return (p[0] << 8) | p[1]; }
inline std::uint32_t U32BE(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
inline void PutU16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutU32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

constexpr std::uint32_t kInfoHeaderSize = 40;

// The picture a reader is about to write: BI_RGB, a full table of 2^bits
// entries for indexed depths.
struct DibShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned bits = 0;
};

// The block being filled. Row(y) counts y from the top of the picture.
struct DibBlock {
  unsigned char* base = nullptr;
  std::uint32_t size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned bits = 0;
  std::uint32_t stride = 0;
  std::uint32_t tableEntries = 0;
  unsigned char* table = nullptr;
  unsigned char* rows = nullptr;
  unsigned char* Row(std::uint32_t y) const {
    return rows + std::size_t{stride} * (height - 1 - y);
  }
};

// Refuses a shape beyond the pixel limit, the model's 32-bit sizes or the
// memory limit; the message says which.
bool CheckShape(const DibShape& shape, const Options& options, std::string* error);

// Checks the shape, takes the block from the sink and writes the header. The
// table is cleared and so is the last word of every row (its padding, and the
// partial byte of 1- and 4-bit rows); the rest is the reader's to write.
bool BeginDib(const DibShape& shape, const Options& options, const DibSink& sink, DibBlock* out,
              std::string* error);

// False (with the message) when `declared` bytes of decoded data cannot come
// from `available` bytes of input at no more than `ratio` bytes per input
// byte: the file is too short for what its header declares.
bool DataCanFill(std::uint64_t declared, std::uint64_t available, std::uint64_t ratio,
                 std::string* error);

void WriteGreyTable(const DibBlock& block);

// Orientation as EXIF and TIFF number it (1: rows top first, columns left
// first; 2 to 8 the mirrored and turned ones); anything else reads as 1.
unsigned ValidOrientation(unsigned orientation);
// Orientations 5 to 8 turn the picture a quarter: width and height swap.
bool SwapsSides(unsigned orientation);
// The shape of the picture as shown, from the shape stored.
DibShape ShownShape(const DibShape& stored, unsigned orientation);

// The Orientation tag of a TIFF structure (an EXIF block after its "Exif"
// header, or a TIFF file's first directory), either byte order; 1 when it is
// missing, out of range or the structure is damaged.
unsigned ExifOrientation(const unsigned char* tiff, std::size_t size);

// Puts the rows of a picture stored in the given orientation where a viewer
// shows them, in a block begun with ShownShape. Rows come as their pixels in
// the block's own byte layout (8, 24 or 32 bits). Touches only the pixels:
// the rows' padding stays as BeginDib left it.
class ShownRows {
 public:
  ShownRows(const DibBlock& block, std::uint32_t storedWidth, std::uint32_t storedHeight,
            unsigned orientation);
  // Where stored row y can be written in place, or null when it must go
  // through Put (a turned or mirrored picture).
  unsigned char* Direct(std::uint32_t y) const;
  void Put(std::uint32_t y, const unsigned char* pixels) const;

 private:
  DibBlock block_;
  std::uint32_t width_, height_;
  unsigned orientation_, step_;
};

// The pixel limit in a message.
std::string TooManyPixels(std::uint64_t width, std::uint64_t height, const Options& options);
// The memory limit in a message: `bytes` needed for `what`.
std::string TooMuchMemory(std::uint64_t bytes, const std::string& what, const Options& options);

}  // namespace zel::readers

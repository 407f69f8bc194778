/*
 * Reads bytes from memory or a file through one Input type, guesses an image's format from its
 * first bytes and hands it to that format's reader. It also holds what the readers share for their
 * output: the size and limit checks, the header writer for the DIB block they fill, and the limit
 * messages. ReadImage is the entry point: DetectFormat picks the reader, which checks its shape
 * with CheckShape and then lets BeginDib take the block from the sink and write the header,
 * leaving the rows to the reader. A Slice keeps its parent's memory pointer or FILE and only moves
 * base_, so every read goes through ReadSome with base_ added.
 */
#include <algorithm>

#include "readers/dib_out.h"
#include "readers/reader.h"

namespace zel::readers {

// Keeps only the pointer: each ReadSome copies from the caller's bytes in place.
Input Input::Memory(const void* data, std::uint64_t size) {
  Input in;
  in.data_ = static_cast<const unsigned char*>(data);
  in.size_ = size;
  return in;
}

// The size is taken as given, not measured from the file, and it bounds every read.
Input Input::File(std::FILE* file, std::uint64_t size) {
  Input in;
  in.file_ = file;
  in.size_ = size;
  return in;
}

// Returns how many bytes came, from 0 to n. n is first cut to what lies between offset and the
// end, so offset 90 of a 100-byte input gives at most 10. Returns 0 when offset is at or past the
// end or the seek fails; a short fread is passed on as is.
std::size_t Input::ReadSome(std::uint64_t offset, void* dst, std::size_t n) const {
  if (offset >= size_ || n == 0) return 0;
  const std::uint64_t left = size_ - offset;
  if (n > left) n = static_cast<std::size_t>(left);
  if (data_) {
    std::memcpy(dst, data_ + base_ + offset, n);
    return n;
  }
  const auto at = static_cast<off_t>(base_ + offset);
  // Sequential reads need no seek, which would drop stdio's buffer.
  if (ftello(file_) != at && fseeko(file_, at, SEEK_SET) != 0) return 0;
  return std::fread(dst, 1, n, file_);
}

// True only when all n bytes came; callers treat anything less as a file cut short.
bool Input::ReadAt(std::uint64_t offset, void* dst, std::size_t n) const {
  return ReadSome(offset, dst, n) == n;
}

// Offset is clamped to the end and size to what is left, so Slice(90, 50) of a 100-byte input
// starts at base_ + 90 and holds 10 bytes. base_ adds up, so a slice of a slice stays relative to
// the underlying data.
Input Input::Slice(std::uint64_t offset, std::uint64_t size) const {
  Input in = *this;
  if (offset > size_) offset = size_;
  in.base_ = base_ + offset;
  in.size_ = std::min(size, size_ - offset);
  return in;
}

std::string TooManyPixels(std::uint64_t width, std::uint64_t height, const Options& options) {
  return "declares " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, more than the limit of " + std::to_string(options.maxPixels) +
         " (raise it with --max-pixels or ZEL_MAX_PIXELS)";
}

namespace {

// Whole megabytes, rounded up: a need is never shown below what it is.
std::string Megabytes(std::uint64_t bytes) {
  // 1 byte shows as 1 MB, 2^20 bytes as 1 MB, and 2^20 + 1 bytes as 2 MB.
  return std::to_string(bytes / (1u << 20) + (bytes % (1u << 20) != 0)) + " MB";
}

}  // namespace

std::string TooMuchMemory(std::uint64_t bytes, const std::string& what, const Options& options) {
  return "needs " + Megabytes(bytes) + " for " + what + ", more than the memory limit of " +
         Megabytes(options.maxMemory) + " (raise it with --max-memory or ZEL_MAX_MEMORY)";
}

// The checks run in this order: an empty picture, the pixel count (its product taken in 64 bits so
// it cannot wrap), each side within 31 bits, and then the 32-bit block size and the memory limit.
bool CheckShape(const DibShape& shape, const Options& options, std::string* error) {
  if (shape.width == 0 || shape.height == 0) return Fail(error, "the image has no pixels");
  if (std::uint64_t{shape.width} * shape.height > options.maxPixels)
    return Fail(error, TooManyPixels(shape.width, shape.height, options));
  if (shape.width > 0x7FFFFFFFu || shape.height > 0x7FFFFFFFu)
    return Fail(error, "the image is too large for the image model");
  // Rows are padded to whole 32-bit words: width 3 at 24 bits gives 72 + 31 = 103 bits, 103 / 32 =
  // 3 words, which is a stride of 12 bytes.
  const std::uint64_t rowBits = std::uint64_t{shape.width} * shape.bits + 31;
  const std::uint64_t stride = rowBits / 32 * 4;
  // Depths up to 8 carry a full table of 2^bits four-byte entries, so 8 bits adds 1024 bytes.
  const std::uint64_t entries = shape.bits <= 8 ? (1u << shape.bits) : 0;
  const std::uint64_t bytes = kInfoHeaderSize + entries * 4 + stride * shape.height;
  // DibBlock keeps size and stride in 32-bit fields, so the total must fit there before BeginDib
  // computes it again in 32-bit arithmetic.
  if (rowBits > 0xFFFFFFFFu || bytes > 0xFFFFFFFFu)
    return Fail(error, "the image is too large for the image model");
  if (bytes > options.maxMemory)
    return Fail(error, TooMuchMemory(bytes,
                                     "its " + std::to_string(shape.width) + " x " +
                                         std::to_string(shape.height) + " pixels",
                                     options));
  return true;
}

bool BeginDib(const DibShape& shape, const Options& options, const DibSink& sink, DibBlock* out,
              std::string* error) {
  if (!CheckShape(shape, options, error)) return false;
  DibBlock b;
  b.width = shape.width;
  b.height = shape.height;
  b.bits = shape.bits;
  // The same sums as CheckShape; since the shape passed it, none of them can overflow 32 bits.
  b.stride = static_cast<std::uint32_t>((std::uint64_t{shape.width} * shape.bits + 31) / 32 * 4);
  b.tableEntries = shape.bits <= 8 ? (1u << shape.bits) : 0;
  b.size = kInfoHeaderSize + 4 * b.tableEntries + b.stride * shape.height;
  // The block comes from the sink's allocator with its context; null fails before any byte is
  // written.
  b.base = static_cast<unsigned char*>(sink.allocate(sink.context, b.size));
  if (!b.base)
    return Fail(error, "not enough memory for " + std::to_string(shape.width) + " x " +
                           std::to_string(shape.height) + " pixels");
  unsigned char* h = b.base;
  // Zeroing first leaves the compression field and the other unset fields at 0. Height is written
  // positive, so the rows are stored bottom-up, which is what DibBlock::Row counts against.
  std::memset(h, 0, kInfoHeaderSize);
  PutU32(h + 0, kInfoHeaderSize);
  PutU32(h + 4, shape.width);
  PutU32(h + 8, shape.height);
  PutU16(h + 12, 1);
  PutU16(h + 14, shape.bits);
  PutU32(h + 20, b.stride * shape.height);
  PutU32(h + 32, b.tableEntries);
  b.table = h + kInfoHeaderSize;
  std::memset(b.table, 0, 4 * std::size_t{b.tableEntries});
  // The layout is header, table, then rows, each placed right after the one before.
  b.rows = b.table + 4 * b.tableEntries;
  // Every stride is at least 4 bytes because width is at least 1, so the last word always lies
  // inside its own row.
  for (std::uint32_t y = 0; y < b.height; ++y)
    std::memset(b.rows + std::size_t{b.stride} * y + b.stride - 4, 0, 4);
  *out = b;
  return true;
}

bool DataCanFill(std::uint64_t declared, std::uint64_t available, std::uint64_t ratio,
                 std::string* error) {
  // Both sides stay far below 2^64: declared is bounded by the pixel limit's
  // checks, available by a file size.
  if (available > (~std::uint64_t{0}) / ratio || declared <= available * ratio) return true;
  return Fail(error, "the file is too short for the " + std::to_string(declared) +
                         " bytes of pixels its header declares");
}

void WriteGreyTable(const DibBlock& block) {
  const std::uint32_t n = block.tableEntries;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Spreads n levels evenly from 0 to 255: 2 entries give 0 and 255, and 16 entries give steps
    // of 17. A single entry is black.
    const auto v = static_cast<unsigned char>(n > 1 ? i * 255 / (n - 1) : 0);
    // Each entry is blue, green, red, then a reserved zero byte.
    block.table[4 * i] = block.table[4 * i + 1] = block.table[4 * i + 2] = v;
    block.table[4 * i + 3] = 0;
  }
}

namespace {

// TGA has no signature, so only an 18-byte header whose fields all hold allowed values counts.
// DetectFormat tries it last, after every format that has a signature.
bool LooksLikeTga(const Input& in) {
  unsigned char h[18];
  if (!in.ReadAt(0, h, sizeof h)) return false;
  const unsigned mapType = h[1], type = h[2], depth = h[16];
  if (mapType > 1) return false;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
  if (U16(h + 12) == 0 || U16(h + 14) == 0) return false;
  // Colour-mapped types 1 and 9 must declare a map and the other types must not; without a map,
  // its start, length and entry size must all be zero.
  if ((type == 1 || type == 9) != (mapType == 1)) return false;
  if (mapType == 1 && h[7] != 15 && h[7] != 16 && h[7] != 24 && h[7] != 32) return false;
  if (mapType == 0 && (U16(h + 3) || U16(h + 5) || h[7])) return false;
  return (h[17] & 0xC0) == 0;
}

}  // namespace

// Reads at most 8 bytes, and each test also checks how many came, so the zeroed tail of a short
// file never completes a signature.
Format DetectFormat(const Input& in) {
  unsigned char m[8] = {};
  const std::size_t got = in.ReadSome(0, m, sizeof m);
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got >= 2 && m[0] == 'B' && m[1] == 'M') return Format::Bmp;
  if (got >= 8 && std::memcmp(m, kPng, 8) == 0) return Format::Png;
  if (got >= 3 && m[0] == 0xFF && m[1] == 0xD8 && m[2] == 0xFF) return Format::Jpeg;
  if (got >= 6 && (std::memcmp(m, "GIF87a", 6) == 0 || std::memcmp(m, "GIF89a", 6) == 0))
    return Format::Gif;
  if (got >= 4 && (std::memcmp(m, "II*\0", 4) == 0 || std::memcmp(m, "MM\0*", 4) == 0 ||
                   std::memcmp(m, "II+\0", 4) == 0 || std::memcmp(m, "MM\0+", 4) == 0))
    return Format::Tiff;
  if (got >= 3 && m[0] == 'P' && m[1] >= '1' && m[1] <= '6' &&
      (m[2] == ' ' || m[2] == '\t' || m[2] == '\r' || m[2] == '\n' || m[2] == '#'))
    return Format::Pnm;
  // Requires a zero reserved word, type 1 (icon) or 2 (cursor), and a non-zero image count.
  if (got >= 6 && m[0] == 0 && m[1] == 0 && (m[2] == 1 || m[2] == 2) && m[3] == 0 && (m[4] || m[5]))
    return m[2] == 1 ? Format::Ico : Format::Cur;
  // Requires the fixed first byte, then a version up to 5, an encoding of 0 or 1, and 1, 2, 4 or 8
  // bits per plane.
  if (got >= 4 && m[0] == 0x0A && m[1] <= 5 && m[2] <= 1 &&
      (m[3] == 1 || m[3] == 2 || m[3] == 4 || m[3] == 8))
    return Format::Pcx;
  if (LooksLikeTga(in)) return Format::Tga;
  return Format::Unknown;
}

const char* FormatName(Format format) {
  switch (format) {
    case Format::Bmp:
      return "BMP";
    case Format::Png:
      return "PNG";
    case Format::Jpeg:
      return "JPEG";
    case Format::Gif:
      return "GIF";
    case Format::Tiff:
      return "TIFF";
    case Format::Pnm:
      return "PNM";
    case Format::Pcx:
      return "PCX";
    case Format::Tga:
      return "TGA";
    case Format::Ico:
      return "ICO";
    case Format::Cur:
      return "CUR";
    case Format::Unknown:
      break;
  }
  return "unknown";
}

// Picks the reader from the first bytes alone; ICO and CUR share one reader.
bool ReadImage(const Input& in, const Options& options, const DibSink& sink, std::string* error) {
  const Format format = DetectFormat(in);
  bool ok = false;
  switch (format) {
    case Format::Bmp:
      ok = ReadBmp(in, options, sink, error);
      break;
    case Format::Png:
      ok = ReadPng(in, options, sink, error);
      break;
    case Format::Jpeg:
      ok = ReadJpeg(in, options, sink, error);
      break;
    case Format::Gif:
      ok = ReadGif(in, options, sink, error);
      break;
    case Format::Tiff:
      ok = ReadTiff(in, options, sink, error);
      break;
    case Format::Pnm:
      ok = ReadPnm(in, options, sink, error);
      break;
    case Format::Pcx:
      ok = ReadPcx(in, options, sink, error);
      break;
    case Format::Tga:
      ok = ReadTga(in, options, sink, error);
      break;
    case Format::Ico:
    case Format::Cur:
      ok = ReadIcon(in, options, sink, error);
      break;
    case Format::Unknown:
      // Returns here, so this message gets no format prefix.
      return Fail(error,
                  "not an image file of a known kind (BMP, PNG, JPEG, GIF, TIFF, PNM, PCX, "
                  "TGA, ICO, CUR)");
  }
  // A reader's failure message gets the format name in front, as in "GIF: the file holds no
  // image".
  if (!ok) *error = std::string(FormatName(format)) + ": " + *error;
  return ok;
}

}  // namespace zel::readers

// The stand-alone host's image readers: each turns one kind of file into a
// packed DIB of the image model (40-byte header, colour table, rows
// bottom-up, BI_RGB; depths 1, 4, 8, 16 (5-5-5), 24 and 32 with alpha in
// the fourth byte), written straight into one block that the caller hands
// out once the layout is known.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zel::readers {

// The bytes of an input file or of memory, read at any offset. A slice is a
// window on the same bytes (an image inside an icon or a BMP).
class Input {
 public:
  static Input Memory(const void* data, std::uint64_t size);
  // The file stays the caller's; size is its length.
  static Input File(std::FILE* file, std::uint64_t size);
  std::uint64_t size() const { return size_; }
  // Exactly n bytes at offset; false when fewer are there or reading fails.
  bool ReadAt(std::uint64_t offset, void* dst, std::size_t n) const;
  // Up to n bytes at offset; the count read.
  std::size_t ReadSome(std::uint64_t offset, void* dst, std::size_t n) const;
  Input Slice(std::uint64_t offset, std::uint64_t size) const;
  // The bytes in memory, when the input is memory; else null.
  const unsigned char* memory() const { return data_ ? data_ + base_ : nullptr; }
  // The file and where the input starts in it, when the input is a file.
  std::FILE* file() const { return file_; }
  std::uint64_t base() const { return base_; }

 private:
  const unsigned char* data_ = nullptr;
  std::FILE* file_ = nullptr;
  std::uint64_t base_ = 0;
  std::uint64_t size_ = 0;
};

// Reads an input byte by byte from an offset on, through a small buffer:
// what run-length decoders need.
class ByteCursor {
 public:
  ByteCursor(const Input& in, std::uint64_t offset) : in_(in), pos_(offset) {}
  // False at the end of the input.
  bool Next(unsigned* v) {
    if (pos_ >= start_ + len_) {
      start_ = pos_;
      len_ = in_.ReadSome(pos_, buf_, sizeof buf_);
      if (len_ == 0) return false;
    }
    *v = buf_[pos_++ - start_];
    return true;
  }

 private:
  const Input& in_;
  std::uint64_t pos_;
  std::uint64_t start_ = 0;
  std::size_t len_ = 0;
  unsigned char buf_[4096];
};

// Where the picture goes. allocate returns `size` writable bytes (their
// contents need not be cleared: the reader writes every one), or null when
// memory runs out; it is called at most once per read, and only after the
// input has been checked as far as its format allows.
struct DibSink {
  void* (*allocate)(void* context, std::uint32_t size);
  void* context;
};

// Pillow's refusal (twice its warning) and a memory limit that holds a
// picture of that many pixels at any depth.
constexpr std::uint64_t kDefaultMaxPixels = 178956970;
constexpr std::uint64_t kDefaultMaxMemory = std::uint64_t{1} << 30;

struct Options {
  // Images declaring more pixels are refused before anything is allocated.
  std::uint64_t maxPixels = kDefaultMaxPixels;
  // The most bytes one buffer of the picture may take: the block it is read
  // into, or a decoder's whole-image buffer. Refused before allocating too.
  std::uint64_t maxMemory = kDefaultMaxMemory;
  // BMP files go to the block as they are (all bytes after the file header),
  // whatever their header says: for handing the module odd images on purpose.
  bool bmpAsIs = false;
  // Pictures that say they are stored turned or mirrored (JPEG's EXIF
  // orientation, TIFF's Orientation tag) are read as a viewer shows them;
  // false keeps the rows as stored.
  bool autoOrient = true;
};

enum class Format { Unknown, Bmp, Png, Jpeg, Gif, Tiff, Pnm, Pcx, Tga, Ico, Cur };

// Told by the first bytes (TGA, which has none, by a plausible header).
Format DetectFormat(const Input& in);
const char* FormatName(Format format);

// Detects and reads. False with a message naming the format and the problem.
bool ReadImage(const Input& in, const Options& options, const DibSink& sink, std::string* error);

// One reader per format; the message in *error does not name the format.
bool ReadBmp(const Input& in, const Options& options, const DibSink& sink, std::string* error);
bool ReadPng(const Input& in, const Options& options, const DibSink& sink, std::string* error);
bool ReadJpeg(const Input& in, const Options& options, const DibSink& sink, std::string* error);
bool ReadGif(const Input& in, const Options& options, const DibSink& sink, std::string* error);
bool ReadTiff(const Input& in, const Options& options, const DibSink& sink, std::string* error);
bool ReadPnm(const Input& in, const Options& options, const DibSink& sink, std::string* error);
bool ReadPcx(const Input& in, const Options& options, const DibSink& sink, std::string* error);
bool ReadTga(const Input& in, const Options& options, const DibSink& sink, std::string* error);
bool ReadIcon(const Input& in, const Options& options, const DibSink& sink, std::string* error);

}  // namespace zel::readers

// Image files as the stand-alone host reads and writes them: bitmap members
// are made from image files of every common kind, and the clipboard's image
// can be written out as a BMP file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "readers/reader.h"

namespace zel {

// A packed DIB in a block of its own, as a reader fills it: word-aligned, its
// bytes not cleared beforehand (the reader writes every one) and followed by
// zero bytes to the end of the next whole word, so that a reader of whole
// words stays inside it. Large blocks ask the system for huge pages, so that
// filling them takes few page faults. Moves, never copies.
class ImageBlock {
 public:
  ImageBlock() = default;
  ~ImageBlock();
  ImageBlock(ImageBlock&& other) noexcept;
  ImageBlock& operator=(ImageBlock&& other) noexcept;
  ImageBlock(const ImageBlock&) = delete;
  ImageBlock& operator=(const ImageBlock&) = delete;

  // Drops what was held and makes room for size bytes; false (and empty)
  // when memory runs out.
  bool Allocate(std::uint32_t size);
  // Where the picture is handed to a module that only reads it: a write
  // through the block faults at once instead of changing it unnoticed (where
  // the system can protect memory; elsewhere a no-op).
  void MakeReadOnly();
  unsigned char* data() { return static_cast<unsigned char*>(base_); }
  const unsigned char* data() const { return static_cast<const unsigned char*>(base_); }
  std::uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  void Free();
  void* base_ = nullptr;
  std::size_t capacity_ = 0;  // bytes held, the zero tail included
  std::uint32_t size_ = 0;
};

// Reads an image file straight into *block as a packed DIB of the image
// model; the kind of file is told by its first bytes, not its name
// (readers/reader.h lists what is read and how). A BMP the model holds as it
// is arrives byte for byte; with keepBmp every BMP arrives as it is (all bytes
// after its file header), whatever its header says: for handing the module
// odd images on purpose. False with a message in *error (without the path,
// naming the format and the problem), and *block empty, when the file cannot
// be read or decoded, or is over the limits (CurrentLimits). A picture of
// more than half the pixel limit is read with a warning on standard error,
// as the limit may yet be a bomb's.
bool LoadImageBlock(const char* path, bool keepBmp, ImageBlock* block, std::string* error);

// Reads an image file straight into the block that sink hands out (see
// readers::DibSink); false with a message as above. What LoadImageBlock is
// made of, for callers that own their block.
bool ReadImageFile(const char* path, const readers::Options& options, const readers::DibSink& sink,
                   std::string* error);

// Whether pictures stored turned or mirrored are read as viewers show them
// (the default), or with their rows as stored (--no-auto-orient).
void SetAutoOrient(bool autoOrient);

// The limits every picture zelexport reads stays within, and that it hands
// the module for the pictures the module makes (zelMaxPixels, zelMaxMemory).
struct Limits {
  std::uint64_t maxPixels = readers::kDefaultMaxPixels;
  std::uint64_t maxMemory = readers::kDefaultMaxMemory;  // bytes, for one image
  bool given = false;  // set by an option or the environment, not the defaults
};
// From --max-pixels and --max-memory as given (empty: not given), else the
// environment variables ZEL_MAX_PIXELS and ZEL_MAX_MEMORY, else the
// defaults. False, the limits unchanged, with *error naming the option or the
// variable, for a value that does not parse.
bool SetLimits(const std::string& maxPixels, const std::string& maxMemory, std::string* error);
const Limits& CurrentLimits();
// A pixel count as --max-pixels and ZEL_MAX_PIXELS take it: a positive
// decimal integer. False when it is not one.
bool ParsePixelCount(const char* text, std::uint64_t* pixels);
// A memory size as --max-memory and ZEL_MAX_MEMORY take it: a positive
// number of megabytes (2^20 bytes), or of gigabytes with G after it (M is
// allowed too). False when it is not one.
bool ParseMemorySize(const char* text, std::uint64_t* bytes);

// Offset of the pixel rows from the start of a packed DIB, found from its
// header alone; 0 when the header is too short or names an impossible layout.
std::uint32_t PackedDIBBitsOffset(const void* block, std::uint32_t size);

// Writes a packed DIB as a BMP file: a 14-byte file header ("BM", the file
// size, two zero words, the offset of the pixel rows) and then the block's
// bytes unchanged. False with a message in *error on failure.
bool WritePackedDIBAsBmpFile(const char* path, const void* block, std::uint32_t size,
                             std::string* error);

}  // namespace zel

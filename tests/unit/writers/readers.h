// Reading back what the library-based writers produce: the libraries' own
// decoders for pixels, and small independent parsers for the headers,
// chunks and fields the tests check.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/test_images.h"

namespace writerslib {

// PNG chunks as stored.
struct PngChunks {
  bool ok = false;
  std::uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  std::vector<std::uint8_t> plte;  // raw PLTE bytes (3 per entry)
  bool hasTrns = false;
  std::vector<std::uint8_t> idat;  // all IDAT data, concatenated (the zlib stream)
};
PngChunks ReadPngChunks(const std::string& path);

// The deflate blocks of a zlib stream, when every one is stored: their
// total length; -1 when any block is compressed or the stream is broken.
long StoredBlocksLength(const std::vector<std::uint8_t>& zlib);
// FLEVEL of a zlib header (0 fastest .. 3 maximum).
int ZlibLevelFlags(const std::vector<std::uint8_t>& zlib);

// libpng's own reader (simplified API), RGBA top row first.
struct PngPixels {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};
PngPixels ReadPngWithLibpng(const std::string& path);

// libjpeg's own decompressor.
struct JpegDecoded {
  bool ok = false;
  int width = 0, height = 0, components = 0;
  int jpegColourSpace = 0;  // J_COLOR_SPACE of the file
  bool progressive = false;
  bool baselineFrame = false;                 // SOF0 marker
  std::vector<std::uint16_t> luminanceTable;  // table 0, natural order
  std::vector<std::uint8_t> samples;          // components per pixel, top row first
  std::uint8_t At(int x, int y, int c) const {
    return samples[(static_cast<std::size_t>(y) * width + x) * components + c];
  }
};
JpegDecoded ReadJpegWithLibjpeg(const std::string& path);

// The first directory of a little-endian classic TIFF file, tag by tag.
struct TiffEntry {
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::vector<std::uint32_t> values;  // SHORT/LONG values; RATIONAL as numerator, denominator pairs
};
struct TiffDirectory {
  bool ok = false;
  std::map<std::uint16_t, TiffEntry> entries;
  bool Has(std::uint16_t tag) const { return entries.count(tag) != 0; }
  std::uint32_t Value(std::uint16_t tag, std::size_t i = 0) const;
};
TiffDirectory ReadTiffDirectory(const std::string& path);
// The bytes of strip 0 as stored.
std::vector<std::uint8_t> TiffStrip0(const std::string& path, const TiffDirectory& dir);

// libtiff's own RGBA reader (handles every compression), top row first, 0xAARRGGBB.
struct TiffPixels {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};
TiffPixels ReadTiffWithLibtiff(const std::string& path);

// A name in dir that is a link to /dev/full, so every write to it fails
// (and deleting it removes only the link).
std::string FullDeviceLink(const std::string& dir, const std::string& name);
bool Exists(const std::string& path);

}  // namespace writerslib

// The writer options of one instance, each field named by the Lingo property
// that sets it.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "image/image.h"

namespace zel {

// Stored values of the three TIFF compression options.
enum TiffCompressionCode : std::int32_t {
  kTiffUncompressed = 1,
  kTiffDeflate = 2,
  kTiffPackBits = 0x10000000,
  kTiffJpeg = 0x20000000,
  kTiffThunderScan = 0x01000000,
  kTiffNeXT = 0x02000000,
};

// Icon mask modes.
enum : std::int32_t { kMaskNone = 0, kMaskByPoint = 1, kMaskByColour = 2 };

// Resizing and depth conversion live in transforms/, which writers do not
// see: the save path hands them, with the instance's scaling method, to a
// writer that needs them (the multi-size icon). Null in a record the save
// path has not filled.
struct ImageResampler {
  Result (*scale)(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t width,
                  std::int32_t height, int method, unsigned threads);
  Result (*convert)(BitmapInfoHeader* dst, const BitmapInfoHeader* src, unsigned threads);
  int method;
  unsigned threads;  // the options' zelThreads
};

// The icon sizes of zelICOSizes as the script gave them, each 16..256; none:
// the single image of the call's size.
constexpr std::int32_t kIconSizeListMax = 241;  // one of each size
struct IconSizeList {
  std::int32_t count;
  std::int32_t sizes[kIconSizeListMax];
};

struct ExportOptions {
  std::int32_t zelJPGCompressRate;
  std::int32_t zelJPGUseGrayScale;
  std::int32_t zelICOWin31Strict;
  std::int32_t zelCURHotspotX, zelCURHotspotY;
  std::int32_t zelICOGenerateXorMask;
  std::int32_t zelICOGenerateTranMask;
  std::int32_t zelICOTranPointX, zelICOTranPointY;
  std::int32_t zelICOXorPointX, zelICOXorPointY;
  RgbQuad zelICOTranMaskRGB;
  std::int32_t zelICOTranMaskIndex;
  RgbQuad zelICOXorMaskRGB;
  std::int32_t zelICOXorMaskIndex;
  std::int32_t zelBMPIndexedCompression;  // 0 uncompressed, 1 run-length
  std::int32_t zelPNMUseBinVersion;
  std::int32_t zelPNGInterlace;
  std::int32_t zelPNGCompressRate;
  std::int32_t zelTGASwapX;
  std::int32_t zelTGASwapY;
  std::int32_t zelTGACompression;  // 0 uncompressed, 1 run-length
  std::int32_t zelTIFFIndexedCompression;
  std::int32_t zelTIFFMonoCompression;
  std::int32_t zelTIFFTrueColorCompression;
  std::int32_t zelTIFFJpegCompressRate;
  std::int32_t zelTIFFDeflateCompressRate;
  IconSizeList zelICOSizes;
  // An instance property, not a format's: the threads of the row bands that
  // transforms and writers work in (0 one per core, 1 the calling thread).
  std::int32_t zelThreads;
  ImageResampler resampler;  // not a property: filled by the save path
  ImageLimits limits;        // the working images' bounds; filled by the save path
};

// Clears the record and sets the creation values of the format registry.
void ResetExportOptions(ExportOptions* options);

}  // namespace zel

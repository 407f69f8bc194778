// writers/: one file writer per format; none sees transforms/.
// The writers that WriteImageFile dispatches to. Each takes a locked image,
// reads it only, and answers a Result.
#pragma once
#include <cstdint>

#include "writers/options.h"
#include "image/dib.h"

namespace zel {

Result WriteBmpFile(const char* fileName, const BitmapInfoHeader* image, int runLength);
Result WriteJpegFile(const char* fileName, const BitmapInfoHeader* image, int quality, int grey);
Result WritePcxFile(const char* fileName, const BitmapInfoHeader* image);
Result WritePngFile(const char* fileName, const BitmapInfoHeader* image, int interlace, int level);
Result WriteTgaFile(const char* fileName, int tgaFlags, const BitmapInfoHeader* image);
Result WritePnmFile(const char* fileName, const BitmapInfoHeader* image, int binary);
Result WriteTiffFile(const char* fileName, const BitmapInfoHeader* image, std::int32_t compression,
                  int jpegQuality, int deflateLevel);
// Icon (34) and cursor (35): begin, add the image with the masks the options
// ask for, end; the target is deleted when adding fails.
Result WriteIconFile(const char* fileName, const BitmapInfoHeader* image, std::int32_t formatCode,
                  const ExportOptions& options);

}  // namespace zel

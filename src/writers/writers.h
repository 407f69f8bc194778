// writers/: one file writer per format; none sees transforms/.
// The writers that WriteImageFile dispatches to. Each takes a locked image,
// reads it only, writes to exactly the path it is given and answers a
// Result; what becomes of the file on failure is WriteImageFile's decision.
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
// PNM takes the extension of the kind it writes: PnmFileName gives that name
// (false when it does not fit), WritePnmTo writes to exactly the path given,
// WritePnmFile does both.
Result WritePnmFile(const char* fileName, const BitmapInfoHeader* image, int binary);
bool PnmFileName(const char* fileName, const BitmapInfoHeader* image, char* out);
Result WritePnmTo(const char* path, const BitmapInfoHeader* image, int binary);
Result WriteTiffFile(const char* fileName, const BitmapInfoHeader* image, std::int32_t compression,
                  int jpegQuality, int deflateLevel);
// Icon (34) and cursor (35): begin, add the image with the masks the options
// ask for, end.
Result WriteIconFile(const char* fileName, const BitmapInfoHeader* image, std::int32_t formatCode,
                  const ExportOptions& options);

}  // namespace zel

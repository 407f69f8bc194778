// The TIFF writer.
#pragma once
#include <cstdint>

#include "image/dib.h"

namespace zel {

Result WriteTiffFile(const char* fileName, const BitmapInfoHeader* image, std::int32_t compression,
                  int jpegQuality, int deflateLevel);

}  // namespace zel

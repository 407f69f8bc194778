// The PNG writer.
#pragma once
#include <cstdint>

#include "image/dib.h"

namespace zel {

Result WritePngFile(const char* fileName, const BitmapInfoHeader* image, int interlace, int level);

}  // namespace zel

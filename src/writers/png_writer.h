// The PNG writer.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "writers/out_file.h"

namespace zel {

Result WritePngFile(OutFile& out, const BitmapInfoHeader* image, int interlace, int level);

}  // namespace zel

// The TIFF writer.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "writers/out_file.h"

namespace zel {

// Its library may read back what it wrote: the output is opened for reading
// too (the registry's row says so).
Result WriteTiffFile(OutFile& out, const BitmapInfoHeader* image, std::int32_t compression,
                     int jpegQuality, int deflateLevel);

}  // namespace zel

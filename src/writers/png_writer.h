// The PNG writer.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "writers/out_file.h"

namespace zel {

// `threads`: what the save asks for the row filters (TransformThreads in
// platform/parallel.h: 0 one per core); the bytes are the same for any.
Result WritePngFile(OutFile& out, const BitmapInfoHeader* image, int interlace, int level,
                    unsigned threads);

}  // namespace zel

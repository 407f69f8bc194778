// transforms/: depth conversion, quantising and scaling; none sees writers/.
// Pixel transforms that the pipeline calls: depth conversion and scaling.
#pragma once
#include <cstdint>

#include "image/dib.h"

namespace zel {

// Fills dst (same size, another depth, fresh from AllocDIB) from src.
Result ConvertImageDepth(BitmapInfoHeader* dst, const BitmapInfoHeader* src);
// Scales src into dst (width x height, made by the caller) by `method`.
Result ScaleDIB(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t width,
             std::int32_t height, int method);

}  // namespace zel

// transforms/: depth conversion, quantising and scaling; none sees writers/.
// Pixel transforms that the pipeline calls: depth conversion and scaling.
#pragma once
#include <cstdint>

#include "image/dib.h"

namespace zel {

// Fills dst (same size, another depth, fresh from AllocDIB) from src.
Result ConvertImageDepth(const BitmapInfoHeader* src, BitmapInfoHeader* dst);
// Scales src into dst (width x height, made by the caller) by `method`.
Result ScaleDIB(const BitmapInfoHeader* src, BitmapInfoHeader* dst, std::int32_t width,
             std::int32_t height, int method);

}  // namespace zel

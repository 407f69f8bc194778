// The stage source of the save methods.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "save/save_context.h"

namespace zel {

// The stage, or the rectangle of it.
SaveOutcome SaveStageArea(const SaveContext& context, const char* fileName, std::int32_t format,
                          std::int32_t depth, std::int32_t width, std::int32_t height,
                          const Rect& rect);

}  // namespace zel

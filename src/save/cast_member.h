// The cast-member source of the save methods.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "save/save_context.h"

namespace zel {

// A bitmap cast member of the current movie, by name (memberName not null,
// both numbers 0) or by cast and member number.
SaveOutcome SaveCastMember(const SaveContext& context, const char* memberName, const char* fileName,
                           std::int32_t castIndex, std::int32_t memberIndex, std::int32_t format,
                           std::int32_t depth, std::int32_t width, std::int32_t height,
                           const Rect& rect);

}  // namespace zel

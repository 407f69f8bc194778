// The three sources of the save methods. Each takes its picture from the
// host or the script, hands it to CropAndDeliver and returns 1 or a negative
// result code, having set lastError where it knows the cause.
#pragma once
#include <cstdint>

#include "host/instance.h"
#include "image/dib.h"

namespace zel {

// Puts the host's current movie into inst.currentMovie (the caller's hold
// releases it); false, holding nothing, when the host has none to give.
bool TakeCurrentMovie(ExporterInstance& inst);

// A bitmap cast member of the current movie, by name (memberName not null,
// both numbers 0) or by cast and member number.
int SaveCastMember(ExporterInstance& inst, const char* memberName, const char* fileName,
                   std::int32_t castIndex, std::int32_t memberIndex, std::int32_t format,
                   std::int32_t depth, std::int32_t width, std::int32_t height, const Rect& rect);

// The stage, or the rectangle of it.
int SaveStageArea(ExporterInstance& inst, const char* fileName, std::int32_t format,
                  std::int32_t depth, std::int32_t width, std::int32_t height, const Rect& rect);

// A handle, pointer, graphics context or the clipboard, chosen by extType.
int SaveExternal(ExporterInstance& inst, const char* fileName, HostSymbol extType,
                 std::int32_t data, std::int32_t format, std::int32_t depth, std::int32_t width,
                 std::int32_t height, const Rect& rect);

}  // namespace zel

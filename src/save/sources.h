// save/: from a source picture to a file or the clipboard, for one SaveContext.
// The save path: the three sources of the save methods. Each takes its
// picture from the host or the script, hands it to CropAndDeliver
// (pipeline.h) and answers the outcome.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "save/host_ref.h"
#include "save/save_context.h"

namespace zel {

// The host's current movie, or none when the host has none to give.
HostRef<Movie> TakeCurrentMovie(const SaveContext& context);

// A bitmap cast member of the current movie, by name (memberName not null,
// both numbers 0) or by cast and member number.
SaveOutcome SaveCastMember(const SaveContext& context, const char* memberName,
                           const char* fileName, std::int32_t castIndex,
                           std::int32_t memberIndex, std::int32_t format, std::int32_t depth,
                           std::int32_t width, std::int32_t height, const Rect& rect);

// The stage, or the rectangle of it.
SaveOutcome SaveStageArea(const SaveContext& context, const char* fileName, std::int32_t format,
                          std::int32_t depth, std::int32_t width, std::int32_t height,
                          const Rect& rect);

// What the script hands to SaveExternal, named by its extType symbol.
enum class ExternalKind { Unknown, Handle, Pointer, GraphicsContext, Clipboard };

// A handle, pointer, graphics context or the clipboard, chosen by kind.
SaveOutcome SaveExternal(const SaveContext& context, const char* fileName, ExternalKind kind,
                         std::int32_t data, std::int32_t format, std::int32_t depth,
                         std::int32_t width, std::int32_t height, const Rect& rect);

}  // namespace zel

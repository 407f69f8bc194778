// The outside sources of the save methods: handles, pointers, graphics contexts, the clipboard.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "save/save_context.h"

namespace zel {

// What the script hands to SaveExternal, named by its extType symbol.
enum class ExternalKind { Unknown, Handle, Pointer, GraphicsContext, Clipboard };

// A handle, pointer, graphics context or the clipboard, chosen by kind.
SaveOutcome SaveExternal(const SaveContext& context, const char* fileName, ExternalKind kind,
                         std::int32_t data, std::int32_t format, std::int32_t depth,
                         std::int32_t width, std::int32_t height, const Rect& rect);

}  // namespace zel

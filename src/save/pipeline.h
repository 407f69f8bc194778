// The end of every save: an optional crop, then the requested depth and
// size, then a file writer or the clipboard.
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "save/save_context.h"

namespace zel {

// Cuts rect (right and bottom inclusive; an empty rect means the whole
// image) out of source and delivers the piece. The source is only read.
SaveOutcome CropAndDeliver(const SaveContext& context, const char* fileName,
                           const BitmapInfoHeader* source, std::int32_t formatCode,
                           std::int32_t depth, std::int32_t width, std::int32_t height,
                           const Rect& rect);

// Brings source to depth (0: keep) and width x height (0 x 0: keep) and
// writes it to fileName, or puts it on the clipboard when the name starts
// with "CLIPBOARD" in any case.
SaveOutcome DeliverImage(const SaveContext& context, const char* fileName,
                         const BitmapInfoHeader* source, std::int32_t formatCode,
                         std::int32_t depth, std::int32_t width, std::int32_t height);

// Whether the file name selects the clipboard.
bool NamesClipboard(const char* fileName);

}  // namespace zel

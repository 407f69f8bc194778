// Moving images between the module and the clipboard's CF_DIB data. The
// clipboard always receives, and callers always get, a private copy.
#pragma once
#include "image/result.h"
#include "platform/memory.h"

namespace zel {

// A new block with the same size and contents; 0 when the block is empty or
// dead, or the copy cannot be made.
MemHandle CopyGlobalBlock(MemHandle block);
// Places a copy of the block on the clipboard as its only data. 1, or -1
// when no copy could be made or the clipboard cannot be opened (clipboard
// unchanged) or refuses the data. The caller keeps its own block.
Result PutDIBOnClipboard(MemHandle block);
// 1 with *out a new block the caller owns, or with *out 0 when the clipboard
// holds no image; -1 (and *out 0) when it cannot be opened or its image copied.
Result GetDIBFromClipboard(MemHandle* out);

}  // namespace zel

// The system clipboard: one per desktop on Windows, one per process in the
// portable backend (which a host program reaches through desktop.h). Data is held per format as
// movable blocks (memory.h). Every operation but ClipboardHasFormat needs the clipboard open; it is
// opened and closed within one call of whoever uses it.
#pragma once
#include <cstdint>

#include "interface/desktop_table.h"
#include "platform/memory.h"

namespace zel {

// False when the clipboard is open already (by anyone) or cannot be had.
bool ClipboardOpen();
// False when it was not open.
bool ClipboardClose();
// Frees all data on the clipboard; false when it is not open.
bool ClipboardEmpty();
// On success the clipboard owns the block (and frees it when it is replaced
// or emptied); on failure the caller still owns it.
bool ClipboardSetData(std::uint32_t format, MemHandle block);
// The clipboard's own block of that format, valid until the clipboard
// changes or closes; the caller only reads it and must not free it. 0 when
// there is none, the clipboard is not open, or the block cannot be handed
// out (ClipboardHasFormat tells that case apart).
MemHandle ClipboardGetData(std::uint32_t format);
bool ClipboardHasFormat(std::uint32_t format);

}  // namespace zel

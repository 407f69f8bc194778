// Shared between the Windows backend's files only.
#pragma once

#include <cstdint>

namespace zel::win32 {

// A block given to the clipboard is no longer ours to free.
void NoteBlockHandedOver();
// How many blocks this process has placed on the clipboard that are still
// there as far as it knows (not emptied or replaced through this backend).
std::uint32_t ClipboardHeldBlocks();

}  // namespace zel::win32

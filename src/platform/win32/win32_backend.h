// Shared between the Windows backend's files only.
#pragma once

namespace zel::win32 {

// A block given to the system (the clipboard) is no longer one of ours.
void NoteBlockHandedOver();

}  // namespace zel::win32

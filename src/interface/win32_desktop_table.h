// The Win32 platform backend as a desktop table, for a host program on
// Windows that works on the same system objects as the module it loads
// (global memory blocks, the clipboard, GDI) through the module's own code.
#pragma once

namespace zel {

struct DesktopTable;

// Fills *table with the backend's memory blocks, clipboard, device contexts
// and bitmaps, outside objects (addressed by their own address, as the
// backend resolves them) and screen depth (which the display fixes: setting
// it succeeds only for the depth it has). What only the host can decide is
// left null for it to fill: readable memory and the Save As dialog hook.
void FillWin32DesktopTable(DesktopTable* table);

}  // namespace zel

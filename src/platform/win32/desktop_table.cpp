// The Win32 backend's functions gathered into a desktop table for a host.
#include <cstdint>

#include "interface/win32_desktop_table.h"
#include "platform/clipboard.h"
#include "interface/desktop_table.h"
#include "platform/graphics.h"
#include "platform/memory.h"

namespace zel {

namespace {

// The backend resolves an object's integer as its address (outside_memory.cpp).
std::uint32_t ObjectAtItsAddress(void* object) {
  // The integer handed back is just the object's address, so registering records nothing and needs
  // no table of objects.
  const auto address = reinterpret_cast<std::uintptr_t>(object);
  // An object above the first 4 GiB gets 0, because the integer a script holds has only 32 bits.
  return address <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(address) : 0;
}

// Registration kept no record, so there is nothing to undo here.
void NothingToForget(std::uint32_t) {}

// Installed as setScreenDepth, it changes nothing: it is true only when the screen already has the
// requested depth, and false when no screen context can be had.
bool DisplayHasDepth(int bitsPerPixel) {
  const DeviceContext screen = GetScreenDC();
  if (!screen) return false;
  const int depth = DeviceBitsPerPixel(screen);
  ReleaseScreenDC(screen);
  return depth == bitsPerPixel;
}

}  // namespace

void FillWin32DesktopTable(DesktopTable* table) {
  *table = DesktopTable{};
  table->size = sizeof(DesktopTable);
  table->memAlloc = MemAlloc;
  table->memLock = MemLock;
  table->memUnlock = MemUnlock;
  table->memFree = MemFree;
  table->memSize = MemSize;
  table->clipboardOpen = ClipboardOpen;
  table->clipboardEmpty = ClipboardEmpty;
  table->clipboardSetData = ClipboardSetData;
  table->clipboardClose = ClipboardClose;
  table->clipboardGetData = ClipboardGetData;
  table->registerOutsideObject = ObjectAtItsAddress;
  table->unregisterOutsideObject = NothingToForget;
  table->setScreenDepth = DisplayHasDepth;
  table->createMemoryDC = CreateMemoryDC;
  table->deleteMemoryDC = DeleteMemoryDC;
  table->createCompatibleBitmap = CreateCompatibleBitmapFor;
  table->deleteBitmap = DeleteBitmap;
  table->selectBitmap = SelectBitmap;
  table->writeBitmapBits = WriteBitmapBits;
}

}  // namespace zel

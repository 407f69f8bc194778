// Memory on the Windows API: movable global blocks are the images' home, the
// process heap serves the quantiser, the C heap the scratch rows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "platform/memory.h"
#include "platform/win32/win32_backend.h"

namespace zel {

static_assert(sizeof(HGLOBAL) >= sizeof(MemHandle));

namespace {

// Windows cannot list a process's global blocks, so the backend counts those
// it made and still owns.
std::atomic<std::uint32_t> g_live_blocks{0};

HGLOBAL ToHandle(MemHandle block) {
  return reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(block));
}

// GlobalFlags tells a live handle from a dead one without touching its memory.
bool Live(HGLOBAL h, UINT* flags) {
  if (!h) return false;
  UINT f = GlobalFlags(h);
  if (f == GMEM_INVALID_HANDLE || (f & GMEM_DISCARDED)) return false;
  if (flags) *flags = f;
  return true;
}

}  // namespace

MemHandle MemAlloc(std::uint32_t size) {
  if (size == 0 || FaultFires(Fault::MemAlloc)) return 0;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  std::uintptr_t value = reinterpret_cast<std::uintptr_t>(h);
  // A handle travels as a 32-bit integer; on 64-bit Windows one that does not
  // fit is as good as no block.
  if (value > 0xFFFFFFFFu) {
    GlobalFree(h);
    return 0;
  }
  if (h) ++g_live_blocks;
  return static_cast<MemHandle>(value);
}

void* MemLock(MemHandle block) {
  HGLOBAL h = ToHandle(block);
  if (!Live(h, nullptr)) return nullptr;
  return GlobalLock(h);
}

bool MemUnlock(MemHandle block) {
  HGLOBAL h = ToHandle(block);
  UINT flags = 0;
  if (!Live(h, &flags) || (flags & GMEM_LOCKCOUNT) == 0) return false;
  GlobalUnlock(h);
  return true;
}

std::uint32_t MemSize(MemHandle block) {
  HGLOBAL h = ToHandle(block);
  if (!Live(h, nullptr)) return 0;
  return static_cast<std::uint32_t>(GlobalSize(h));
}

void MemFree(MemHandle block) {
  HGLOBAL h = ToHandle(block);
  UINT flags = 0;
  if (!Live(h, &flags)) return;
  // Owners may free a block they still hold locked; drop the locks first so
  // the free never depends on how the system treats a locked block.
  for (UINT n = flags & GMEM_LOCKCOUNT; n > 0; --n) GlobalUnlock(h);
  if (!GlobalFree(h)) --g_live_blocks;
}

std::uint32_t MemLockCount(MemHandle block) {
  UINT flags = 0;
  if (!Live(ToHandle(block), &flags)) return 0;
  return flags & GMEM_LOCKCOUNT;
}

// Blocks given to the clipboard count until it lets them go, as in the
// portable backend.
std::uint32_t MemLiveBlockCount() { return g_live_blocks.load() + win32::ClipboardHeldBlocks(); }

void win32::NoteBlockHandedOver() { --g_live_blocks; }

void* HeapAllocZeroed(std::size_t size) {
  if (FaultFires(Fault::HeapAlloc)) return nullptr;
  return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}

void HeapRelease(void* p) {
  if (p) HeapFree(GetProcessHeap(), 0, p);
}

void* ScratchAlloc(std::size_t size) {
  if (FaultFires(Fault::ScratchAlloc)) return nullptr;
  return std::malloc(size ? size : 1);
}

void ScratchFree(void* p) { std::free(p); }

// Asked of the system region by region, never by touching the bytes: a read
// that faults would have to be caught, which not every system delivers (qemu's
// user-mode emulation does not), and touching a guard page would disarm it.
bool IsReadable(const void* p, std::size_t size) {
  if (!p) return false;
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t end = at + size;
  if (end < at) return false;
  constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                              PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  while (at < end) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) != sizeof info)
      return false;
    if (info.State != MEM_COMMIT || !(info.Protect & kReadable) || (info.Protect & PAGE_GUARD))
      return false;
    const std::uintptr_t next =
        reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
    if (next <= at) return false;
    at = next;
  }
  return true;
}

}  // namespace zel

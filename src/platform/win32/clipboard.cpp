// The Windows clipboard, opened without an owner window.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "platform/clipboard.h"
#include "platform/win32/win32_backend.h"

namespace zel {

namespace {

// OpenClipboard succeeds again for the thread that holds it open; callers
// rely on a second open failing, so the backend remembers its own.
std::atomic<bool> g_open{false};

}  // namespace

bool ClipboardOpen() {
  if (g_open.load() || !OpenClipboard(nullptr)) return false;
  g_open = true;
  return true;
}

bool ClipboardClose() {
  if (!g_open.exchange(false)) return false;
  return CloseClipboard() != 0;
}

bool ClipboardEmpty() { return g_open.load() && EmptyClipboard() != 0; }

bool ClipboardSetData(std::uint32_t format, MemHandle block) {
  if (!g_open.load() || !block) return false;
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(block));
  if (!SetClipboardData(format, h)) return false;
  win32::NoteBlockHandedOver();
  return true;
}

MemHandle ClipboardGetData(std::uint32_t format) {
  if (!g_open.load()) return 0;
  return static_cast<MemHandle>(reinterpret_cast<std::uintptr_t>(GetClipboardData(format)));
}

bool ClipboardHasFormat(std::uint32_t format) { return IsClipboardFormatAvailable(format) != 0; }

}  // namespace zel

// The Windows clipboard, opened without an owner window.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/clipboard.h"
#include "platform/win32/win32_backend.h"

namespace zel {

namespace {

// OpenClipboard succeeds again for the thread that holds it open; callers
// rely on a second open failing, so the backend remembers its own.
std::atomic<bool> g_open{false};

// Formats whose data is a block of ours; for the count of live blocks only.
std::mutex g_held_mutex;
std::vector<std::uint32_t>& HeldFormats() {
  static std::vector<std::uint32_t> formats;
  return formats;
}

}  // namespace

std::uint32_t win32::ClipboardHeldBlocks() {
  std::lock_guard<std::mutex> lock(g_held_mutex);
  return static_cast<std::uint32_t>(HeldFormats().size());
}

bool ClipboardOpen() {
  if (g_open.load() || !OpenClipboard(nullptr)) return false;
  g_open = true;
  return true;
}

bool ClipboardClose() {
  if (!g_open.exchange(false)) return false;
  return CloseClipboard() != 0;
}

bool ClipboardEmpty() {
  if (!g_open.load() || !EmptyClipboard()) return false;
  std::lock_guard<std::mutex> lock(g_held_mutex);
  HeldFormats().clear();
  return true;
}

bool ClipboardSetData(std::uint32_t format, MemHandle block) {
  if (!g_open.load() || !block) return false;
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(block));
  if (!SetClipboardData(format, h)) return false;
  win32::NoteBlockHandedOver();
  std::lock_guard<std::mutex> lock(g_held_mutex);
  std::vector<std::uint32_t>& held = HeldFormats();
  if (std::find(held.begin(), held.end(), format) == held.end()) held.push_back(format);
  return true;
}

MemHandle ClipboardGetData(std::uint32_t format) {
  if (!g_open.load()) return 0;
  std::uintptr_t value = reinterpret_cast<std::uintptr_t>(GetClipboardData(format));
  return value <= 0xFFFFFFFFu ? static_cast<MemHandle>(value) : 0;
}

bool ClipboardHasFormat(std::uint32_t format) { return IsClipboardFormatAvailable(format) != 0; }

}  // namespace zel

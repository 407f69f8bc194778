// On Windows a script's integer is the address itself; all that can be known
// is what the system says about the memory there.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdint>

#include "platform/memory.h"
#include "platform/outside_memory.h"

namespace zel {

namespace {

bool Executable(const void* code) {
  MEMORY_BASIC_INFORMATION info{};
  if (!code || VirtualQuery(code, &info, sizeof info) != sizeof info) return false;
  const DWORD exec =
      PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return info.State == MEM_COMMIT && (info.Protect & exec) && !(info.Protect & PAGE_GUARD);
}

// How many entries of an object's interface table are checked: those of the
// graphics context (three of every interface, one of its own).
constexpr int kTableEntries = 4;

}  // namespace

const void* ResolveOutsideAddress(std::uint32_t address, std::uint32_t size) {
  const void* p = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
  if (!p || size == 0 || !IsReadable(p, size)) return nullptr;
  return p;
}

// An object is reached through the table at its start, so any readable
// memory is not enough: calling through a table of image bytes would jump
// anywhere. The table must be readable and each entry must point at code.
void* ResolveOutsideObject(std::uint32_t address) {
  void* p = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
  if (!p || !IsReadable(p, sizeof(void*))) return nullptr;
  void* const* table = *static_cast<void* const* const*>(p);
  if (!table || !IsReadable(table, kTableEntries * sizeof(void*))) return nullptr;
  for (int i = 0; i < kTableEntries; ++i)
    if (!Executable(table[i])) return nullptr;
  return p;
}

}  // namespace zel

// On Windows a script's integer is the address itself; all that can be known
// is whether the system lets it be read.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdint>

#include "platform/outside_memory.h"

namespace zel {

const void* ResolveOutsideAddress(std::uint32_t address, std::uint32_t size) {
  const void* p = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
  if (!p || size == 0 || IsBadReadPtr(p, size)) return nullptr;
  return p;
}

void* ResolveOutsideObject(std::uint32_t address) {
  void* p = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
  if (!p || IsBadReadPtr(p, 1)) return nullptr;
  return p;
}

}  // namespace zel

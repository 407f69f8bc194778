// Memory and objects that a script hands over as a 32-bit integer. On
// Windows the integer is the address itself and only its readability can be
// tested; the portable backend, where an address needs not fit 32 bits,
// resolves it through the host's registries (interface/desktop_table.h), and
// anything not registered there is unreadable.
#pragma once
#include <cstdint>

namespace zel {

// The memory of `size` bytes from `address` when all of it may be read;
// null otherwise (also for size 0).
const void* ResolveOutsideAddress(std::uint32_t address, std::uint32_t size);

// A host object (a graphics context) at `address` whose first byte may be
// read; null otherwise.
void* ResolveOutsideObject(std::uint32_t address);

}  // namespace zel

// The module's readability test of outside memory on Windows, against pages
// of every kind: it must answer from what the system says about them,
// without reading them (a read of an unreadable page is a fault that not
// every system turns into an exception, and a read of a guard page disarms
// it). Prints one line for each check that fails, then "readable: N passed,
// N failed"; exits 1 when any failed.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/memory.h"

namespace {

bool GuardArmed(const void* p) {
  MEMORY_BASIC_INFORMATION info{};
  return VirtualQuery(p, &info, sizeof info) == sizeof info && (info.Protect & PAGE_GUARD);
}

}  // namespace

int main() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const std::size_t page = system.dwPageSize;
  // Five pages: read-write, read-only, guarded, no access, reserved only.
  auto* base =
      static_cast<unsigned char*>(VirtualAlloc(nullptr, 5 * page, MEM_RESERVE, PAGE_NOACCESS));
  if (!base || !VirtualAlloc(base, page, MEM_COMMIT, PAGE_READWRITE) ||
      !VirtualAlloc(base + page, page, MEM_COMMIT, PAGE_READONLY) ||
      !VirtualAlloc(base + 2 * page, page, MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD) ||
      !VirtualAlloc(base + 3 * page, page, MEM_COMMIT, PAGE_NOACCESS)) {
    std::printf("readable: cannot lay out the pages (error %lu)\nreadable: 0 passed, 1 failed\n",
                GetLastError());
    return 1;
  }
  unsigned char* const readWrite = base;
  unsigned char* const readOnly = base + page;
  unsigned char* const guarded = base + 2 * page;
  unsigned char* const noAccess = base + 3 * page;
  unsigned char* const reserved = base + 4 * page;

  struct Check {
    const char* what;
    const void* p;
    std::size_t size;
    bool readable;
  };
  const Check checks[] = {
      {"a read-write page", readWrite, page, true},
      {"a read-write and a read-only page together", readWrite, 2 * page, true},
      {"the last byte of a read-only page", readOnly + page - 1, 1, true},
      {"nothing at a readable address", readWrite, 0, true},
      {"a read-only page and the first byte of a guarded one", readOnly, page + 1, false},
      {"a guarded page", guarded, 1, false},
      {"a committed page without access", noAccess, 1, false},
      {"a reserved page", reserved, 1, false},
      {"null", nullptr, 1, false},
      {"a size that wraps around the address space", readOnly, SIZE_MAX, false},
  };
  int passed = 0, failed = 0;
  for (const Check& c : checks) {
    if (zel::IsReadable(c.p, c.size) == c.readable) {
      ++passed;
    } else {
      ++failed;
      std::printf("FAILED: %s: readable is %s\n", c.what, c.readable ? "false" : "true");
    }
  }
  if (GuardArmed(guarded)) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAILED: asking about the guarded page disarmed its guard\n");
  }
  VirtualFree(base, 0, MEM_RELEASE);
  std::printf("readable: %d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}

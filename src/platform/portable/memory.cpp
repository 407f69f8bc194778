// Movable blocks for a platform without global memory handles: a table of
// live blocks, each named by a 32-bit handle of slot index and generation, so
// that a freed or invented handle is recognised instead of dereferenced.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/memory.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zel {

namespace {

struct Slot {
  void* data = nullptr;
  std::uint32_t size = 0;
  std::uint32_t locks = 0;
  std::uint32_t generation = 1;
  bool live = false;
};

// Handle layout: low 20 bits slot index + 1, high 12 bits generation.
constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kGenerationMask = (1u << (32 - kIndexBits)) - 1;

std::mutex g_mutex;
std::vector<Slot>& Slots() {
  static std::vector<Slot> slots;
  return slots;
}
std::vector<std::uint32_t>& FreeSlots() {
  static std::vector<std::uint32_t> free_slots;
  return free_slots;
}

Slot* Find(MemHandle h) {
  std::uint32_t index = h & kIndexMask;
  if (index == 0) return nullptr;
  std::vector<Slot>& slots = Slots();
  if (index > slots.size()) return nullptr;
  Slot& s = slots[index - 1];
  if (!s.live || s.generation != (h >> kIndexBits)) return nullptr;
  return &s;
}

// An image-sized block asks for huge pages on its whole 2 MB stretches
// before its first touch: fresh pages then cost a fault each 2 MB instead of
// each 4 KB, a large part of a whole save.
void PreferHugePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (start + size) & ~(kHuge - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

MemHandle MemAlloc(std::uint32_t size) {
  if (size == 0 || FaultFires(Fault::MemAlloc)) return 0;
  void* data = std::calloc(1, size);
  if (!data) return 0;
  PreferHugePages(data, size);
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<Slot>& slots = Slots();
  std::vector<std::uint32_t>& free_slots = FreeSlots();
  std::uint32_t index;
  if (!free_slots.empty()) {
    index = free_slots.back();
    free_slots.pop_back();
  } else {
    if (slots.size() >= kIndexMask) {
      std::free(data);
      return 0;
    }
    slots.emplace_back();
    index = static_cast<std::uint32_t>(slots.size());
  }
  Slot& s = slots[index - 1];
  s.data = data;
  s.size = size;
  s.locks = 0;
  s.live = true;
  return (s.generation << kIndexBits) | index;
}

void* MemLock(MemHandle h) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Slot* s = Find(h);
  if (!s) return nullptr;
  ++s->locks;
  return s->data;
}

bool MemUnlock(MemHandle h) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Slot* s = Find(h);
  if (!s || s->locks == 0) return false;
  --s->locks;
  return true;
}

std::uint32_t MemSize(MemHandle h) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Slot* s = Find(h);
  return s ? s->size : 0;
}

std::uint32_t MemLockCount(MemHandle h) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Slot* s = Find(h);
  return s ? s->locks : 0;
}

std::uint32_t MemLiveBlockCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<std::uint32_t>(Slots().size() - FreeSlots().size());
}

void MemFree(MemHandle h) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Slot* s = Find(h);
  if (!s) return;
  std::free(s->data);
  s->data = nullptr;
  s->size = 0;
  s->locks = 0;
  s->live = false;
  s->generation = (s->generation % kGenerationMask) + 1;  // never 0: handle 0 stays "none"
  FreeSlots().push_back(h & kIndexMask);
}

void* HeapAllocZeroed(std::size_t size) {
  if (FaultFires(Fault::HeapAlloc)) return nullptr;
  return std::calloc(1, size);
}

void HeapRelease(void* p) { std::free(p); }

void* ScratchAlloc(std::size_t size) {
  if (FaultFires(Fault::ScratchAlloc)) return nullptr;
  return std::malloc(size ? size : 1);
}

void ScratchFree(void* p) { std::free(p); }

bool IsReadable(const void* p, std::size_t) { return p != nullptr; }

}  // namespace zel

/*
 * Keeps one process-wide count of live host objects. The reference templates beside it raise and
 * lower the count, and so does the module's allocator, whose every non-null block counts as one
 * object until it is freed.
 */
#include "host_objects.h"

#include <cstdlib>

namespace zelhost {

namespace {

long g_liveObjects = 0;

void* ZEL_COM AllocatorAlloc(zel::HostAllocator*, std::uint32_t size) {
  void* p = std::calloc(1, size ? size : 1);
  if (p) CountObjectMade();
  return p;
}

void ZEL_COM AllocatorFree(zel::HostAllocator*, void* p) {
  if (!p) return;
  CountObjectGone();
  std::free(p);
}

}  // namespace

void CountObjectMade() { ++g_liveObjects; }
void CountObjectGone() { --g_liveObjects; }
long LiveObjectCount() { return g_liveObjects; }

const zel::HostAllocatorOps kAllocatorOps = {
    NoQueryInterface<zel::HostAllocator>, FixedAddRef<zel::HostAllocator>,
    FixedRelease<zel::HostAllocator>, AllocatorAlloc, AllocatorFree};

}  // namespace zelhost

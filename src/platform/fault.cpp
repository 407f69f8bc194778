// Test-only fault injection, shared by every backend.
#include <array>
#include <atomic>

#include "platform/memory.h"

namespace zel {

namespace {
constexpr std::size_t kKinds = 6;
std::array<std::atomic<int>, kKinds> g_countdown = {-1, -1, -1, -1, -1, -1};
}  // namespace

void InjectFault(Fault kind, int after) {
  g_countdown[static_cast<std::size_t>(kind)].store(after);
}

bool FaultFires(Fault kind) {
  std::atomic<int>& c = g_countdown[static_cast<std::size_t>(kind)];
  int v = c.load();
  if (v < 0) return false;
  c.store(v - 1);
  return v == 0;
}

}  // namespace zel

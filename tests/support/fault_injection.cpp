// Fault injection for the test programs: linked into each of them, this
// FaultFires takes the place of the module's own, which never fires.
#include "platform/fault.h"

#include <array>
#include <atomic>

namespace zel {

namespace {

constexpr std::size_t kKinds = static_cast<std::size_t>(Fault::AnyFileOp) + 1;
// Calls left before the failing one, plus one: zero (the start) is disarmed.
std::array<std::atomic<int>, kKinds> g_countdown{};
std::array<std::atomic<int>, kKinds> g_calls{};

bool Consume(Fault kind) {
  const std::size_t i = static_cast<std::size_t>(kind);
  g_calls[i].fetch_add(1);
  const int v = g_countdown[i].load();
  if (v <= 0) return false;
  g_countdown[i].store(v - 1);
  return v == 1;
}

Fault GroupOf(Fault kind) {
  switch (kind) {
    case Fault::MemAlloc:
    case Fault::HeapAlloc:
    case Fault::ScratchAlloc:
      return Fault::AnyAlloc;
    case Fault::FileWrite:
    case Fault::FileClose:
    case Fault::FileCreate:
    case Fault::FileSeek:
    case Fault::FileReplace:
      return Fault::AnyFileOp;
    default:
      return kind;
  }
}

}  // namespace

void InjectFault(Fault kind, int after) {
  g_countdown[static_cast<std::size_t>(kind)].store(after < 0 ? 0 : after + 1);
}

void DisarmAllFaults() {
  for (auto& c : g_countdown) c.store(0);
}

bool FaultFires(Fault kind) {
  const bool own = Consume(kind);
  const Fault group = GroupOf(kind);
  const bool grouped = group != kind && Consume(group);
  return own || grouped;
}

int FaultCount(Fault kind) { return g_calls[static_cast<std::size_t>(kind)].load(); }

void ResetFaultCounts() {
  for (auto& c : g_calls) c.store(0);
}

}  // namespace zel

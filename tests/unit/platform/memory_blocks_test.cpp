// Movable memory blocks named by 32-bit handles: a handle that names no live
// block is recognised, never dereferenced.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory.h"

namespace zel {
namespace {

// A new block reads back as zeros. MemLock returns the same pointer each time and counts the
// locks, and MemUnlock returns false once the count is 0. MemAlloc(0) gives handle 0.
TEST(MemoryBlocks, ZeroedBlockWithCountedLocks) {
  MemHandle h = MemAlloc(100);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(MemSize(h), 100u);
  auto* p = static_cast<std::uint8_t*>(MemLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  std::memset(p, 0xAB, 100);
  EXPECT_EQ(MemLock(h), p) << "a second lock sees the same block";
  EXPECT_EQ(MemLockCount(h), 2u);
  EXPECT_TRUE(MemUnlock(h));
  EXPECT_TRUE(MemUnlock(h));
  EXPECT_EQ(MemLockCount(h), 0u);
  EXPECT_FALSE(MemUnlock(h)) << "unlocking an unlocked block";
  auto* again = static_cast<std::uint8_t*>(MemLock(h));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again[99], 0xAB);
  MemUnlock(h);
  MemFree(h);
  EXPECT_EQ(MemAlloc(0), 0u);
}

TEST(MemoryBlocks, HandlesThatNameNoLiveBlockFail) {
  MemHandle freed = MemAlloc(16);
  ASSERT_NE(freed, 0u);
  MemFree(freed);
  // The freed slot is likely reused at once; the old handle must still be dead.
  MemHandle reused = MemAlloc(32);
  ASSERT_NE(reused, 0u);
  // Even if the slot is reused, the new handle differs from the freed one.
  EXPECT_NE(reused, freed);
  for (MemHandle dead : {MemHandle{0}, freed, MemHandle{0xDEADBEEF}, MemHandle{0xFFFFFFFF},
                         MemHandle{reused ^ 0x80000000u}}) {
    SCOPED_TRACE(dead);
    EXPECT_EQ(MemLock(dead), nullptr);
    EXPECT_EQ(MemSize(dead), 0u);
    EXPECT_FALSE(MemUnlock(dead));
    EXPECT_EQ(MemLockCount(dead), 0u);
    MemFree(dead);  // ignored
  }
  // The live block still has its size after every dead handle was freed.
  EXPECT_EQ(MemSize(reused), 32u) << "freeing dead handles touched a live block";
  MemFree(reused);
}

// MemFree ends a block even while it is locked twice; after that the handle is dead.
TEST(MemoryBlocks, FreeWhileLockedEndsTheBlock) {
  MemHandle h = MemAlloc(8);
  ASSERT_NE(MemLock(h), nullptr);
  ASSERT_NE(MemLock(h), nullptr);
  MemFree(h);
  EXPECT_EQ(MemSize(h), 0u);
  EXPECT_EQ(MemLock(h), nullptr);
  EXPECT_FALSE(MemUnlock(h));
}

// BlockLock unlocks at scope end and tests false on a dead handle. OwnedBlock frees at scope end
// unless release() hands the handle back, after which reset() frees nothing.
TEST(MemoryBlocks, GuardsUnlockAndFreeAtScopeEnd) {
  MemHandle h = MemAlloc(8);
  {
    OwnedBlock owner(h);
    {
      BlockLock lock(h);
      ASSERT_TRUE(lock);
      EXPECT_EQ(MemLockCount(h), 1u);
    }
    EXPECT_EQ(MemLockCount(h), 0u);
    BlockLock dead(0xDEADBEEF);
    EXPECT_FALSE(dead);
  }
  EXPECT_EQ(MemSize(h), 0u);

  OwnedBlock kept(MemAlloc(8));
  MemHandle released = kept.release();
  kept.reset();
  EXPECT_EQ(MemSize(released), 8u);
  MemFree(released);
}

TEST(FaultInjection, FailsExactlyTheCallAfterTheCount) {
  // InjectFault(kind, n) lets n calls succeed and fails only the next one: with 2, the third
  // MemAlloc returns 0 and the fourth works.
  InjectFault(Fault::MemAlloc, 2);
  MemHandle a = MemAlloc(4), b = MemAlloc(4), c = MemAlloc(4), d = MemAlloc(4);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_EQ(c, 0u);
  EXPECT_NE(d, 0u) << "a fault fires once";
  MemFree(a);
  MemFree(b);
  MemFree(d);
  InjectFault(Fault::ScratchAlloc, 0);
  // -1 disarms a fault armed with 0 before it fires, so the next ScratchAlloc succeeds.
  InjectFault(Fault::ScratchAlloc, -1);
  void* p = ScratchAlloc(4);
  EXPECT_NE(p, nullptr) << "-1 disarms";
  ScratchFree(p);
}

}  // namespace
}  // namespace zel

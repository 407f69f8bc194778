// Integers handed over by scripts resolve only to what the host registered.
#include "platform/outside_memory.h"

#include <gtest/gtest.h>

#include "interface/desktop_table.h"

namespace {

TEST(OutsideMemory, ResolvesOnlyInsideRegisteredRanges) {
  unsigned char bytes[100] = {};
  unsigned char other[10] = {};
  // Two separate ranges, each of which must get a nonzero integer.
  const std::uint32_t a = zel::RegisterReadableMemory(bytes, sizeof bytes);
  const std::uint32_t b = zel::RegisterReadableMemory(other, sizeof other);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(zel::ResolveOutsideAddress(a, 100), bytes);
  // A start and length resolve only while they stay within the 100 bytes: a + 99 for 1 byte is the
  // last one, while a + 100, or a length of 101 from a, runs past it.
  EXPECT_EQ(zel::ResolveOutsideAddress(a + 99, 1), bytes + 99);
  EXPECT_EQ(zel::ResolveOutsideAddress(a + 40, 60), bytes + 40);
  EXPECT_EQ(zel::ResolveOutsideAddress(a, 101), nullptr);
  EXPECT_EQ(zel::ResolveOutsideAddress(a + 100, 1), nullptr);  // the gap behind it
  EXPECT_EQ(zel::ResolveOutsideAddress(a - 1, 1), nullptr);
  // A zero length resolves to nothing, even at a valid start.
  EXPECT_EQ(zel::ResolveOutsideAddress(a, 0), nullptr);
  EXPECT_EQ(zel::ResolveOutsideAddress(b, 10), other);
  // 0xFFFFFFF0 plus 0x20 runs past the top of 32 bits and is refused.
  EXPECT_EQ(zel::ResolveOutsideAddress(0xFFFFFFF0u, 0x20), nullptr);
  // Memory is no object, and an object no memory.
  EXPECT_EQ(zel::ResolveOutsideObject(a), nullptr);
  const std::uint32_t o = zel::RegisterOutsideObject(bytes);
  EXPECT_EQ(zel::ResolveOutsideObject(o), bytes);
  EXPECT_EQ(zel::ResolveOutsideAddress(o, 1), nullptr);
  // Unregistering one range or object leaves the others resolvable, as b shows below.
  zel::UnregisterReadableMemory(a);
  zel::UnregisterOutsideObject(o);
  EXPECT_EQ(zel::ResolveOutsideAddress(a, 1), nullptr);
  EXPECT_EQ(zel::ResolveOutsideObject(o), nullptr);
  EXPECT_EQ(zel::ResolveOutsideAddress(b, 10), other);
  zel::UnregisterReadableMemory(b);
}

}  // namespace

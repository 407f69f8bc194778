// The clipboard transfer: private copies in both directions, and the
// clipboard left as it was when a transfer cannot happen.
#include <gtest/gtest.h>

#include <cstring>

#include "image/clipboard.h"
#include "platform/clipboard.h"
#include "platform/memory.h"

namespace {

using namespace zel;

MemHandle BlockOf(const char* text) {
  const std::uint32_t size = static_cast<std::uint32_t>(std::strlen(text) + 1);
  MemHandle h = MemAlloc(size);
  BlockLock lock(h);
  std::memcpy(lock.get(), text, size);
  return h;
}

std::string Contents(MemHandle h) {
  BlockLock lock(h);
  if (!lock) return "<dead>";
  return std::string(static_cast<const char*>(lock.get()), MemSize(h) - 1);
}

// What the clipboard holds as CF_DIB, read directly; "" when nothing.
std::string ClipboardDIB() {
  if (!ClipboardOpen()) return "<cannot open>";
  const MemHandle h = ClipboardGetData(kClipboardDIB);
  std::string s = h ? Contents(h) : "";
  ClipboardClose();
  return s;
}

void SetClipboard(std::uint32_t format, const char* text) {
  ASSERT_TRUE(ClipboardOpen());
  ClipboardEmpty();
  ASSERT_TRUE(ClipboardSetData(format, BlockOf(text)));
  ClipboardClose();
}

class ClipboardTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ClipboardOpen());
    ClipboardEmpty();
    ClipboardClose();
  }
  void TearDown() override { InjectFault(Fault::MemAlloc, -1); }
};

TEST_F(ClipboardTransfer, PutPlacesAPrivateCopyAndLeavesTheCallersBlock) {
  OwnedBlock mine(BlockOf("first image"));
  SetClipboard(kClipboardText, "old text");
  ASSERT_EQ(PutDIBOnClipboard(mine.get()), zel::Result::Ok);
  EXPECT_EQ(Contents(mine.get()), "first image");
  EXPECT_EQ(MemLockCount(mine.get()), 0u);
  EXPECT_EQ(ClipboardDIB(), "first image");
  // The text described the older contents and went with them.
  EXPECT_FALSE(ClipboardHasFormat(kClipboardText));

  // Changing our block afterwards does not reach the clipboard's copy.
  {
    BlockLock lock(mine.get());
    static_cast<char*>(lock.get())[0] = 'F';
  }
  EXPECT_EQ(ClipboardDIB(), "first image");

  // A second put replaces the first copy without leaking it.
  const std::uint32_t live = MemLiveBlockCount();
  OwnedBlock second(BlockOf("second"));
  ASSERT_EQ(PutDIBOnClipboard(second.get()), zel::Result::Ok);
  EXPECT_EQ(MemLiveBlockCount(), live + 1);
  EXPECT_EQ(ClipboardDIB(), "second");
}

TEST_F(ClipboardTransfer, PutThatCannotHappenLeavesTheClipboardAsItWas) {
  OwnedBlock mine(BlockOf("new"));
  SetClipboard(kClipboardDIB, "kept");
  const std::uint32_t live = MemLiveBlockCount();

  // A dead block, an empty handle and a failed copy: nothing to place.
  MemHandle dead = BlockOf("gone");
  MemFree(dead);
  EXPECT_EQ(PutDIBOnClipboard(dead), zel::Result::Failed);
  EXPECT_EQ(PutDIBOnClipboard(0), zel::Result::Failed);
  InjectFault(Fault::MemAlloc, 0);
  EXPECT_EQ(PutDIBOnClipboard(mine.get()), zel::Result::Failed);
  InjectFault(Fault::MemAlloc, -1);

  // Someone else has it open: the copy made for it is freed again.
  ASSERT_TRUE(ClipboardOpen());
  EXPECT_EQ(PutDIBOnClipboard(mine.get()), zel::Result::Failed);
  ClipboardClose();

  EXPECT_EQ(ClipboardDIB(), "kept");
  EXPECT_EQ(MemLiveBlockCount(), live);
}

TEST_F(ClipboardTransfer, GetHandsOutACopyTheCallerOwns) {
  SetClipboard(kClipboardDIB, "on the clipboard");
  MemHandle got = 123;
  ASSERT_EQ(GetDIBFromClipboard(&got), zel::Result::Ok);
  OwnedBlock owned(got);
  ASSERT_NE(got, 0u);
  EXPECT_EQ(Contents(got), "on the clipboard");
  // Freeing ours leaves the clipboard's intact.
  owned.reset();
  EXPECT_EQ(ClipboardDIB(), "on the clipboard");
  // And the clipboard is closed again: another caller can open it.
  EXPECT_TRUE(ClipboardOpen());
  ClipboardClose();
}

TEST_F(ClipboardTransfer, GetWithoutAnImage) {
  struct Case {
    const char* name;
    bool textOnly;
    bool heldOpen;
    bool copyFails;
    zel::Result result;
  };
  const Case cases[] = {
      {"text only", true, false, false, zel::Result::Ok},
      {"held open by another", false, true, false, zel::Result::Failed},
      {"copy cannot be made", false, false, true, zel::Result::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetClipboard(c.textOnly ? kClipboardText : kClipboardDIB, "data");
    if (c.heldOpen) {
      ASSERT_TRUE(ClipboardOpen());
    }
    if (c.copyFails) InjectFault(Fault::MemAlloc, 0);
    MemHandle got = 99;
    EXPECT_EQ(GetDIBFromClipboard(&got), c.result);
    EXPECT_EQ(got, 0u);
    InjectFault(Fault::MemAlloc, -1);
    if (c.heldOpen) ClipboardClose();
    // Never left open behind the caller's back.
    EXPECT_TRUE(ClipboardOpen());
    ClipboardClose();
  }
}

TEST_F(ClipboardTransfer, CopyGlobalBlockCopiesTheWholeBlock) {
  OwnedBlock src(MemAlloc(7));
  {
    BlockLock lock(src.get());
    std::memcpy(lock.get(), "a\0b\0c\0d", 7);
  }
  OwnedBlock copy(CopyGlobalBlock(src.get()));
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), src.get());
  ASSERT_EQ(MemSize(copy.get()), 7u);
  BlockLock a(src.get()), b(copy.get());
  EXPECT_EQ(std::memcmp(a.get(), b.get(), 7), 0);
  EXPECT_EQ(CopyGlobalBlock(0), 0u);
}

}  // namespace

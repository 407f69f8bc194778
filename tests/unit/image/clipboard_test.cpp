// The clipboard transfer: the image handed over whole, private copies
// coming back, outside data checked before it is used, and the clipboard
// left as it was when a transfer cannot happen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/clipboard.h"
#include "platform/clipboard.h"
#include "platform/memory.h"

namespace {

using namespace zel;

MemHandle BlockOf(const std::string& bytes) {
  const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
  MemHandle h = MemAlloc(size);
  BlockLock lock(h);
  std::memcpy(lock.get(), bytes.data(), size);
  return h;
}

std::string Contents(MemHandle h) {
  BlockLock lock(h);
  if (!lock) return "<dead>";
  return std::string(static_cast<const char*>(lock.get()), MemSize(h));
}

// A 3 x 2 24-bit image whose rows carry the seed, as a packed DIB.
Image Picture(std::uint8_t seed) {
  Image image = AllocImage(3, 2, 24, kModelLimits);
  EXPECT_TRUE(image);
  if (image) {
    for (std::uint32_t i = 0; i < image->biSizeImage; ++i)
      image.bits()[i] = static_cast<std::uint8_t>(seed + i);
  }
  return image;
}

std::string Bytes(const Image& image) {
  return std::string(reinterpret_cast<const char*>(image.get()), DIBPackedSize(image.get()));
}

// What the clipboard holds as CF_DIB, read directly; "" when nothing.
std::string ClipboardDIB() {
  if (!ClipboardOpen()) return "<cannot open>";
  const MemHandle h = ClipboardGetData(kClipboardDIB);
  std::string s = h ? Contents(h) : "";
  ClipboardClose();
  return s;
}

void SetClipboard(std::uint32_t format, const std::string& bytes) {
  ASSERT_TRUE(ClipboardOpen());
  ClipboardEmpty();
  ASSERT_TRUE(ClipboardSetData(format, BlockOf(bytes)));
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

TEST_F(ClipboardTransfer, PutHandsTheImageOverUnlockedAndReplacesWhatWasThere) {
  Image first = Picture(1);
  const std::string bytes = Bytes(first);
  const MemHandle block = first.handle();
  SetClipboard(kClipboardText, "old text");
  ASSERT_EQ(PutImageOnClipboard(std::move(first)), zel::Result::Ok);
  EXPECT_EQ(ClipboardDIB(), bytes);
  // The clipboard owns the very block now, and nothing holds it locked.
  EXPECT_EQ(MemLockCount(block), 0u);
  // The text described the older contents and went with them.
  EXPECT_FALSE(ClipboardHasFormat(kClipboardText));

  // A second put replaces the first image without leaking it.
  const std::uint32_t live = MemLiveBlockCount();
  Image second = Picture(7);
  const std::string secondBytes = Bytes(second);
  ASSERT_EQ(PutImageOnClipboard(std::move(second)), zel::Result::Ok);
  EXPECT_EQ(MemLiveBlockCount(), live);
  EXPECT_EQ(ClipboardDIB(), secondBytes);
}

TEST_F(ClipboardTransfer, PutThatCannotHappenFreesTheImageAndLeavesTheClipboard) {
  SetClipboard(kClipboardDIB, "kept");
  const std::uint32_t live = MemLiveBlockCount();

  // No image (one whose allocation failed, say): nothing to place.
  EXPECT_EQ(PutImageOnClipboard(Image()), zel::Result::Failed);
  EXPECT_EQ(PutImageOnClipboard(Image::Failure(Result::AllocImage)), zel::Result::Failed);

  // Someone else has it open: the image given is freed all the same.
  ASSERT_TRUE(ClipboardOpen());
  EXPECT_EQ(PutImageOnClipboard(Picture(3)), zel::Result::Failed);
  ClipboardClose();

  EXPECT_EQ(ClipboardDIB(), "kept");
  EXPECT_EQ(MemLiveBlockCount(), live);
}

TEST_F(ClipboardTransfer, GetHandsOutACopyTheCallerOwns) {
  const std::string bytes = Bytes(Picture(5));
  SetClipboard(kClipboardDIB, bytes);
  Image got = GetImageFromClipboard(kModelLimits);
  ASSERT_EQ(got.result(), zel::Result::Ok);
  EXPECT_EQ(Bytes(got), bytes);
  // Changing or freeing ours leaves the clipboard's intact.
  got.bits()[0] ^= 0xFF;
  EXPECT_EQ(ClipboardDIB(), bytes);
  got.reset();
  EXPECT_EQ(ClipboardDIB(), bytes);
  // And the clipboard is closed again: another caller can open it.
  EXPECT_TRUE(ClipboardOpen());
  ClipboardClose();
}

TEST_F(ClipboardTransfer, GetWithoutAnImageTheModuleCanRead) {
  const std::string picture = Bytes(Picture(9));
  std::string tooTall = picture;
  tooTall[8] = 3;  // biHeight 3: the rows reach past the block
  struct Case {
    const char* name;
    std::uint32_t format;
    std::string data;
    bool heldOpen;
    bool copyFails;
    zel::Result result;
  };
  const Case cases[] = {
      {"text only", kClipboardText, "data", false, false, zel::Result::ClipboardEmpty},
      {"held open by another", kClipboardDIB, picture, true, false, zel::Result::Failed},
      {"copy cannot be made", kClipboardDIB, picture, false, true, zel::Result::Failed},
      {"not an image", kClipboardDIB, "data", false, false, zel::Result::BadOutsideImage},
      {"rows beyond the data", kClipboardDIB, tooTall, false, false, zel::Result::BadOutsideImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetClipboard(c.format, c.data);
    const std::uint32_t live = MemLiveBlockCount();
    if (c.heldOpen) {
      ASSERT_TRUE(ClipboardOpen());
    }
    if (c.copyFails) InjectFault(Fault::MemAlloc, 0);
    const Image got = GetImageFromClipboard(kModelLimits);
    EXPECT_EQ(got.result(), c.result);
    EXPECT_FALSE(got);
    InjectFault(Fault::MemAlloc, -1);
    if (c.heldOpen) ClipboardClose();
    EXPECT_EQ(MemLiveBlockCount(), live);
    // Never left open behind the caller's back.
    EXPECT_TRUE(ClipboardOpen());
    ClipboardClose();
  }
}

TEST_F(ClipboardTransfer, CopyGlobalBlockCopiesTheWholeBlock) {
  OwnedBlock src(BlockOf(std::string("a\0b\0c\0d", 7)));
  OwnedBlock copy = CopyGlobalBlock(src.get());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), src.get());
  EXPECT_EQ(Contents(copy.get()), std::string("a\0b\0c\0d", 7));
  EXPECT_FALSE(CopyGlobalBlock(0));
  InjectFault(Fault::MemAlloc, 0);
  EXPECT_FALSE(CopyGlobalBlock(src.get()));
}

}  // namespace

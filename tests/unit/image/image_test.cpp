// The owning image type: what its makers answer, that it is locked while held
// and freed on every path, and how it hands its block over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "image/image.h"

namespace {

using namespace zel;

// The count of live blocks is taken before each test and compared after it, so any block left
// unfreed on any path fails the test that leaked it.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override { live_ = MemLiveBlockCount(); }
  void TearDown() override {
    // Allocation faults are switched off before the count is checked, so a test that stops between
    // injecting and clearing a fault cannot make the next test's allocations fail.
    InjectFault(Fault::MemAlloc, -1);
    EXPECT_EQ(MemLiveBlockCount(), live_) << "a block outlived its Image";
  }
  std::uint32_t live_ = 0;
};

TEST_F(ImageTest, MadeImagesAreLockedWhileHeldAndFreedAfter) {
  struct Case {
    int width, height;
    unsigned bits;
    std::uint32_t colours, stride;
  };
  // Rows are padded to whole 32-bit words: 5 pixels at 16 bits is 10 bytes, padded to 12. At 8
  // bits the block is 40 + 4 * 256 + 8 * 3 = 1088 bytes.
  const Case cases[] = {{5, 3, 1, 2, 4},   {5, 3, 4, 16, 4},  {5, 3, 8, 256, 8},
                        {5, 3, 16, 0, 12}, {5, 3, 24, 0, 16}, {5, 3, 32, 0, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    MemHandle block = 0;
    {
      const Image image = AllocImage(c.width, c.height, c.bits, kModelLimits);
      ASSERT_EQ(image.result(), Result::Ok);
      block = image.handle();
      // A made image stays locked exactly once for as long as it is held.
      EXPECT_EQ(MemLockCount(block), 1u);
      EXPECT_EQ(image->biBitCount, c.bits);
      EXPECT_EQ(image->biClrUsed, c.colours);
      EXPECT_EQ(image->biSizeImage, c.stride * 3);
      EXPECT_EQ(MemSize(block), 40 + 4 * c.colours + c.stride * 3);
      EXPECT_EQ(image.bits(), reinterpret_cast<std::uint8_t*>(image.get()) + 40 + 4 * c.colours);
    }
    // A block size of 0 after the Image leaves scope shows that its block was freed.
    EXPECT_EQ(MemSize(block), 0u) << "freed with its Image";
  }
}

// Every refusal is a result, never an abort, and nothing is left behind.
TEST_F(ImageTest, RefusalsAndAllocationFailureAreResults) {
  struct Case {
    const char* why;
    std::int32_t width, height;
    unsigned bits;
    bool failAlloc;
    Result result;
  };
  // The last size case is a 4-wide 8-bit image: 4 * 1073741696 = 2^32 - 512 bytes of rows, and the
  // 1064 bytes of header and table take the block past 2^32. Only depths 1, 4, 8, 16, 24 and 32
  // appear among the accepted cases, and 2, 15 and 0 give Depth.
  const Case cases[] = {
      {"no pixels", 0, 0, 24, false, Result::AllocImage},
      {"negative width", -4, 4, 24, false, Result::AllocImage},
      {"negative height", 4, -4, 8, false, Result::AllocImage},
      {"rows past 32 bits", 0x7FFFFFFF, 1, 32, false, Result::AllocImage},
      {"image past 32 bits", 65536, 65536, 32, false, Result::AllocImage},
      {"width x bits + 31 reaches 2^32", 0x08000000, 1, 32, false, Result::AllocImage},
      {"4-bit row bits reach 2^32", 0x40000000, 4, 4, false, Result::AllocImage},
      {"stride x height reaches 2^32", 65536, 65536, 8, false, Result::AllocImage},
      {"rows fit, header and table push the block past 2^32", 4, 1073741696, 8, false,
       Result::AllocImage},
      {"2 bits", 4, 4, 2, false, Result::Depth},
      {"15 bits", 5, 5, 15, false, Result::Depth},
      {"0 bits", 5, 5, 0, false, Result::Depth},
      {"allocation fails", 4, 4, 8, true, Result::AllocImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.failAlloc) InjectFault(Fault::MemAlloc, 0);
    const Image image = AllocImage(c.width, c.height, c.bits, kModelLimits);
    // The fault is cleared right after the call, so only the case that asks for it sees a failed
    // allocation.
    InjectFault(Fault::MemAlloc, -1);
    // A refused image is false, holds a null pointer and a zero handle, and still reports why it
    // failed.
    EXPECT_FALSE(image);
    EXPECT_EQ(image.result(), c.result);
    EXPECT_EQ(image.get(), nullptr);
    EXPECT_EQ(image.handle(), 0u);
  }
}

// An image over a limit is refused before the system is asked for memory:
// the allocation, made to fail here, is never reached.
TEST_F(ImageTest, LimitsRefuseBeforeAllocating) {
  struct Case {
    const char* why;
    std::int32_t width, height;
    unsigned bits;
    ImageLimits limits;
    Result result;
  };
  // 100 x 100 at 24 bits: 10000 pixels in a block of 40 + 30000 bytes.
  const Case cases[] = {
      {"one pixel over", 100, 100, 24, {9999, 30040}, Result::PixelLimit},
      {"one byte over", 100, 100, 24, {10000, 30039}, Result::MemoryLimit},
      {"pixels judged first", 100, 100, 24, {1, 1}, Result::PixelLimit},
      {"the colour table counts", 10, 10, 8, {100, 40 + 1024 + 120 - 1}, Result::MemoryLimit},
      {"over a limit and past the model", 65536, 65536, 32, {1u << 30, ~0ull}, Result::PixelLimit},
      {"at both limits: allocated", 100, 100, 24, {10000, 30040}, Result::AllocImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Every allocation here is made to fail, so a case that passes the limits shows AllocImage
    // instead of succeeding. The last case thereby shows that sizes equal to the limits are
    // allowed.
    InjectFault(Fault::MemAlloc, 0);
    const Image image = AllocImage(c.width, c.height, c.bits, c.limits);
    InjectFault(Fault::MemAlloc, -1);
    EXPECT_EQ(image.result(), c.result);
  }
  const Image source = AllocImage(10, 10, 24, kModelLimits);
  ASSERT_TRUE(source);
  InjectFault(Fault::MemAlloc, 0);
  // The 10 x 10 24-bit source has a stride of 32, so a copy needs 40 + 320 bytes and 100 pixels.
  // One less of either is refused before allocating.
  EXPECT_EQ(DuplicateImage(source.get(), {99, ~0ull}).result(), Result::PixelLimit);
  EXPECT_EQ(DuplicateImage(source.get(), {100, 40 + 320 - 1}).result(), Result::MemoryLimit);
  InjectFault(Fault::MemAlloc, -1);
  EXPECT_TRUE(DuplicateImage(source.get(), {100, 40 + 320}));
}

TEST_F(ImageTest, LikeAModelKeepsItsDepthAndMasks) {
  struct {
    BitmapInfoHeader header;
    std::uint32_t masks[3];
  } model = {{40, 1, 1, 1, 16, kBiBitfields, 0, 0, 0, 0, 0}, {0xF800, 0x07E0, 0x001F}};
  const Image image = AllocImageLike(3, 2, &model.header, kModelLimits);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->biCompression, kBiBitfields);
  EXPECT_EQ(std::memcmp(DIBBitfieldMasks(image.get()), model.masks, 12), 0);
  // The rows start after the 40-byte header and the 12 mask bytes.
  EXPECT_EQ(image.bits(), reinterpret_cast<std::uint8_t*>(image.get()) + 52);
}

TEST_F(ImageTest, MovingPassesOwnershipOnce) {
  Image a = AllocImage(2, 2, 24, kModelLimits);
  ASSERT_TRUE(a);
  const MemHandle block = a.handle();
  Image b = std::move(a);
  EXPECT_FALSE(a);
  EXPECT_EQ(b.handle(), block);
  // Moving hands over the lock with the block, so the count stays 1 and the moved-from image is
  // empty.
  EXPECT_EQ(MemLockCount(block), 1u);
  // Assigning over a held image frees the one it held.
  Image c = AllocImage(2, 2, 8, kModelLimits);
  const MemHandle other = c.handle();
  c = std::move(b);
  EXPECT_EQ(MemSize(other), 0u);
  EXPECT_EQ(c.handle(), block);
  // Assigning a failure frees the block that was held and takes on the failure's result.
  c = Image::Failure(Result::CaptureFailed);
  EXPECT_EQ(MemSize(block), 0u);
  EXPECT_EQ(c.result(), Result::CaptureFailed);
}

TEST_F(ImageTest, ReleaseHandsOverAnUnlockedBlock) {
  Image image = AllocImage(2, 2, 24, kModelLimits);
  const MemHandle block = image.release();
  ASSERT_NE(block, 0u);
  EXPECT_FALSE(image);
  // A released block is unlocked but still allocated, at 40 + 2 * 8 bytes. The test frees it
  // itself so that the live count in TearDown still balances.
  EXPECT_EQ(MemLockCount(block), 0u);
  EXPECT_EQ(MemSize(block), 40u + 16u);  // still live: the caller's now
  MemFree(block);
  // Releasing an empty image gives the zero handle.
  EXPECT_EQ(Image().release(), 0u);
}

TEST_F(ImageTest, AdoptLocksOrFreesWhatItIsGiven) {
  const Image adopted = Image::Adopt(MemAlloc(64));
  EXPECT_TRUE(adopted);
  EXPECT_EQ(MemLockCount(adopted.handle()), 1u);
  EXPECT_EQ(Image::Adopt(0).result(), Result::AllocImage);
  const MemHandle dead = MemAlloc(8);
  MemFree(dead);
  // A handle that was already freed cannot be locked, so adopting it gives Lock, not AllocImage.
  EXPECT_EQ(Image::Adopt(dead).result(), Result::Lock);
  // Failure never claims success.
  EXPECT_EQ(Image::Failure(Result::Ok).result(), Result::Failed);
}

TEST_F(ImageTest, DuplicateIsByteExactAndIndependent) {
  Image source = AllocImage(3, 3, 8, kModelLimits);
  ASSERT_TRUE(source);
  // Everything after the 40-byte header is filled with a varying pattern: 1024 table bytes and 12
  // row bytes for a 3 x 3 8-bit image. The byte comparison below therefore covers both the table
  // and the rows.
  for (std::uint32_t i = 0; i < DIBPackedSize(source.get()) - 40; ++i)
    reinterpret_cast<std::uint8_t*>(source.get())[40 + i] = static_cast<std::uint8_t>(i * 7);
  const std::string before(reinterpret_cast<const char*>(source.get()),
                           DIBPackedSize(source.get()));
  Image copy = DuplicateImage(source.get(), kModelLimits);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.handle(), source.handle());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.get()), DIBPackedSize(copy.get())),
            before);
  // Changing the copy's first pixel byte must leave the source's bytes as they were, which shows
  // the two images share no memory.
  copy.bits()[0] ^= 0xFF;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.get()), before.size()), before);

  InjectFault(Fault::MemAlloc, 0);
  // This fault is left set on purpose, and TearDown clears it.
  EXPECT_EQ(DuplicateImage(source.get(), kModelLimits).result(), Result::AllocImage);
}

}  // namespace

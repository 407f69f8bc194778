// Layout rules of the image model: allocation, where the rows start, packed
// sizes, byte-exact duplicates and the 16-bit pixel layouts.
#include <gtest/gtest.h>

#include <cstring>

#include "image/dib.h"
#include "image/image.h"
#include "image/pixel16.h"
#include "platform/memory.h"
#include "support/packed_dib.h"
#include "support/test_images.h"

namespace zel {
namespace {

using zeltest::DibFromBytes;
using zeltest::PackedHeader;
using zeltest::PackHeader;
using zeltest::PackMasks;
using zeltest::TestDib;

// One expected layout: the row stride, biSizeImage, biClrUsed and the size of the whole block for
// a width, height and depth.
struct AllocCase {
  std::int32_t width, height;
  unsigned bits;
  std::uint32_t stride, sizeImage, clrUsed, blockSize;
};

TEST(AllocImage, HeaderAndBlockSizeFollowTheLayout) {
  // For example, 5 x 5 at 4 bits is 20 bits, padded to a 4-byte stride, giving 20 bytes of rows, a
  // 16-entry table and 40 + 64 + 20 = 124 bytes. A zero height or a zero width alone is accepted:
  // 10 x 0 at 8 bits is 40 + 1024 bytes with no rows, and 0 x 7 at 24 bits is just the header. 33
  // pixels at 1 bit spill into a second word, giving a stride of 8.
  const AllocCase cases[] = {
      {3, 2, 24, 12, 24, 0, 64}, {3, 2, 1, 4, 8, 2, 56},    {10, 0, 8, 12, 0, 256, 1064},
      {0, 7, 24, 0, 0, 0, 40},   {5, 5, 4, 4, 20, 16, 124}, {5, 3, 16, 12, 36, 0, 76},
      {1, 1, 32, 4, 4, 0, 44},   {33, 1, 1, 8, 8, 2, 56},
  };
  for (const AllocCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
    MemHandle h = 0;
    {
      const Image d = AllocImage(c.width, c.height, c.bits, kModelLimits);
      ASSERT_TRUE(d);
      h = d.handle();
      EXPECT_EQ(MemSize(h), c.blockSize);
      EXPECT_EQ(d->biSize, 40u);
      EXPECT_EQ(d->biWidth, c.width);
      EXPECT_EQ(d->biHeight, c.height);
      EXPECT_EQ(d->biPlanes, 1);
      EXPECT_EQ(d->biBitCount, c.bits);
      EXPECT_EQ(d->biCompression, kBiRgb);
      EXPECT_EQ(d->biSizeImage, c.sizeImage);
      EXPECT_EQ(d->biXPelsPerMeter, 0);
      EXPECT_EQ(d->biYPelsPerMeter, 0);
      EXPECT_EQ(d->biClrUsed, c.clrUsed);
      EXPECT_EQ(d->biClrImportant, 0u);
      EXPECT_EQ(DIBStride(c.width, c.bits), c.stride);
      EXPECT_EQ(DIBPackedSize(d.get()), c.blockSize);
      // The rows follow the header plus 4 bytes per colour in use.
      EXPECT_EQ(DIBBits(d.get()) - reinterpret_cast<std::uint8_t*>(d.get()),
                static_cast<std::ptrdiff_t>(40 + 4 * c.clrUsed));
      // Table and rows start out zero (black, background).
      const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(d.get());
      for (std::uint32_t i = 40; i < c.blockSize; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
    }
    EXPECT_EQ(MemSize(h), 0u) << "freed with the Image";
  }
}

struct BitsCase {
  const char* what;
  PackedHeader h;
  std::uint32_t tableBytes;   // what lies between header and rows in the packed block
  std::ptrdiff_t bitsOffset;  // DIBBits - header
};

TEST(DIBBits, RowsStartBehindHeaderMasksAndTable) {
  // Every header is 3 x 2 with 5-6-5 masks set in the packed header, and each case varies the
  // header size, depth, compression and table length.
  auto hdr = [](std::uint32_t size, std::uint16_t bits, std::uint32_t compression,
                std::uint32_t clrUsed) {
    PackedHeader h;
    h.size = size;
    h.width = 3;
    h.height = 2;
    h.bits = bits;
    h.compression = compression;
    h.clrUsed = clrUsed;
    h.maskRed = 0xF800;
    h.maskGreen = 0x07E0;
    h.maskBlue = 0x001F;
    return h;
  };
  // The 8-bit and 1-bit cases with biClrUsed 0 skip a full table of 256 * 4 or 2 * 4 bytes.
  // Bitfields behind a 40-byte header skip 12 mask bytes, and with a 2-entry table 12 + 8 bytes. A
  // 124-byte or 108-byte header is followed directly by the rows, and a 24-bit image that names 3
  // colours still has 12 table bytes skipped.
  const BitsCase cases[] = {
      {"8 bits, biClrUsed 16", hdr(40, 8, 0, 16), 64, 104},
      {"8 bits, full table", hdr(40, 8, 0, 0), 1024, 1064},
      {"1 bit, full table", hdr(40, 1, 0, 0), 8, 48},
      {"4 bits, biClrUsed 3", hdr(40, 4, 0, 3), 12, 52},
      {"16-bit bitfields, 40-byte header", hdr(40, 16, 3, 0), 12, 52},
      {"16-bit bitfields, 124-byte header", hdr(124, 16, 3, 0), 0, 124},
      {"32-bit bitfields with a 2-entry table", hdr(40, 32, 3, 2), 20, 60},
      {"24 bits, biClrUsed 3", hdr(40, 24, 0, 3), 12, 52},
      {"32 bits, 108-byte header", hdr(108, 32, 0, 0), 0, 108},
      {"16 bits BI_RGB", hdr(40, 16, 0, 0), 0, 40},
  };
  for (const BitsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint32_t rows = DIBStride(c.h.width, c.h.bits) * c.h.height;
    std::string packed =
        PackHeader(c.h) + std::string(c.tableBytes, '\0') + std::string(rows, '\x5A');
    TestDib d = DibFromBytes(packed);
    ASSERT_TRUE(d);
    EXPECT_EQ(DIBBits(d.get()) - reinterpret_cast<std::uint8_t*>(d.get()), c.bitsOffset);
    // The packed size counts the header, the masks, the table and the rows, so it matches the
    // whole string.
    EXPECT_EQ(DIBPackedSize(d.get()), packed.size());
  }
  // Outside the model: no pointer at all.
  TestDib odd = DibFromBytes(PackHeader(hdr(40, 2, 0, 0)) + std::string(64, '\0'));
  // A 2-bit image is outside the model, so DIBBits gives no pointer at all.
  EXPECT_EQ(DIBBits(odd.get()), nullptr);
}

// A 16-bit image with masks and a 2-entry table behind a V5-sized header: the
// kind of image only the outside world makes.
std::string LongHeaderImage() {
  PackedHeader h;
  h.size = 124;
  h.width = 3;
  h.height = 2;
  h.bits = 16;
  h.compression = kBiBitfields;
  h.clrUsed = 2;
  h.xPels = 2835;
  h.maskRed = 0xF800;
  h.maskGreen = 0x07E0;
  h.maskBlue = 0x001F;
  // The 8 bytes are a 2-entry table. The 16 row bytes that follow are 2 rows, each 3 pixels * 2
  // bytes padded to 8.
  std::string s = PackHeader(h) + "\x01\x02\x03\x04\x05\x06\x07\x08";
  for (int i = 0; i < 16; ++i) s.push_back(static_cast<char>(0x30 + i));
  return s;
}

TEST(DuplicateImage, CopiesALongHeaderByteExactAndIndependently) {
  const std::string packed = LongHeaderImage();
  TestDib src = DibFromBytes(packed);
  ASSERT_TRUE(src);
  const Image copy = DuplicateImage(src.get(), kModelLimits);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.handle(), src.handle());
  // The copy's block is exactly as long as the packed source, the 124-byte header included.
  EXPECT_EQ(MemSize(copy.handle()), packed.size());
  auto* bytes = reinterpret_cast<std::uint8_t*>(copy.get());
  EXPECT_EQ(std::memcmp(bytes, packed.data(), packed.size()), 0);
  // Changing the copy's last row byte must leave the source bytes equal to the packed string.
  bytes[packed.size() - 1] ^= 0xFF;
  EXPECT_EQ(std::memcmp(src.get(), packed.data(), packed.size()), 0) << "the copy shares memory";
}

TEST(DuplicateImage, AllocationFailureIsAResult) {
  TestDib src = zeltest::MakeDib(4, 4, 8);
  InjectFault(Fault::MemAlloc, 0);
  const Image copy = DuplicateImage(src.get(), kModelLimits);
  InjectFault(Fault::MemAlloc, -1);
  EXPECT_FALSE(copy);
  EXPECT_EQ(copy.result(), zel::Result::AllocImage);
}

TEST(BitfieldMasks, FoundBehindShortHeaderOrInsideLongHeader) {
  const std::string rows(12, '\0');
  PackedHeader h;
  h.width = 3;
  h.height = 1;
  h.bits = 16;
  h.compression = kBiBitfields;
  TestDib shortHeader = DibFromBytes(PackHeader(h) + PackMasks(0xF800, 0x07E0, 0x001F) + rows);
  // Masks that follow a 40-byte header are found by all three lookups, and all three return the
  // same pointer.
  ASSERT_NE(DIBBitfieldMasks(shortHeader.get()), nullptr);
  EXPECT_EQ(DIBBitfieldMasks(shortHeader.get())[0], 0xF800u);
  EXPECT_EQ(CheckedBitfieldMasks(shortHeader.get()), DIBBitfieldMasks(shortHeader.get()));
  EXPECT_EQ(DIBMaskWords(shortHeader.get()), DIBBitfieldMasks(shortHeader.get()));

  TestDib longHeader = DibFromBytes(LongHeaderImage());
  // DIBBitfieldMasks finds only masks that follow the header, while DIBMaskWords also finds them
  // inside a 124-byte header.
  EXPECT_EQ(DIBBitfieldMasks(longHeader.get()), nullptr);
  const std::uint32_t* m = DIBMaskWords(longHeader.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m[0], 0xF800u);
  EXPECT_EQ(m[1], 0x07E0u);
  EXPECT_EQ(m[2], 0x001Fu);

  h.compression = kBiRgb;
  TestDib plain = DibFromBytes(PackHeader(h) + rows);
  EXPECT_EQ(DIBBitfieldMasks(plain.get()), nullptr);
  EXPECT_EQ(DIBMaskWords(plain.get()), nullptr);
  // A BI_RGB image has no masks, and a null header gives null.
  EXPECT_EQ(CheckedBitfieldMasks(nullptr), nullptr);
}

TEST(DescribePixelFormat16, ReadsMasksWhereverTheHeaderKeepsThem) {
  struct Case {
    const char* what;
    std::uint32_t headerSize, compression, red, green, blue;
    PixelFormat16
        want;  // blueMask, blueShift, greenMask, greenShift, redMask, redShift, maxima b g r
  };
  const PixelFormat16 f555{0x001F, 0, 0x03E0, 5, 0x7C00, 10, 31, 31, 31};
  const PixelFormat16 f565{0x001F, 0, 0x07E0, 5, 0xF800, 11, 31, 63, 31};
  // BI_RGB gives the 5-5-5 layout. Masks are read from behind a 40-byte header or from inside a
  // 124-byte one, and red at 0x7C00 gives the 5-5-5 shifts. The 4-4-4 masks keep their own mask
  // values but get the 5-6-5 shifts and maxima.
  const Case cases[] = {
      {"BI_RGB", 40, kBiRgb, 0, 0, 0, f555},
      {"5-6-5 masks", 40, kBiBitfields, 0xF800, 0x07E0, 0x001F, f565},
      {"5-5-5 masks", 40, kBiBitfields, 0x7C00, 0x03E0, 0x001F, f555},
      {"5-6-5 masks in a 124-byte header", 124, kBiBitfields, 0xF800, 0x07E0, 0x001F, f565},
      {"5-5-5 masks in a 124-byte header", 124, kBiBitfields, 0x7C00, 0x03E0, 0x001F, f555},
      {"4-4-4 masks taken as 5-6-5 shifts",
       40,
       kBiBitfields,
       0x0F00,
       0x00F0,
       0x000F,
       {0x000F, 0, 0x00F0, 5, 0x0F00, 11, 31, 63, 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackedHeader h;
    h.size = c.headerSize;
    h.width = 2;
    h.height = 1;
    h.bits = 16;
    h.compression = c.compression;
    h.maskRed = c.red;
    h.maskGreen = c.green;
    h.maskBlue = c.blue;
    std::string packed = PackHeader(h);
    // Only a 40-byte bitfields header needs its masks after it, because a 124-byte header carries
    // them inside itself.
    if (c.headerSize == 40 && c.compression == kBiBitfields)
      packed += PackMasks(c.red, c.green, c.blue);
    // Pixels that would pass for masks if the masks were looked for in the wrong place.
    packed += PackMasks(0xFFFF, 0xFFFF, 0xFFFF);
    TestDib d = DibFromBytes(packed);
    PixelFormat16 f{};
    DescribePixelFormat16(d.get(), &f);
    EXPECT_EQ(f.blueMask, c.want.blueMask);
    EXPECT_EQ(f.greenMask, c.want.greenMask);
    EXPECT_EQ(f.redMask, c.want.redMask);
    EXPECT_EQ(f.blueShift, c.want.blueShift);
    EXPECT_EQ(f.greenShift, c.want.greenShift);
    EXPECT_EQ(f.redShift, c.want.redShift);
    EXPECT_EQ(f.blueMax, c.want.blueMax);
    EXPECT_EQ(f.greenMax, c.want.greenMax);
    EXPECT_EQ(f.redMax, c.want.redMax);
    // Across these cases IsFormat555 is true exactly when red sits at shift 10.
    EXPECT_EQ(IsFormat555(f), c.want.redShift == 10);
  }
}

TEST(PackPixel16, LimitsEachComponentToItsMaximum) {
  const PixelFormat16 f555{0x001F, 0, 0x03E0, 5, 0x7C00, 10, 31, 31, 31};
  const PixelFormat16 f565{0x001F, 0, 0x07E0, 5, 0xF800, 11, 31, 63, 31};
  struct Case {
    const PixelFormat16* f;
    std::uint32_t r, g, b;
    std::uint16_t want;
  };
  // Each component is clamped before it is shifted. In 5-6-5, red 40 becomes 31 << 11 = 0xF800 and
  // green 70 becomes 63 << 5 = 0x07E0, and with blue 1 the result is 0xFFE1. In 5-5-5, 1, 2, 3
  // gives 0x0400 + 0x0040 + 3 = 0x0443.
  const Case cases[] = {
      {&f555, 0, 40, 0, 0x03E0},  // green 40 stored as 31, not spilling into red
      {&f555, 31, 31, 31, 0x7FFF}, {&f555, 1, 2, 3, 0x0443},   {&f565, 31, 63, 31, 0xFFFF},
      {&f565, 1, 2, 3, 0x0843},    {&f565, 40, 70, 1, 0xFFE1}, {&f565, 0, 40, 0, 0x0500},
  };
  for (const Case& c : cases) {
    // The pixel starts at 0xAAAA, so every bit has to be written over for the expected value to
    // come out.
    std::uint16_t px = 0xAAAA;
    PackPixel16(c.r, c.g, c.b, *c.f, &px);
    EXPECT_EQ(px, c.want) << c.r << "," << c.g << "," << c.b;
  }
}

}  // namespace
}  // namespace zel

/*
 * Checks bilinear scaling through ScaleDIB and ResampleBilinear on 1-, 4-, 8-, 16-, 24- and 32-bit
 * images. Some tests check exact pixels on small rows: copied source pixels, truncated averages,
 * the clamped last column, and blends of indexed colours that go back to the nearest table entry.
 * Others check the error codes returned for bad sizes, depths, modes and null blocks. The last
 * test runs the optimised ResampleBilinear against the per-pixel reference at 1, 2, 3 and 7
 * threads, and the results must match byte for byte.
 */
#include <gtest/gtest.h>

#include "transform_images.h"
#include "transforms/scale.h"
#include "support/reference_transforms.h"
#include "transforms/transforms.h"

namespace {

using zel::RgbQuad;
using zeltest::GetPixel;
using zeltest::SetPixel;
using zeltest::TestDib;

TestDib Scaled(const TestDib& src, int w, int h) {
  // A 16-bit bitfields source gets a 5-6-5 destination. Any other source gets a plain destination
  // of its own depth, so the result can be compared whole with SameImage.
  TestDib dst = src->biBitCount == 16 && src->biCompression == zel::kBiBitfields
                    ? zeltest::MakeRgb565(w, h)
                    : zeltest::MakeDib(w, h, src->biBitCount);
  EXPECT_EQ(zel::ScaleDIB(dst.get(), src.get(), w, h, zel::kScaleBilinear), zel::Result::Ok);
  return dst;
}

// Byte c of a 0x00RRGGBB value: 0 is blue, 1 green, 2 red; for example Channel(0x112233, 2) is
// 0x11.
std::uint32_t Channel(std::uint32_t v, int c) { return (v >> (8 * c)) & 0xFF; }

TEST(ScaleDIB, SameSizeReproducesDirectColourImages) {
  for (unsigned bits : {16u, 24u, 32u}) {
    SCOPED_TRACE(bits);
    TestDib src = zeltest::MakeDib(13, 9, bits);
    zeltest::FillRandom(src, bits);
    // SameImage compares bytes, so the random top bit is cleared first; otherwise a source bit the
    // scaler does not carry would make the images differ.
    if (bits == 16)  // bit 15 is no part of a 5-5-5 pixel
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x) SetPixel(src, x, y, GetPixel(src, x, y) & 0x7FFF);
    TestDib dst = Scaled(src, 13, 9);
    EXPECT_TRUE(zeltest::SameImage(src, dst));
  }
  // The 5-6-5 case runs separately, because MakeDib at 16 bits gives 5-5-5 and only MakeRgb565
  // keeps the extra green bit.
  TestDib src = zeltest::MakeRgb565(7, 4);
  zeltest::FillRandom(src, 9);
  TestDib dst = Scaled(src, 7, 4);
  EXPECT_TRUE(zeltest::SameImage(src, dst));  // six green bits survive
}

TEST(ScaleDIB, DoublingTheWidthAveragesNeighboursAndCopiesTheLastColumn) {
  TestDib src = zeltest::MakeDib(5, 3, 24);
  zeltest::FillRandom(src, 21);
  TestDib dst = Scaled(src, 10, 3);
  for (int y = 0; y < 3; ++y)
    for (int k = 0; k < 5; ++k) {
      // The neighbour index is clamped at 4, so the last odd column blends pixel 4 with itself and
      // is a copy. Inner odd columns are truncated means, e.g. channels 10 and 13 give 11.
      std::uint32_t a = GetPixel(src, k, y), b = GetPixel(src, k + 1 < 5 ? k + 1 : 4, y);
      EXPECT_EQ(GetPixel(dst, 2 * k, y), a);
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Channel(GetPixel(dst, 2 * k + 1, y), c), (Channel(a, c) + Channel(b, c)) / 2)
            << "column " << 2 * k + 1 << " row " << y;
    }
}

TEST(ScaleDIB, HalvingTakesEveryOtherPixelFromTheFirstRowInMemory) {
  // The first row in memory is the bottom one, so the kept picture rows are
  // the odd ones counted from the top.
  for (unsigned bits : {24u, 32u}) {
    TestDib src = zeltest::MakeDib(8, 6, bits);
    zeltest::FillRandom(src, 5);
    // For 6 rows down to 3, picture rows 1, 3 and 5 are kept. Row 5 is the bottom one, and the
    // bottom row is the first row in memory.
    TestDib dst = Scaled(src, 4, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(GetPixel(dst, x, y), GetPixel(src, 2 * x, 2 * y + 1))
            << bits << ": " << x << "," << y;
  }
}

TEST(ScaleDIB, OneBitBlendsGoToTheNearerColourAndTiesToTheFirst) {
  TestDib src = zeltest::MakeFixtureF(1);
  TestDib dst = Scaled(src, 2 * zeltest::kFixtureWidth, zeltest::kFixtureHeight);
  // The fixture's two-entry table is kept: entry 0 is pure blue and entry 1 pure red.
  EXPECT_EQ(dst->biClrUsed, 2u);
  EXPECT_EQ(dst.Palette()[0].rgbBlue, 255);
  EXPECT_EQ(dst.Palette()[1].rgbRed, 255);
  for (int y = 0; y < zeltest::kFixtureHeight; ++y)
    for (int k = 0; k < zeltest::kFixtureWidth; ++k) {
      std::uint32_t a = GetPixel(src, k, y);
      // Again clamped, so the last odd column copies its left pixel.
      std::uint32_t b = GetPixel(src, k + 1 < zeltest::kFixtureWidth ? k + 1 : k, y);
      EXPECT_EQ(GetPixel(dst, 2 * k, y), a);
      // Half red, half blue is (127, 0, 127): equally far from both.
      EXPECT_EQ(GetPixel(dst, 2 * k + 1, y), a == b ? a : 0u) << 2 * k + 1 << "," << y;
    }
}

TEST(ScaleDIB, IndexedResultsUseOnlyTheSourceTable) {
  TestDib src = zeltest::MakeDib(10, 7, 8);
  // Only 16 of the 256 entries are in use. The reserved byte of each holds its index, so the
  // memcmp below also checks that this byte is carried over.
  src->biClrUsed = 16;
  std::mt19937 rng(4);
  for (int i = 0; i < 16; ++i)
    src.Palette()[i] = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                        static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(i)};
  zeltest::FillRandom(src, 8, 16);
  TestDib dst = Scaled(src, 23, 11);
  // The destination table must equal the source's 16 entries byte for byte, and no blended pixel
  // may point past them.
  EXPECT_EQ(std::memcmp(dst.Palette(), src.Palette(), 16 * sizeof(RgbQuad)), 0);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 23; ++x) ASSERT_LT(GetPixel(dst, x, y), 16u) << x << "," << y;
}

TEST(ScaleDIB, IndexedSameSizeCollapsesDuplicateEntriesOntoTheFirst) {
  TestDib src = zeltest::MakeDib(6, 2, 8);
  for (int i = 0; i < 8; ++i) src.Palette()[i] = {static_cast<std::uint8_t>(30 * i), 7, 9, 0};
  // Entries 3 and 7 now hold the same colour, with red 90, green 7, blue 9.
  src.Palette()[7] = src.Palette()[3];
  for (int x = 0; x < 6; ++x) {
    SetPixel(src, x, 0, x + 2);  // 2..7
    SetPixel(src, x, 1, 7 - x);  // 7..2
  }
  TestDib dst = Scaled(src, 6, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) {
      std::uint32_t i = GetPixel(src, x, y);
      // At the same size each index comes back unchanged, except 7: its colour is found first at
      // entry 3.
      EXPECT_EQ(GetPixel(dst, x, y), i == 7 ? 3u : i) << x << "," << y;
    }
}

TEST(ScaleDIB, SixteenBitsBlendInTheImagesOwnLayout) {
  TestDib src = zeltest::MakeRgb565(2, 1);
  SetPixel(src, 0, 0, 0x07E0);  // green 63
  SetPixel(src, 1, 0, 0x0000);
  TestDib dst = Scaled(src, 4, 1);
  EXPECT_EQ(GetPixel(dst, 0, 0), 0x07E0u);
  // 63 and 0 average to 31.5, truncated to 31 and kept in six bits: 31 << 5 is 0x03E0. Column 3
  // copies the last source pixel.
  EXPECT_EQ(GetPixel(dst, 1, 0), 31u << 5);  // 31.5 truncated, still six bits
  EXPECT_EQ(GetPixel(dst, 2, 0), 0u);
  // Into a 5-5-5 destination the six-bit green is rescaled, not clipped.
  TestDib narrow = zeltest::MakeDib(4, 1, 16);
  ASSERT_EQ(zel::ScaleDIB(narrow.get(), src.get(), 4, 1, zel::kScaleBilinear), zel::Result::Ok);
  // Six-bit green 63 rescales to five-bit 31, which sits at bit 5 in the 5-5-5 layout as well.
  EXPECT_EQ(GetPixel(narrow, 0, 0), 31u << 5);
  EXPECT_EQ(GetPixel(narrow, 1, 0), 15u << 5);  // 31 * 31 / 63
}

TEST(ScaleDIB, FailureCodes) {
  TestDib src = zeltest::MakeDib(4, 4, 24);
  TestDib dst = zeltest::MakeDib(8, 8, 24);
  TestDib dst8 = zeltest::MakeDib(8, 8, 8);
  // A zero width or height gives NothingWidth, and so does a size larger than the 8 x 8
  // destination.
  EXPECT_EQ(zel::ScaleDIB(dst.get(), src.get(), 0, 8, 2), zel::Result::NothingWidth);
  EXPECT_EQ(zel::ScaleDIB(dst.get(), src.get(), 8, 0, 2), zel::Result::NothingWidth);
  EXPECT_EQ(zel::ScaleDIB(dst.get(), src.get(), 9, 8, 2), zel::Result::NothingWidth);
  EXPECT_EQ(zel::ScaleDIB(dst.get(), src.get(), 8, 9, 2), zel::Result::NothingWidth);
  // A 24-bit source cannot go into the 8-bit destination. Mode 1 is refused with Failed, and a
  // null source gives Lock.
  EXPECT_EQ(zel::ScaleDIB(dst8.get(), src.get(), 8, 8, 2), zel::Result::Depth);
  EXPECT_EQ(zel::ScaleDIB(dst.get(), src.get(), 8, 8, 1), zel::Result::Failed);
  EXPECT_EQ(zel::ScaleDIB(dst.get(), nullptr, 8, 8, 2), zel::Result::Lock);

  EXPECT_EQ(zel::ResampleBilinear(dst.get(), src.get(), 0, 8), zel::Result::Failed);
  EXPECT_EQ(zel::ResampleBilinear(dst.get(), nullptr, 8, 8), zel::Result::Lock);
  EXPECT_EQ(zel::ResampleBilinear(nullptr, src.get(), 8, 8), zel::Result::Lock);
  TestDib empty = zeltest::MakeDib(0, 4, 24);
  EXPECT_EQ(zel::ResampleBilinear(dst.get(), empty.get(), 8, 8), zel::Result::Failed);
  // Both depths are set to 2 bits to reach the Depth check, then set back to 24 afterwards.
  src->biBitCount = 2;
  dst->biBitCount = 2;
  EXPECT_EQ(zel::ResampleBilinear(dst.get(), src.get(), 8, 8), zel::Result::Depth);
  src->biBitCount = 24;
  dst->biBitCount = 24;
}

// The precomputed, row-blending scaler against the plain per-pixel loop.
TEST(ResampleBilinear, FastPathMatchesThePlainLoop) {
  // Source depth and size, destination size, and whether the source is a photograph or noise.
  struct Case {
    unsigned bits;
    int sw, sh, dw, dh;
    bool photo;
  };
  const Case cases[] = {
      {24, 40, 30, 80, 60, true},  {24, 40, 30, 20, 15, true}, {24, 37, 23, 61, 17, false},
      {32, 33, 21, 47, 40, false}, {32, 64, 48, 32, 24, true}, {16, 29, 31, 50, 13, true},
      {8, 40, 30, 80, 60, false},  {8, 41, 29, 19, 37, false}, {4, 23, 17, 45, 9, false},
      {4, 30, 8, 15, 16, false},   {1, 29, 13, 58, 26, false}, {1, 17, 5, 7, 11, false},
      {24, 1, 1, 9, 4, false},     {8, 3, 2, 1, 1, false},     {24, 100, 3, 7, 200, true},
      {24, 9, 7, 4, 3, true},      {24, 5, 5, 11, 2, false},   {8, 6, 9, 13, 5, false},
      {1, 40, 41, 23, 13, false},  {32, 2, 2, 3, 7, false},    {24, 64, 64, 33, 1, true},
  };
  // The reference result is computed once. The fast path then runs at every thread count in
  // AtThreadCounts and must match it exactly, including 1 x 1 sources and destinations and
  // single-row ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.bits << " bits " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    TestDib src = zeltest::ResampleSource(c.bits, c.sw, c.sh, c.photo);
    TestDib plain = zeltest::MakeDib(c.dw, c.dh, c.bits);
    ASSERT_EQ(zel::reference::ResampleBilinear(plain.get(), src.get(), c.dw, c.dh),
              zel::Result::Ok);
    zeltest::AtThreadCounts([&] {
      TestDib fast = zeltest::MakeDib(c.dw, c.dh, c.bits);
      ASSERT_EQ(zel::ResampleBilinear(fast.get(), src.get(), c.dw, c.dh), zel::Result::Ok);
      EXPECT_TRUE(zeltest::SameImage(fast, plain));
    });
  }
  // A 5-6-5 source into a 5-6-5 destination, and into a part of a larger one:
  // the rows past the scaled ones stay as they were.
  TestDib src = zeltest::MakeRgb565(31, 17);
  zeltest::FillPhoto(src, 2);
  // Despite its name, this is the whole pixel area of the 70 x 40 block: stride times 40 rows.
  // Filling it with 0x5A lets the comparison catch any write outside the scaled 53 x 29 region.
  const std::size_t rowBytes = zel::DIBStride(70, 16) * 40;
  TestDib plain = zeltest::MakeRgb565(70, 40);
  std::memset(zel::DIBBits(plain.get()), 0x5A, rowBytes);
  ASSERT_EQ(zel::reference::ResampleBilinear(plain.get(), src.get(), 53, 29), zel::Result::Ok);
  zeltest::AtThreadCounts([&] {
    TestDib fast = zeltest::MakeRgb565(70, 40);
    std::memset(zel::DIBBits(fast.get()), 0x5A, rowBytes);
    ASSERT_EQ(zel::ResampleBilinear(fast.get(), src.get(), 53, 29), zel::Result::Ok);
    EXPECT_TRUE(zeltest::SameImage(fast, plain));
  });
}

}  // namespace

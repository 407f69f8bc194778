#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "support/reference_transforms.h"
#include "transform_images.h"
#include "transforms/area_scale.h"
#include "transforms/scale.h"

namespace {

using zel::RgbQuad;
using zeltest::GetPixel;
using zeltest::SetPixel;
using zeltest::TestDib;

TestDib Averaged(const TestDib& src, int w, int h) {
  TestDib dst = zeltest::MakeDib(w, h, src->biBitCount);
  EXPECT_EQ(zel::ResampleAreaAverage(dst.get(), src.get(), w, h), zel::Result::Ok);
  return dst;
}

// A row of grey 24-bit pixels, picture row y, from their levels.
void SetGreyRow(const TestDib& d, int y, std::initializer_list<std::uint32_t> levels) {
  int x = 0;
  for (std::uint32_t v : levels) SetPixel(d, x++, y, v * 0x010101);
}

// Means worked out by hand. Memory rows run bottom-up: picture row 0 is the
// last in memory, so growing picture rows blend upwards from the bottom.
TEST(ResampleAreaAverage, ExactMeansOfCoveredSpans) {
  // Three pixels into two: each destination pixel takes one source pixel
  // whole and half of the middle one, 1.5 pixels in all.
  TestDib three = zeltest::MakeDib(3, 1, 24);
  SetGreyRow(three, 0, {0, 90, 255});
  TestDib two = Averaged(three, 2, 1);
  EXPECT_EQ(GetPixel(two, 0, 0), 30u * 0x010101);   // (0 + 45) / 1.5
  EXPECT_EQ(GetPixel(two, 1, 0), 200u * 0x010101);  // (45 + 255) / 1.5

  // A mean halfway between two levels rounds up.
  TestDib pair = zeltest::MakeDib(2, 1, 24);
  SetGreyRow(pair, 0, {0, 1});
  EXPECT_EQ(GetPixel(Averaged(pair, 1, 1), 0, 0), 0x010101u);

  // Shrinking across while growing down: the rows in memory (bottom-up) sit
  // at 0, 0.5, 1 and 1.5 source rows, the last past the edge repeating row 1.
  TestDib mixed = zeltest::MakeDib(3, 2, 24);
  SetGreyRow(mixed, 0, {0, 90, 255});  // second row in memory
  SetGreyRow(mixed, 1, {60, 60, 60});  // first row in memory
  TestDib tall = Averaged(mixed, 2, 4);
  const std::uint32_t expected[4][2] = {{30, 200}, {30, 200}, {45, 130}, {60, 60}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(GetPixel(tall, x, y), expected[y][x] * 0x010101) << x << "," << y;
}

TEST(ResampleAreaAverage, EveryDepthAveragesItsOwnComponents) {
  // 32 bits: the fourth byte is averaged like the others.
  TestDib quad = zeltest::MakeDib(2, 2, 32);
  SetPixel(quad, 0, 0, 0xFF000000);
  SetPixel(quad, 1, 0, 0x00FF0000);
  SetPixel(quad, 0, 1, 0x0000FF00);
  SetPixel(quad, 1, 1, 0x000000FF);
  EXPECT_EQ(GetPixel(Averaged(quad, 1, 1), 0, 0), 0x40404040u);  // 63.75 each

  // 16 bits: the mean of the fields in the source's layout (green 31.5 of 63
  // rounds to 32), rescaled into a 5-5-5 destination.
  TestDib wide = zeltest::MakeRgb565(2, 1);
  SetPixel(wide, 0, 0, 0x07E0);
  SetPixel(wide, 1, 0, 0x0000);
  TestDib same = zeltest::MakeRgb565(1, 1);
  ASSERT_EQ(zel::ResampleAreaAverage(same.get(), wide.get(), 1, 1), zel::Result::Ok);
  EXPECT_EQ(GetPixel(same, 0, 0), 32u << 5);
  TestDib narrow = zeltest::MakeDib(1, 1, 16);
  ASSERT_EQ(zel::ResampleAreaAverage(narrow.get(), wide.get(), 1, 1), zel::Result::Ok);
  EXPECT_EQ(GetPixel(narrow, 0, 0), 15u << 5);  // 32 * 31 / 63

  // Indexed: a black and white checkerboard comes out as the table's grey,
  // not as whichever of black and white a sample hits.
  for (unsigned bits : {4u, 8u}) {
    SCOPED_TRACE(bits);
    TestDib board = zeltest::MakeDib(4, 4, bits);
    board->biClrUsed = 3;
    board.Palette()[0] = {0, 0, 0, 0};
    board.Palette()[1] = {255, 255, 255, 0};
    board.Palette()[2] = {128, 128, 128, 0};
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) SetPixel(board, x, y, (x + y) & 1);
    TestDib grey = Averaged(board, 2, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_EQ(GetPixel(grey, x, y), 2u) << x << "," << y;
    EXPECT_EQ(std::memcmp(grey.Palette(), board.Palette(), 3 * sizeof(RgbQuad)), 0);
  }
}

double GreenDeviation(const TestDib& d) {
  double sum = 0, squares = 0;
  const int n = d->biWidth * d->biHeight;
  for (int y = 0; y < d->biHeight; ++y)
    for (int x = 0; x < d->biWidth; ++x) {
      const double g = (GetPixel(d, x, y) >> 8) & 0xFF;
      sum += g;
      squares += g * g;
    }
  const double mean = sum / n;
  return std::sqrt(squares / n - mean * mean);
}

// One-pixel black and white stripes, 1920 wide, shrunk to 200: every result
// covers 9.6 stripes, so its white share is 4.8 +- 0.2 of them and its level
// within 127.5 +- 5.4 (rounding included). Sampling instead picks up single
// stripes and swings between the extremes.
TEST(ResampleAreaAverage, FineStripesShrinkToEvenGrey) {
  TestDib stripes = zeltest::MakeDib(1920, 4, 24);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 1920; ++x) SetPixel(stripes, x, y, (x & 1) ? 0xFFFFFF : 0);
  TestDib averaged = Averaged(stripes, 200, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 200; ++x) {
      const std::uint32_t g = (GetPixel(averaged, x, y) >> 8) & 0xFF;
      ASSERT_GE(g, 122u) << x;
      ASSERT_LE(g, 133u) << x;
    }
  TestDib sampled = zeltest::MakeDib(200, 4, 24);
  ASSERT_EQ(zel::ResampleBilinear(sampled.get(), stripes.get(), 200, 4), zel::Result::Ok);
  const double smooth = GreenDeviation(averaged), aliased = GreenDeviation(sampled);
  std::cout << "stripes 1920 -> 200: standard deviation " << smooth << " by area average, "
            << aliased << " bilinear\n";
  EXPECT_LT(smooth, 5.4);
  EXPECT_GT(aliased, 10 * smooth);
}

// Enlarging shrinks nothing: the bilinear scaler's own picture.
TEST(ResampleAreaAverage, EnlargingIsTheBilinearPicture) {
  for (unsigned bits : {8u, 24u}) {
    TestDib src = zeltest::MakeDib(9, 7, bits);
    zeltest::FillRandom(src, 40 + bits);
    TestDib area = zeltest::MakeDib(20, 7, bits), bilinear = zeltest::MakeDib(20, 7, bits);
    ASSERT_EQ(zel::ResampleAreaAverage(area.get(), src.get(), 20, 7), zel::Result::Ok);
    ASSERT_EQ(zel::ResampleBilinear(bilinear.get(), src.get(), 20, 7), zel::Result::Ok);
    EXPECT_TRUE(zeltest::SameImage(area, bilinear)) << bits;
  }
}

TEST(ResampleAreaAverage, FailureCodes) {
  TestDib src = zeltest::MakeDib(8, 8, 24);
  TestDib dst = zeltest::MakeDib(4, 4, 24);
  TestDib dst8 = zeltest::MakeDib(4, 4, 8);
  TestDib empty = zeltest::MakeDib(0, 4, 24);
  struct Case {
    const zel::BitmapInfoHeader* src;
    zel::BitmapInfoHeader* dst;
    int w, h;
    zel::Result rc;
  };
  const Case cases[] = {
      {src.get(), dst.get(), 0, 4, zel::Result::Failed},
      {src.get(), dst.get(), 4, 0, zel::Result::Failed},
      {nullptr, dst.get(), 4, 4, zel::Result::Lock},
      {src.get(), nullptr, 4, 4, zel::Result::Lock},
      {empty.get(), dst.get(), 4, 4, zel::Result::Failed},
      {src.get(), dst8.get(), 4, 4, zel::Result::Depth},
      {src.get(), dst.get(), 5, 4, zel::Result::NothingWidth},
      {src.get(), dst.get(), 4, 5, zel::Result::NothingWidth},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zel::ResampleAreaAverage(c.dst, c.src, c.w, c.h), c.rc) << c.w << "x" << c.h;
    EXPECT_EQ(zel::reference::ResampleAreaAverage(c.dst, c.src, c.w, c.h), c.rc)
        << c.w << "x" << c.h;
  }
}

// The separable, row-caching scaler against the plain per-pixel loop.
TEST(ResampleAreaAverage, FastPathMatchesThePlainLoop) {
  struct Case {
    unsigned bits;
    int sw, sh, dw, dh;
    bool photo;
  };
  const Case cases[] = {
      // whole factors
      {24, 40, 30, 20, 15, true},
      {32, 64, 48, 16, 12, true},
      {16, 30, 20, 10, 5, true},
      {8, 40, 30, 10, 10, false},
      {4, 24, 16, 8, 4, false},
      {1, 32, 16, 8, 8, false},
      // other factors
      {24, 37, 23, 10, 7, true},
      {32, 33, 21, 20, 13, false},
      {16, 29, 31, 11, 13, true},
      {8, 41, 29, 19, 17, false},
      {4, 23, 17, 9, 16, false},
      {1, 29, 13, 11, 5, false},
      {24, 1920, 3, 200, 2, true},
      // one axis shrinks, the other grows or keeps its size
      {24, 40, 10, 13, 33, true},
      {32, 10, 40, 33, 13, false},
      {16, 31, 5, 7, 12, true},
      {8, 17, 6, 5, 19, false},
      {4, 6, 23, 15, 7, false},
      {1, 30, 3, 7, 10, false},
      {24, 40, 10, 13, 10, true},
      // single-pixel results
      {24, 29, 17, 1, 1, true},
      {32, 29, 17, 1, 5, true},
      {16, 29, 17, 7, 1, true},
      {8, 29, 17, 1, 1, false},
      {4, 5, 17, 1, 40, false},
      {1, 29, 17, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.bits << " bits " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    TestDib src = zeltest::ResampleSource(c.bits, c.sw, c.sh, c.photo);
    TestDib fast = zeltest::MakeDib(c.dw, c.dh, c.bits);
    TestDib plain = zeltest::MakeDib(c.dw, c.dh, c.bits);
    ASSERT_EQ(zel::ResampleAreaAverage(fast.get(), src.get(), c.dw, c.dh), zel::Result::Ok);
    ASSERT_EQ(zel::reference::ResampleAreaAverage(plain.get(), src.get(), c.dw, c.dh),
              zel::Result::Ok);
    EXPECT_TRUE(zeltest::SameImage(fast, plain));
  }
  // A 5-6-5 source into part of a larger 5-6-5 destination, and into 5-5-5.
  TestDib src = zeltest::MakeRgb565(31, 17);
  zeltest::FillPhoto(src, 2);
  TestDib fast = zeltest::MakeRgb565(40, 20), plain = zeltest::MakeRgb565(40, 20);
  ASSERT_EQ(zel::ResampleAreaAverage(fast.get(), src.get(), 13, 20), zel::Result::Ok);
  ASSERT_EQ(zel::reference::ResampleAreaAverage(plain.get(), src.get(), 13, 20), zel::Result::Ok);
  EXPECT_TRUE(zeltest::SameImage(fast, plain));
  TestDib fast555 = zeltest::MakeDib(12, 9, 16), plain555 = zeltest::MakeDib(12, 9, 16);
  ASSERT_EQ(zel::ResampleAreaAverage(fast555.get(), src.get(), 12, 9), zel::Result::Ok);
  ASSERT_EQ(zel::reference::ResampleAreaAverage(plain555.get(), src.get(), 12, 9), zel::Result::Ok);
  EXPECT_TRUE(zeltest::SameImage(fast555, plain555));
}

}  // namespace

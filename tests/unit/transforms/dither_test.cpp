#include <gtest/gtest.h>

#include <cmath>

#include "transform_images.h"
#include "transforms/depth.h"
#include "transforms/dither.h"
#include "transforms/transforms.h"

namespace {

using zel::RgbQuad;
using zeltest::GetPixel;
using zeltest::SetPixel;
using zeltest::TestDib;

TestDib Dithered(const TestDib& src, unsigned bits) {
  TestDib dst = zeltest::MakeDib(src->biWidth, src->biHeight, bits);
  EXPECT_EQ(zel::ConvertImageDepthDithered(dst.get(), src.get()), zel::Result::Ok);
  return dst;
}

TestDib Plain(const TestDib& src, unsigned bits) {
  TestDib dst = zeltest::MakeDib(src->biWidth, src->biHeight, bits);
  EXPECT_EQ(zel::ConvertImageDepth(dst.get(), src.get()), zel::Result::Ok);
  return dst;
}

// Two rows of level 128, worked through by hand. Without diffusion every
// pixel is white (384 >= 383). With it, top row: 128 white (misses by -127),
// 128 - 56 = 72 black, 128 + 32 = 160 white, 128 - 42 = 86 black; second
// row, handed -419, 662, -747 and 902 sixteenths in turn: 102 black, 169
// white, 81 black, 184 white.
TEST(DitherPixels, MidGreyToOneBitByHand) {
  TestDib grey = zeltest::MakeDib(4, 2, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) SetPixel(grey, x, y, 0x808080);
  TestDib dithered = Dithered(grey, 1);
  EXPECT_EQ(dithered.Row(0)[0], 0xA0);
  EXPECT_EQ(dithered.Row(1)[0], 0x50);
  TestDib plain = Plain(grey, 1);
  EXPECT_EQ(plain.Row(0)[0], 0xF0);
  // Taken errors round to nearest, halves up, below zero too: 183 handed
  // -889 sixteenths (-55.6) is 127, black, not 128.
  TestDib pair = zeltest::MakeDib(2, 1, 24);
  SetPixel(pair, 0, 0, 0x808080);
  SetPixel(pair, 1, 0, 0xB7B7B7);
  EXPECT_EQ(Dithered(pair, 1).Row(0)[0], 0x80);
  // The palette is the plain reduction's.
  EXPECT_EQ(dithered->biClrUsed, 2u);
  EXPECT_EQ(std::memcmp(dithered.Palette(), plain.Palette(), 2 * sizeof(RgbQuad)), 0);
}

// A grey ramp across, every level from 0 to 255 in its own column: each band
// of 32 columns comes out white in the share its mean level asks for, where
// the plain reduction turns every band wholly black or wholly white.
TEST(DitherPixels, RampToOneBitKeepsEachBandsLevel) {
  TestDib ramp = zeltest::MakeDib(256, 64, 24);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x) SetPixel(ramp, x, y, std::uint32_t(x) * 0x010101);
  TestDib dithered = Dithered(ramp, 1);
  for (int band = 0; band < 8; ++band) {
    int white = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = band * 32; x < band * 32 + 32; ++x) white += GetPixel(dithered, x, y);
    const double share = white / (32.0 * 64.0), level = (band * 32 + 15.5) / 255.0;
    EXPECT_NEAR(share, level, 0.03) << "band " << band;
  }
}

// Where every colour is in the table there is no error to carry: the bytes
// are those of the plain reduction. 24 -> 8 bits keeps up to 256 colours
// exactly; black and white are exact at 1 bit.
TEST(DitherPixels, NothingToDiffuseGivesThePlainBytes) {
  TestDib few = zeltest::MakeDib(23, 11, 24);
  std::mt19937 rng(3);
  std::uint32_t colours[200];
  for (std::uint32_t& c : colours) c = rng() & 0xFFFFFF;
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 23; ++x) SetPixel(few, x, y, colours[rng() % 200]);
  EXPECT_TRUE(zeltest::SameImage(Dithered(few, 8), Plain(few, 8)));
  for (unsigned bits : {1u, 4u, 8u}) {
    TestDib f = zeltest::MakeDib(zeltest::kFixtureWidth, zeltest::kFixtureHeight, 32);
    for (int y = 0; y < zeltest::kFixtureHeight; ++y)
      for (int x = 0; x < zeltest::kFixtureWidth; ++x)
        SetPixel(f, x, y, zeltest::FixtureFIsRed(x, y) ? 0xFFFFFF : 0);
    EXPECT_TRUE(zeltest::SameImage(Dithered(f, bits), Plain(f, bits))) << bits;
  }
}

// Every source depth reads its colours as the 24-bit image they stand for:
// the reduction of a picture held at 4, 8, 16 or 32 bits diffuses exactly as
// that of its 24-bit expansion.
TEST(DitherPixels, EverySourceDepthDiffusesItsColours) {
  TestDib photo = zeltest::MakeDib(37, 21, 24);
  zeltest::FillPhoto(photo, 11);
  for (unsigned s : {4u, 8u, 16u, 32u}) {
    TestDib held = Plain(photo, s);
    TestDib expanded = Plain(held, 24);
    for (unsigned d : {1u, 4u, 8u}) {
      if (d >= s) continue;
      SCOPED_TRACE(testing::Message() << s << " -> " << d);
      TestDib fromHeld = zeltest::MakeDib(37, 21, d), fromExpanded = zeltest::MakeDib(37, 21, d);
      // One table for both, so that only the pixel step is compared.
      ASSERT_EQ(zel::ChooseDestinationPalette(fromExpanded.get(), expanded.get()), zel::Result::Ok);
      const std::uint32_t n = zel::DIBColourCount(fromExpanded.get());
      fromHeld->biClrUsed = n;
      std::memcpy(fromHeld.Palette(), fromExpanded.Palette(), n * sizeof(RgbQuad));
      ASSERT_EQ(zel::DitherPixels(fromHeld.get(), held.get()), zel::Result::Ok);
      ASSERT_EQ(zel::DitherPixels(fromExpanded.get(), expanded.get()), zel::Result::Ok);
      EXPECT_TRUE(zeltest::SameImage(fromHeld, fromExpanded));
    }
  }
}

// A photograph matched against the eight corners of the colour cube:
// nearest-colour matching alone moves each component's mean over the picture
// by tens of levels; diffusion keeps it, short of what falls off the edges.
TEST(DitherPixels, DiffusionKeepsThePicturesMeanColour) {
  TestDib photo = zeltest::MakeDib(256, 192, 24);
  zeltest::FillPhoto(photo, 5);
  auto reduce = [&photo](bool diffuse) {
    TestDib dst = zeltest::MakeDib(256, 192, 4);
    dst->biClrUsed = 8;
    for (int i = 0; i < 8; ++i)
      dst.Palette()[i] = {static_cast<std::uint8_t>(i & 1 ? 255 : 0),
                          static_cast<std::uint8_t>(i & 2 ? 255 : 0),
                          static_cast<std::uint8_t>(i & 4 ? 255 : 0), 0};
    EXPECT_EQ(diffuse ? zel::DitherPixels(dst.get(), photo.get())
                      : zel::ConvertPixels(dst.get(), photo.get()),
              zel::Result::Ok);
    return dst;
  };
  TestDib dithered = reduce(true), plain = reduce(false);
  double want[3] = {}, got[3] = {}, nearest[3] = {};
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x)
      for (int c = 0; c < 3; ++c) {
        want[c] += (GetPixel(photo, x, y) >> (8 * c)) & 0xFF;
        got[c] += (zeltest::TableColour(dithered, x, y) >> (8 * c)) & 0xFF;
        nearest[c] += (zeltest::TableColour(plain, x, y) >> (8 * c)) & 0xFF;
      }
  const double n = 256 * 192;
  double drift = 0;
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(got[c] / n, want[c] / n, 0.5) << c;
    drift += std::fabs(nearest[c] - want[c]) / n;
  }
  EXPECT_GT(drift, 40.0);
}

TEST(DitherPixels, OnlyReductionsToIndexedDepthsDiffuse) {
  // Other pairs convert as the plain conversion does.
  const unsigned pairs[][2] = {{24, 32}, {32, 16}, {8, 24}, {1, 8}, {4, 8}};
  for (const auto& p : pairs) {
    TestDib src = zeltest::MakeFixtureF(p[0]);
    EXPECT_TRUE(zeltest::SameImage(Dithered(src, p[1]), Plain(src, p[1])))
        << p[0] << " -> " << p[1];
  }
  // The pixel step alone refuses them, and what ConvertPixels refuses.
  TestDib src = zeltest::MakeDib(4, 4, 24);
  TestDib deep = zeltest::MakeDib(4, 4, 32), small = zeltest::MakeDib(4, 4, 8);
  TestDib narrow = zeltest::MakeDib(3, 4, 8), empty = zeltest::MakeDib(0, 4, 24);
  EXPECT_EQ(zel::DitherPixels(deep.get(), src.get()), zel::Result::Depth);
  EXPECT_EQ(zel::DitherPixels(small.get(), deep.get()), zel::Result::Ok);
  EXPECT_EQ(zel::DitherPixels(narrow.get(), src.get()), zel::Result::Failed);
  EXPECT_EQ(zel::DitherPixels(small.get(), empty.get()), zel::Result::NothingWidth);
  EXPECT_EQ(zel::DitherPixels(nullptr, src.get()), zel::Result::Failed);
  EXPECT_EQ(zel::ConvertImageDepthDithered(src.get(), src.get()), zel::Result::Depth);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "transform_images.h"
#include "transforms/quantizer.h"
#include "support/reference_transforms.h"

namespace {

using zel::RgbQuad;
using zeltest::TestDib;

struct Colour {
  std::uint32_t r, g, b;
  bool operator==(const Colour&) const = default;
};

// Position of a colour's leaf in the tree walk: its bits interleaved red,
// green, blue from bit 7 down.
std::uint32_t TreeKey(const Colour& c) {
  std::uint32_t key = 0;
  for (int bit = 7; bit >= 0; --bit)
    key = (key << 3) | (((c.r >> bit) & 1) << 2) | (((c.g >> bit) & 1) << 1) | ((c.b >> bit) & 1);
  return key;
}

// A one-row 24-bit image of the given pixels, in storage order.
TestDib RowImage(const std::vector<Colour>& pixels) {
  TestDib d = zeltest::MakeDib(static_cast<int>(pixels.size()), 1, 24);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    zeltest::SetPixel(d, static_cast<int>(i), 0,
                      (pixels[i].r << 16) | (pixels[i].g << 8) | pixels[i].b);
  return d;
}

std::vector<Colour> Quantise(const zel::BitmapInfoHeader* src, std::uint32_t limit,
                             bool reference = false) {
  zel::OctreeQuantizer q;
  EXPECT_EQ(zel::QuantizerInit(&q, limit, 8), zel::Result::Ok);
  zel::QuantizerGuard guard(&q);
  zel::Result rc =
      reference ? zel::reference::QuantizerAddImage(&q, src) : zel::QuantizerAddImage(&q, src);
  EXPECT_EQ(rc, zel::Result::Ok);
  RgbQuad table[256] = {};
  std::uint32_t n = 0;
  zel::QuantizerGetPalette(&q, table, &n);
  EXPECT_EQ(n, q.leafCount);
  std::vector<Colour> out;
  for (std::uint32_t i = 0; i < n; ++i)
    out.push_back({table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue});
  return out;
}

TEST(Quantizer, BlackAndWhiteComeOutInTreeOrder) {
  // White first in the image; the palette follows the tree, not appearance.
  TestDib d = RowImage({{255, 255, 255}, {0, 0, 0}, {255, 255, 255}});
  EXPECT_EQ(Quantise(d.get(), 16), (std::vector<Colour>{{0, 0, 0}, {255, 255, 255}}));
}

TEST(Quantizer, UpToTheLimitEveryColourIsKeptExactly) {
  std::mt19937 rng(7);
  std::vector<Colour> colours;
  for (int i = 0; i < 16; ++i)
    colours.push_back(
        {std::uint32_t(rng() & 0xFF), std::uint32_t(rng() & 0xFF), std::uint32_t(rng() & 0xFF)});
  std::vector<Colour> pixels;
  for (int rep = 0; rep < 3; ++rep)
    for (const Colour& c : colours) pixels.push_back(c);
  TestDib d = RowImage(pixels);
  std::vector<Colour> expected = colours;
  std::sort(expected.begin(), expected.end(),
            [](const Colour& a, const Colour& b) { return TreeKey(a) < TreeKey(b); });
  EXPECT_EQ(Quantise(d.get(), 16), expected);
}

TEST(Quantizer, SeventeenthColourFoldsTheNewestBranchThatMerges) {
  // Two pairs that share their level-7 node: P1 early, P2 late. The last
  // colour S makes the 17th leaf; its own level-7 node is newest but has one
  // child, so folding it removes nothing and P2's node is folded next. P1
  // stays apart, which it would not if the oldest node went first.
  std::vector<Colour> pixels = {{10, 20, 30}, {11, 21, 31}};
  for (std::uint32_t i = 0; i < 12; ++i) pixels.push_back({i * 16 + 8, 200 - i * 8, 64});
  pixels.push_back({200, 100, 50});
  for (int i = 0; i < 3; ++i) pixels.push_back({201, 101, 51});
  pixels.push_back({250, 250, 250});
  TestDib d = RowImage(pixels);

  std::vector<Colour> expected = {{10, 20, 30}, {11, 21, 31}, {250, 250, 250}};
  for (std::uint32_t i = 0; i < 12; ++i) expected.push_back({i * 16 + 8, 200 - i * 8, 64});
  // Weighted mean rounded down: (200 + 3 * 201) / 4 = 200.75 -> 200, and so on.
  expected.push_back({200, 100, 50});
  std::sort(expected.begin(), expected.end(),
            [](const Colour& a, const Colour& b) { return TreeKey(a) < TreeKey(b); });
  EXPECT_EQ(Quantise(d.get(), 16), expected);
}

TEST(Quantizer, FoldedLeafIsTheWeightedMeanRoundedDown) {
  TestDib d = RowImage({{10, 20, 30}, {11, 21, 31}, {11, 21, 31}, {11, 21, 31}});
  // (10 + 33) / 4 = 10.75, (20 + 63) / 4 = 20.75, (30 + 93) / 4 = 30.75.
  EXPECT_EQ(Quantise(d.get(), 1), (std::vector<Colour>{{10, 20, 30}}));
}

TEST(Quantizer, IndexedSourceCountsPixelsPerEntryAndSkipsUnusedEntries) {
  TestDib d = zeltest::MakeDib(4, 2, 8);
  RgbQuad* pal = d.Palette();
  for (int i = 0; i < 256; ++i) pal[i] = {255, 255, 255, 0};  // unused entries: white
  pal[3] = {0, 0, 0, 0};
  pal[9] = {40, 100, 200, 0};   // red 200, green 100, blue 40
  pal[12] = {40, 100, 200, 0};  // the same colour again
  const int indices[8] = {3, 3, 3, 3, 9, 12, 9, 12};
  for (int i = 0; i < 8; ++i) zeltest::SetPixel(d, i % 4, i / 4, indices[i]);

  // Limit 1 folds everything into the root: the mean over pixels, not entries.
  EXPECT_EQ(Quantise(d.get(), 1), (std::vector<Colour>{{100, 50, 20}}));
  // Without folds the duplicate entries share one leaf and white never appears.
  EXPECT_EQ(Quantise(d.get(), 256), (std::vector<Colour>{{0, 0, 0}, {200, 100, 40}}));
}

TEST(Quantizer, RejectsBadArgumentsAndEmptyTreesAreHarmless) {
  zel::OctreeQuantizer q;
  EXPECT_EQ(zel::QuantizerInit(&q, 16, 9), zel::Result::Failed);
  EXPECT_EQ(zel::QuantizerInit(&q, 0, 8), zel::Result::Failed);
  ASSERT_EQ(zel::QuantizerInit(&q, 16, 8), zel::Result::Ok);
  TestDib d = zeltest::MakeDib(2, 2, 24);
  d->biBitCount = 2;
  EXPECT_EQ(zel::QuantizerAddImage(&q, d.get()), zel::Result::Depth);
  RgbQuad table[16] = {};
  std::uint32_t n = 99;
  zel::QuantizerGetPalette(&q, table, &n);
  EXPECT_EQ(n, 0u);
  zel::QuantizerFree(&q);
  d->biBitCount = 24;
}

TEST(Quantizer, NodeAllocationFailureIsReportedAndTheTreeStaysFreeable) {
  TestDib d = zeltest::MakeDib(64, 8, 24);
  zeltest::FillPhoto(d, 3);
  for (int after : {0, 1, 5, 8, 9, 40, 200}) {
    zel::OctreeQuantizer q;
    ASSERT_EQ(zel::QuantizerInit(&q, 16, 8), zel::Result::Ok);
    zel::InjectFault(zel::Fault::HeapAlloc, after);
    EXPECT_EQ(zel::QuantizerAddImage(&q, d.get()), zel::Result::Memory) << "after " << after;
    zel::InjectFault(zel::Fault::HeapAlloc, -1);
    EXPECT_LE(q.leafCount, 16u);
    zel::QuantizerFree(&q);
  }
}

// Merging runs of equal pixels into one weighted insertion, and finding
// leaves through the cache of earlier ones, must build the same tree as one
// walk from the root per pixel: same palette, same leaf count. The large
// photographs fold many times after their leaves have been filed.
TEST(Quantizer, RunMergingMatchesOneInsertionPerPixel) {
  struct Case {
    unsigned bits;
    int width, height;
    std::uint32_t limit;
    bool photo;
  };
  const Case cases[] = {
      {24, 97, 61, 256, true},  {24, 97, 61, 16, true},    {32, 64, 40, 256, true},
      {32, 33, 17, 16, false},  {24, 50, 50, 256, false},  {16, 80, 30, 16, true},
      {16, 80, 30, 256, false}, {24, 400, 300, 256, true}, {24, 400, 300, 8, true},
      {32, 300, 200, 1, true},  {24, 300, 200, 2, false},  {16, 300, 200, 64, true},
  };
  for (const Case& c : cases) {
    TestDib d = zeltest::MakeDib(c.width, c.height, c.bits);
    if (c.photo) {
      zeltest::FillPhoto(d, c.width);
    } else {
      // Few colours in long and short runs, so folds fall inside runs too.
      std::mt19937 rng(c.width);
      std::uint32_t colour = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          if (rng() % 3 == 0) colour = rng() & (c.bits == 16 ? 0x7FFF : 0xFFFFFF);
          zeltest::SetPixel(d, x, y, colour);
        }
    }
    EXPECT_EQ(Quantise(d.get(), c.limit), Quantise(d.get(), c.limit, true))
        << c.bits << " bits, " << c.width << " x " << c.height << ", limit " << c.limit;
  }
}

}  // namespace

/*
 * Tests the colour-depth conversions: the 16-bit pixel codec in both layouts, ConvertImageDepth
 * across every pair of depths, and mapping true colour onto a given palette. Small hand-built
 * images give exact expected bytes, including the 1-bit threshold, how ties are settled, quantiser
 * tables and failure codes. The larger cases check the fast palette search and threaded conversion
 * against a single-threaded or reference run, which is trusted as the answer. Injected heap faults
 * check that a failed allocation inside the quantiser fails the whole conversion.
 */
#include <gtest/gtest.h>

#include "transform_images.h"
#include "transforms/depth.h"
#include "support/reference_transforms.h"
#include "transforms/transforms.h"

namespace {

using zel::PixelFormat16;
using zel::RgbQuad;
using zeltest::GetPixel;
using zeltest::SetPixel;
using zeltest::TestDib;

// k565 differs from k555 in the field at shift 5, which is six bits wide with a maximum of 63, and
// in the top field, which moves to shift 11; the bottom field is the same in both.
constexpr PixelFormat16 k555 = {0x001F, 0, 0x03E0, 5, 0x7C00, 10, 31, 31, 31};
constexpr PixelFormat16 k565 = {0x001F, 0, 0x07E0, 5, 0xF800, 11, 31, 63, 31};

// Compares the reserved byte too, so two entries that differ only there count as different
// colours.
bool SameQuad(const RgbQuad& a, const RgbQuad& b) {
  return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed &&
         a.rgbReserved == b.rgbReserved;
}

// Each field is scaled as field * 255 / maximum and rounded down. 0x0421 holds 1 in every five-bit
// field, and 255 / 31 = 8.2 gives 8. 0x0400 under k565 holds 32 in the six-bit field, and 32 * 255
// / 63 = 129.5 gives 129.
TEST(Pixel16Codec, ExpandsFieldsByTruncatingDivision) {
  struct Case {
    std::uint16_t pixel;
    PixelFormat16 format;
    zel::Rgb8 rgb;
  };
  const Case cases[] = {
      {0x7FFF, k555, {255, 255, 255}}, {0x0421, k555, {8, 8, 8}},     {0x4000, k555, {131, 0, 0}},
      {0x7C00, k555, {255, 0, 0}},     {0x07E0, k565, {0, 255, 0}},   {0x0400, k565, {0, 129, 0}},
      {0x0020, k565, {0, 4, 0}},       {0xF81F, k565, {255, 0, 255}},
  };
  for (const Case& c : cases) {
    zel::Rgb8 got = zel::Pixel16ToRgb(c.pixel, c.format);
    EXPECT_EQ(got.red, c.rgb.red) << std::hex << c.pixel;
    EXPECT_EQ(got.green, c.rgb.green) << std::hex << c.pixel;
    EXPECT_EQ(got.blue, c.rgb.blue) << std::hex << c.pixel;
  }
}

// The reverse scaling is component * maximum / 255, rounded down. Blue 254 gives 30.9, so 30; blue
// 9 gives 1.09, so 1; blue 8 gives 0.97, so 0. Green 8 under k565 gives 8 * 63 / 255 = 1.98, so 1,
// placed at 1 << 5.
TEST(Pixel16Codec, PacksComponentsByTruncatingDivision) {
  struct Case {
    std::uint8_t r, g, b;
    PixelFormat16 format;
    std::uint16_t pixel;
  };
  const Case cases[] = {
      {255, 0, 0, k555, 0x7C00},
      {0, 0, 255, k555, 0x001F},
      {255, 255, 255, k555, 0x7FFF},
      {0, 0, 254, k555, 30},
      {0, 0, 128, k555, 15},
      {0, 0, 9, k555, 1},
      {0, 0, 8, k555, 0},
      {0, 255, 0, k565, 0x07E0},
      {0, 8, 0, k565, 1 << 5},
      {255, 255, 255, k565, 0xFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zel::RgbToPixel16(c.r, c.g, c.b, c.format), c.pixel)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

// Every pair of depths on the red F over blue. Black and white cannot show
// red or blue: at 1 bit both fall to black (sums 255 < 383).
TEST(ConvertImageDepth, EveryDepthPairKeepsTheFixture) {
  const unsigned depths[] = {1, 4, 8, 16, 24, 32};
  for (unsigned s : depths)
    for (unsigned d : depths) {
      // Pairs of the same depth are not conversions, so they are skipped.
      if (s == d) continue;
      SCOPED_TRACE(testing::Message() << s << " -> " << d);
      TestDib src = zeltest::MakeFixtureF(s);
      TestDib dst = zeltest::MakeDib(zeltest::kFixtureWidth, zeltest::kFixtureHeight, d);
      ASSERT_EQ(zel::ConvertImageDepth(dst.get(), src.get()), zel::Result::Ok);
      // At 1 bit the table is always black then white, and white carries reserved 255, whatever
      // the source table holds.
      if (d == 1) {
        EXPECT_EQ(dst->biClrUsed, 2u);
        EXPECT_TRUE(SameQuad(dst.Palette()[0], {0, 0, 0, 0}));
        EXPECT_TRUE(SameQuad(dst.Palette()[1], {255, 255, 255, 255}));
      } else if (d <= 8) {
        // Carried over going up; the quantiser's two colours (blue before
        // red in tree order) going down.
        EXPECT_EQ(dst->biClrUsed, s < d ? (1u << d) : 2u);
        // Entries are stored blue, green, red, reserved. Entry 0 is therefore blue and entry 1
        // red, which is why red pixels expect index 1 at 4 and 8 bits.
        EXPECT_TRUE(SameQuad(dst.Palette()[0], {255, 0, 0, 0}));
        EXPECT_TRUE(SameQuad(dst.Palette()[1], {0, 0, 255, 0}));
        for (std::uint32_t i = 2; i < dst->biClrUsed; ++i)
          EXPECT_TRUE(SameQuad(dst.Palette()[i], {0, 0, 0, 0})) << "entry " << i;
      } else {
        // At 16 bits and above no colour table is written.
        EXPECT_EQ(dst->biClrUsed, 0u);
      }
      for (int y = 0; y < zeltest::kFixtureHeight; ++y)
        for (int x = 0; x < zeltest::kFixtureWidth; ++x) {
          bool red = zeltest::FixtureFIsRed(x, y);
          std::uint32_t expected;
          switch (d) {
            case 1:
              expected = 0;
              break;
            case 4:
            case 8:
              expected = red ? 1 : 0;
              break;
            // A 16-bit destination is written in the 555 layout: full red is 0x7C00 and full blue
            // 0x001F.
            case 16:
              expected = red ? 0x7C00 : 0x001F;
              break;
            default:
              expected = red ? 0xFF0000 : 0x0000FF;
              break;  // fourth byte 0
          }
          EXPECT_EQ(GetPixel(dst, x, y), expected) << "pixel " << x << "," << y;
        }
    }
}

// A pixel becomes white (1) when its three components sum to at least 383. The sums 383, 382, 765
// and 382 give 1 0 1 0, packed from the most significant bit, so the byte is 0xA0 with the unused
// low four bits zero.
TEST(ConvertImageDepth, OneBitThresholdSitsBetween382And383) {
  TestDib src = zeltest::MakeDib(4, 1, 24);
  SetPixel(src, 0, 0, 0x80807F);  // 128 + 128 + 127 = 383
  SetPixel(src, 1, 0, 0x7F807F);  // 382
  SetPixel(src, 2, 0, 0xFFFFFF);
  SetPixel(src, 3, 0, 0x00FF7F);  // 382
  TestDib dst = zeltest::MakeDib(4, 1, 1);
  ASSERT_EQ(zel::ConvertImageDepth(dst.get(), src.get()), zel::Result::Ok);
  EXPECT_EQ(dst.Row(0)[0], 0xA0);  // 1 0 1 0, padding bits clear
}

// The destination table here is not black and white. Red 1 is at distance 1 from both entries and
// takes entry 1, the opposite of the lowest-index rule checked at 8 bits below. The reference and
// the fast routine must both do this.
TEST(MapTrueColourToPalette, OneBitTiesGoToEntryOne) {
  // Any table, not only black and white: equal distances pick entry 1.
  TestDib src = zeltest::MakeDib(3, 1, 24);
  SetPixel(src, 0, 0, 0x010000);  // between (0, 0, 0) and (2, 0, 0)
  SetPixel(src, 1, 0, 0x000000);
  SetPixel(src, 2, 0, 0x020000);
  TestDib dst = zeltest::MakeDib(3, 1, 1);
  dst.Palette()[0] = {0, 0, 0, 0};
  dst.Palette()[1] = {0, 0, 2, 0};
  for (bool reference : {false, true}) {
    ASSERT_EQ(reference ? zel::reference::MapTrueColourToPalette(dst.get(), src.get(), nullptr)
                        : zel::MapTrueColourToPalette(dst.get(), src.get(), nullptr),
              zel::Result::Ok);
    EXPECT_EQ(dst.Row(0)[0], 0xA0);  // 1 0 1
  }
}

// Indices 0 to 3 are written as pixels. When the source table matches the 1-bit destination's
// black and white (white with reserved 255), each low bit is copied: 0 1 0 1 gives 0x50. With
// reserved 0 the tables differ in that byte alone, so colours are matched instead: black 0, white
// 1, near-white 1 (sum 750 is at least 383), black 0, giving 0 1 1 0 and 0x60.
TEST(ConvertImageDepth, IndexedToOneBitCopiesLowBitsOnlyWhenTablesAgree) {
  // Entries 2 and 3: near-white and black, so copying the low bit and
  // matching colours give opposite answers.
  for (bool blackWhiteTable : {true, false}) {
    SCOPED_TRACE(blackWhiteTable ? "same table" : "white with reserved 0");
    TestDib src = zeltest::MakeDib(4, 1, 8);
    RgbQuad* pal = src.Palette();
    pal[0] = {0, 0, 0, 0};
    pal[1] = {255, 255, 255, static_cast<std::uint8_t>(blackWhiteTable ? 255 : 0)};
    pal[2] = {250, 250, 250, 0};
    pal[3] = {0, 0, 0, 0};
    for (int x = 0; x < 4; ++x) SetPixel(src, x, 0, x);
    TestDib dst = zeltest::MakeDib(4, 1, 1);
    ASSERT_EQ(zel::ConvertImageDepth(dst.get(), src.get()), zel::Result::Ok);
    EXPECT_EQ(dst.Row(0)[0], blackWhiteTable ? 0x50 : 0x60);
  }
}

TEST(ConvertImageDepth, UpBetweenIndexedDepthsCarriesTheTable) {
  TestDib src = zeltest::MakeFixtureF(1);
  TestDib dst = zeltest::MakeDib(zeltest::kFixtureWidth, zeltest::kFixtureHeight, 8);
  // Stale values placed in every entry, so the check on entries 2 to 255 proves the conversion
  // zeroes them.
  for (int i = 0; i < 256; ++i) dst.Palette()[i] = {9, 9, 9, 9};  // must be cleared
  ASSERT_EQ(zel::ConvertImageDepth(dst.get(), src.get()), zel::Result::Ok);
  EXPECT_EQ(dst->biClrUsed, 256u);
  for (int i = 2; i < 256; ++i) EXPECT_TRUE(SameQuad(dst.Palette()[i], {0, 0, 0, 0})) << i;
}

// All 15 pixels share one colour, so the quantiser yields a one-entry table; 0x336699 is stored as
// blue 0x99, green 0x66, red 0x33. The pixel rows must start directly after that single entry, so
// their offset follows biClrUsed and not a full 256-entry table.
TEST(ConvertImageDepth, SingleColourGivesAOneEntryTableAndRowsRightBehindIt) {
  TestDib src = zeltest::MakeDib(5, 3, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) SetPixel(src, x, y, 0x336699);
  TestDib dst = zeltest::MakeDib(5, 3, 8);
  ASSERT_EQ(zel::ConvertImageDepth(dst.get(), src.get()), zel::Result::Ok);
  EXPECT_EQ(dst->biClrUsed, 1u);
  EXPECT_TRUE(SameQuad(dst.Palette()[0], {0x99, 0x66, 0x33, 0}));
  EXPECT_EQ(zel::DIBBits(dst.get()), reinterpret_cast<std::uint8_t*>(dst.Palette() + 1));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(dst, x, y), 0u);
}

// With no more distinct colours than 2^d, each pixel's table colour must equal its source colour
// exactly. 16-bit colours are drawn under the mask 0x7FFF (555 layout) and compared after
// expansion with Pixel16ToRgb, because the table holds expanded colours.
TEST(ConvertImageDepth, AtMostTheLimitOfColoursIsReproducedExactly) {
  struct Case {
    unsigned s, d;
    int colours;
  };
  for (const Case& c : {Case{24, 8, 256}, Case{32, 8, 200}, Case{24, 4, 16}, Case{16, 8, 256}}) {
    SCOPED_TRACE(testing::Message() << c.s << " -> " << c.d);
    std::mt19937 rng(c.colours + c.s);
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < c.colours; ++i) colours.push_back(rng() & (c.s == 16 ? 0x7FFF : 0xFFFFFF));
    TestDib src = zeltest::MakeDib(37, 29, c.s);
    for (int y = 0; y < 29; ++y)
      for (int x = 0; x < 37; ++x) SetPixel(src, x, y, colours[(x * 7 + y * 13) % c.colours]);
    TestDib dst = zeltest::MakeDib(37, 29, c.d);
    ASSERT_EQ(zel::ConvertImageDepth(dst.get(), src.get()), zel::Result::Ok);
    for (int y = 0; y < 29; ++y)
      for (int x = 0; x < 37; ++x) {
        // The mask drops the fourth byte of 32-bit sources.
        std::uint32_t want = GetPixel(src, x, y) & 0xFFFFFF;
        if (c.s == 16) {
          zel::Rgb8 rgb = zel::Pixel16ToRgb(static_cast<std::uint16_t>(want), k555);
          want = (std::uint32_t(rgb.red) << 16) | (std::uint32_t(rgb.green) << 8) | rgb.blue;
        }
        ASSERT_EQ(zeltest::TableColour(dst, x, y), want) << x << "," << y;
      }
  }
}

// No exact bytes are expected here. Each destination index must be the new table's nearest entry
// to the source pixel's colour, found with NearestColour over the n entries actually used.
TEST(ConvertImageDepth, EightToFourMapsEveryEntryIntoTheNewTable) {
  // Used entries sit at 16..55, so the source's first 16 entries (black)
  // differ from the quantiser's colours and every index goes through the map.
  TestDib src = zeltest::MakeDib(40, 10, 8);
  std::mt19937 rng(11);
  for (int i = 16; i < 56; ++i)
    src.Palette()[i] = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                        static_cast<std::uint8_t>(rng()), 0};
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) SetPixel(src, x, y, 16 + (x + y) % 40);
  TestDib dst = zeltest::MakeDib(40, 10, 4);
  ASSERT_EQ(zel::ConvertImageDepth(dst.get(), src.get()), zel::Result::Ok);
  std::uint32_t n = dst->biClrUsed;
  ASSERT_GE(n, 1u);
  ASSERT_LE(n, 16u);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) {
      std::uint8_t nearest = 0;
      zel::NearestColour(dst.Palette(), n, zeltest::TableColour(src, x, y), &nearest, nullptr);
      ASSERT_EQ(GetPixel(dst, x, y), nearest) << x << "," << y;
    }
}

// The source must be read in its own 565 layout. 0x0400 holds 32 in the six-bit green field, which
// gives 129 (0x81). Read as k555, the same word would be red field 1, which is 8.
TEST(ConvertImageDepth, SixFiveFiveSourcesUseTheirOwnLayout) {
  TestDib src = zeltest::MakeRgb565(3, 1);
  SetPixel(src, 0, 0, 0x07E0);  // full green
  SetPixel(src, 1, 0, 0x0400);  // green field 32
  SetPixel(src, 2, 0, 0xF81F);  // magenta
  TestDib dst = zeltest::MakeDib(3, 1, 24);
  ASSERT_EQ(zel::ConvertImageDepth(dst.get(), src.get()), zel::Result::Ok);
  EXPECT_EQ(GetPixel(dst, 0, 0), 0x00FF00u);
  EXPECT_EQ(GetPixel(dst, 1, 0), 0x008100u);
  EXPECT_EQ(GetPixel(dst, 2, 0), 0xFF00FFu);
}

// Going down, the fourth byte 0xAB is dropped. Coming back, the stale 0xEE in the 32-bit
// destination must become zero.
TEST(ConvertImageDepth, ThirtyTwoBitFourthByteIsDroppedAndWrittenAsZero) {
  TestDib src = zeltest::MakeDib(2, 1, 32);
  SetPixel(src, 0, 0, 0xAB123456);
  SetPixel(src, 1, 0, 0xFF000000);
  TestDib mid = zeltest::MakeDib(2, 1, 24);
  ASSERT_EQ(zel::ConvertImageDepth(mid.get(), src.get()), zel::Result::Ok);
  EXPECT_EQ(GetPixel(mid, 0, 0), 0x123456u);
  TestDib back = zeltest::MakeDib(2, 1, 32);
  for (int x = 0; x < 2; ++x) SetPixel(back, x, 0, 0xEE000000);  // must be overwritten
  ASSERT_EQ(zel::ConvertImageDepth(back.get(), mid.get()), zel::Result::Ok);
  EXPECT_EQ(GetPixel(back, 0, 0), 0x00123456u);
  EXPECT_EQ(GetPixel(back, 1, 0), 0u);
}

// sourceBitsOverride rewrites biBitCount after the DIB is made, so the buffer was sized for a
// valid depth; zero keeps it as made. A zero width or height gives NothingWidth or NothingHeight
// in either direction. Source depths 2 and 12, and destination depth 3 below, give Depth.
TEST(ConvertImageDepth, FailureCodes) {
  struct Case {
    int w, h;
    unsigned s, d;
    int sourceBitsOverride;
    zel::Result result;
  };
  const Case cases[] = {
      {0, 4, 24, 8, 0, zel::Result::NothingWidth}, {4, 0, 24, 8, 0, zel::Result::NothingHeight},
      {0, 4, 8, 24, 0, zel::Result::NothingWidth}, {4, 0, 32, 16, 0, zel::Result::NothingHeight},
      {4, 4, 24, 8, 2, zel::Result::Depth},        {4, 4, 8, 24, 12, zel::Result::Depth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.s << " -> " << c.d);
    TestDib src = zeltest::MakeDib(c.w, c.h, c.s);
    TestDib dst = zeltest::MakeDib(c.w, c.h, c.d);
    if (c.sourceBitsOverride) src->biBitCount = static_cast<std::uint16_t>(c.sourceBitsOverride);
    EXPECT_EQ(zel::ConvertImageDepth(dst.get(), src.get()), c.result);
    // Puts back the depth the DIB was made with before it is released.
    src->biBitCount = static_cast<std::uint16_t>(c.s);
  }
  TestDib src = zeltest::MakeDib(4, 4, 24);
  TestDib dst = zeltest::MakeDib(4, 4, 8);
  dst->biBitCount = 3;
  EXPECT_EQ(zel::ConvertImageDepth(dst.get(), src.get()), zel::Result::Depth);
  dst->biBitCount = 8;
}

TEST(ConvertImageDepth, QuantiserNodeFailureFailsTheConversion) {
  TestDib src = zeltest::MakeDib(32, 8, 24);
  // A photograph-like fill gives the quantiser many colours, so it allocates nodes at several of
  // the armed fault counts.
  zeltest::FillPhoto(src, 5);
  for (int after : {0, 3, 30}) {
    TestDib dst = zeltest::MakeDib(32, 8, 8);
    zel::InjectFault(zel::Fault::HeapAlloc, after);
    zel::Result rc = zel::ConvertImageDepth(dst.get(), src.get());
    // -1 disarms the fault before the check and before the next case.
    zel::InjectFault(zel::Fault::HeapAlloc, -1);
    EXPECT_NE(rc, zel::Result::Ok) << "after " << after;
  }
}

// The fast palette search against the plain scan of every entry, at every
// thread count: random and photograph-like sources, palettes with duplicates
// and ties, short tables, and heights that leave bands uneven or empty.
TEST(MapTrueColourToPalette, FastSearchMatchesThePlainScan) {
  struct Case {
    unsigned s, d;
    // Zero means the whole 2^d table may be searched; otherwise only the first clrUsed entries.
    std::uint32_t clrUsed;  // 0: full table
    int palette;  // 0 random, 1 coarse grid (ties), 2 duplicates, 3 quantised, 4 black and white
    bool photo;
    int w = 71, h = 43;
  };
  const Case cases[] = {
      {24, 8, 0, 0, false},       {24, 8, 0, 1, false},        {24, 8, 0, 2, true},
      {24, 8, 0, 3, true},        {32, 8, 100, 0, true},       {16, 8, 0, 1, false},
      {16, 8, 0, 3, true},        {24, 4, 0, 1, false},        {24, 4, 0, 3, true},
      {32, 4, 7, 2, false},       {24, 1, 0, 0, false},        {16, 4, 0, 0, true},
      {24, 8, 1, 0, false},       {24, 1, 0, 4, true},         {32, 1, 0, 4, false},
      {16, 1, 0, 4, true},        {24, 1, 0, 1, false, 13, 5}, {24, 8, 0, 3, true, 1, 1},
      {24, 4, 0, 0, false, 3, 2}, {32, 1, 0, 4, true, 9, 7},   {24, 8, 0, 3, true, 200, 3},
  };
  int caseNo = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << caseNo);
    std::mt19937 rng(100 + caseNo++);
    // Only the 16-bit case with the grid table reads a 565 source; the other 16-bit cases use
    // MakeDib's own layout.
    TestDib src = c.s == 16 && c.palette == 1 ? zeltest::MakeRgb565(c.w, c.h)
                                              : zeltest::MakeDib(c.w, c.h, c.s);
    if (c.photo)
      zeltest::FillPhoto(src, caseNo);
    else
      zeltest::FillRandom(src, caseNo);
    TestDib plain = zeltest::MakeDib(c.w, c.h, c.d);
    std::uint32_t entries = 1u << c.d;
    std::uint32_t clrUsed = c.clrUsed ? c.clrUsed : entries;
    // The quantised table is the one ConvertImageDepth builds for this very source, together with
    // its entry count.
    if (c.palette == 3) {
      TestDib q = zeltest::MakeDib(c.w, c.h, c.d);
      ASSERT_EQ(zel::ConvertImageDepth(q.get(), src.get()), zel::Result::Ok);
      clrUsed = q->biClrUsed;
      std::memcpy(plain.Palette(), q.Palette(), 4 * clrUsed);
    } else {
      for (std::uint32_t i = 0; i < entries; ++i) {
        RgbQuad& e = plain.Palette()[i];
        if (c.palette == 1) {
          // Even components only: odd source components sit halfway.
          e = {static_cast<std::uint8_t>((rng() % 8) * 32),
               static_cast<std::uint8_t>((rng() % 8) * 32),
               static_cast<std::uint8_t>((rng() % 8) * 32), 0};
        } else if (c.palette == 2 && i >= 4) {
          e = plain.Palette()[rng() % 4];
          e.rgbReserved = static_cast<std::uint8_t>(i);
        } else if (c.palette == 4) {
          const std::uint8_t v = i ? 255 : 0;
          e = {v, v, v, v};
        } else {
          e = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
               static_cast<std::uint8_t>(rng()), 0};
        }
      }
    }
    // All 2^d entries were written, but only the first clrUsed may be searched.
    plain->biClrUsed = clrUsed;
    PixelFormat16 f;
    // Only 16-bit sources pass a pixel format; all other depths pass null.
    if (c.s == 16) zel::DescribePixelFormat16(src.get(), &f);
    const PixelFormat16* fp = c.s == 16 ? &f : nullptr;
    ASSERT_EQ(zel::reference::MapTrueColourToPalette(plain.get(), src.get(), fp), zel::Result::Ok);
    // The body runs once per thread count, each time with a fresh destination compared against the
    // reference scan's output.
    zeltest::AtThreadCounts([&] {
      TestDib fast = zeltest::MakeDib(c.w, c.h, c.d);
      // Same header and table; rows start where the table ends. Stale bytes
      // in the rows must not survive, padding included.
      std::memcpy(fast.get(), plain.get(), 40 + 4 * entries);
      // 0xA5 fills every row byte, padding included, so any byte the fast mapping leaves unwritten
      // shows up as a difference.
      std::memset(zel::DIBBits(fast.get()), 0xA5, zel::DIBStride(c.w, c.d) * c.h);
      ASSERT_EQ(zel::MapTrueColourToPalette(fast.get(), src.get(), fp), zel::Result::Ok);
      EXPECT_TRUE(zeltest::SameImage(fast, plain));
    });
  }
}

// Every pair of depths gives the same bytes on any number of threads as on
// one, on sizes that split into uneven bands or into single rows.
TEST(ConvertImageDepth, EveryDepthPairIsTheSameOnAnyNumberOfThreads) {
  const unsigned depths[] = {1, 4, 8, 16, 24, 32};
  struct Size {
    int w, h;
  };
  for (Size size : {Size{37, 23}, Size{5, 7}, Size{1, 1}, Size{130, 2}})
    for (unsigned s : depths)
      for (unsigned d : depths) {
        if (s == d) continue;
        SCOPED_TRACE(testing::Message() << s << " -> " << d << ", " << size.w << " x " << size.h);
        TestDib src = zeltest::MakeDib(size.w, size.h, s);
        // Sources of 16 bits and more get photograph-like pixels. Indexed sources get random
        // indices and a random full table, seeded from s + d so each pair differs.
        if (s >= 16) {
          zeltest::FillPhoto(src, s + d);
        } else {
          zeltest::FillRandom(src, s * d);
          std::mt19937 rng(s + d);
          for (std::uint32_t i = 0; i < (1u << s); ++i)
            src.Palette()[i] = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                                static_cast<std::uint8_t>(rng()), 0};
        }
        // The baseline is converted on one thread; every thread count run by AtThreadCounts must
        // reproduce its bytes.
        zel::testhook::SetTransformThreads(1);
        TestDib once = zeltest::MakeDib(size.w, size.h, d);
        ASSERT_EQ(zel::ConvertImageDepth(once.get(), src.get()), zel::Result::Ok);
        zeltest::AtThreadCounts([&] {
          TestDib split = zeltest::MakeDib(size.w, size.h, d);
          ASSERT_EQ(zel::ConvertImageDepth(split.get(), src.get()), zel::Result::Ok);
          EXPECT_TRUE(zeltest::SameImage(split, once));
        });
      }
}

// Pixel 0 (red 1) is at distance 1 from entry 1 (red 2) and from entry 2 (black), so entry 1 wins.
// Pixel 1 equals entries 3 and 4, which differ only in the reserved byte, so entry 3 wins. Pixel 2
// (blue 3) is at squared distance 9 from entry 2 and from entry 5 (blue 6), so entry 2 wins; entry
// 1 is further away at 4 + 9 = 13.
TEST(MapTrueColourToPalette, TiesGoToTheLowestIndex) {
  TestDib src = zeltest::MakeDib(3, 1, 24);
  SetPixel(src, 0, 0, 0x010000);  // halfway between entries 1 and 2
  SetPixel(src, 1, 0, 0x050505);  // equal to entries 3 and 4
  SetPixel(src, 2, 0, 0x000003);  // halfway between 2 and 5
  TestDib dst = zeltest::MakeDib(3, 1, 8);
  RgbQuad* pal = dst.Palette();
  pal[0] = {200, 200, 200, 0};
  pal[1] = {0, 0, 2, 0};
  pal[2] = {0, 0, 0, 0};
  pal[3] = {5, 5, 5, 0};
  pal[4] = {5, 5, 5, 7};
  pal[5] = {6, 0, 0, 0};
  dst->biClrUsed = 6;
  ASSERT_EQ(zel::MapTrueColourToPalette(dst.get(), src.get(), nullptr), zel::Result::Ok);
  EXPECT_EQ(GetPixel(dst, 0, 0), 1u);
  EXPECT_EQ(GetPixel(dst, 1, 0), 3u);
  EXPECT_EQ(GetPixel(dst, 2, 0), 2u);
}

// (3, 3, 3) is as far from (0, 0, 0) as from (6, 6, 6): the lower index must
// win even though (6, 6, 6) only touches the corner of the colour's
// neighbourhood, exactly where a pruned search is tempted to drop it.
TEST(MapTrueColourToPalette, TieAtTheEdgeOfTheSearchRegionKeepsTheLowestIndex) {
  // For c = 3, 7 and 11, entry 0 sits at c + 3 and entry 1 at c - 3 on every component. Each is at
  // squared distance 27 from the pixel, so entry 0 must win despite being listed first as the far
  // one.
  for (std::uint32_t colour : {0x030303u, 0x070707u, 0x0B0B0Bu}) {
    std::uint32_t c = colour & 0xFF;
    TestDib src = zeltest::MakeDib(1, 1, 24);
    SetPixel(src, 0, 0, colour);
    TestDib dst = zeltest::MakeDib(1, 1, 8);
    std::uint8_t far = static_cast<std::uint8_t>(c + 3), near = static_cast<std::uint8_t>(c - 3);
    dst.Palette()[0] = {far, far, far, 0};
    dst.Palette()[1] = {near, near, near, 0};
    dst->biClrUsed = 2;
    ASSERT_EQ(zel::MapTrueColourToPalette(dst.get(), src.get(), nullptr), zel::Result::Ok);
    EXPECT_EQ(GetPixel(dst, 0, 0), 0u) << std::hex << colour;
  }
}

}  // namespace

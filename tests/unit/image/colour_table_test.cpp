// Colour tables: nearest entries, palette mapping, grey ramps, copies and the
// red/blue swap.
#include <gtest/gtest.h>

#include "image/dib.h"
#include "support/test_images.h"

namespace zel {
namespace {

using zeltest::MakeDib;
using zeltest::TestDib;

// Entries 2 and 7 hold the same colour and differ only in the fourth byte, so index 2 wins only if
// ties go to the lower index and that byte is ignored. Entry 1 holds the same bytes with red and
// blue swapped and comes earlier, so it would win if the colour value were read in the wrong byte
// order.
TEST(NearestColour, LowestIndexWinsTiesAndRedIsNotBlue) {
  RgbQuad pal[10] = {};
  for (int i = 0; i < 10; ++i) pal[i] = {static_cast<std::uint8_t>(20 * i), 0, 0, 0};
  pal[2] = {0x99, 0x66, 0x33, 0xFF};  // blue 0x99, green 0x66, red 0x33; fourth byte ignored
  pal[7] = {0x99, 0x66, 0x33, 0x00};
  pal[1] = {0x33, 0x66, 0x99, 0x00};  // the same colour with red and blue swapped
  // Index and distance start at values the call must overwrite, so the expected 2 and 0 show that
  // both outputs were written.
  std::uint8_t index = 0xFF;
  std::uint32_t distance = 1;
  NearestColour(pal, 10, 0x336699, &index, &distance);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(distance, 0u);

  // 0x0A0000 is red 10: distance 100 from black (entry 0), 10^2 + 20^2 from entry 1 of blue 20.
  RgbQuad two[2] = {{0, 0, 0, 0}, {20, 0, 0, 0}};
  NearestColour(two, 2, 0x0A0000, &index, &distance);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(distance, 100u);
  // Equally near (blue 10 between 0 and 20): the lower index.
  NearestColour(two, 2, 0x00000A, &index, nullptr);
  EXPECT_EQ(index, 0);

  // With no entries, index comes back 0 and distance stays at the largest 32-bit value, since no
  // entry ever came nearer.
  NearestColour(pal, 0, 0x123456, &index, &distance);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(distance, 0xFFFFFFFFu);
  // With both outputs null, the call only has to return without writing anything.
  NearestColour(pal, 10, 0x123456, nullptr, nullptr);
}

TEST(MapToPalette, MapsEachColourAndRefusesUnreadableLists) {
  // The palette bytes run blue, green, red, so entry 1 is pure red and entry 2 is pure blue.
  RgbQuad pal[3] = {{0, 0, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}};  // black, red, blue
  const std::uint32_t colours[4] = {0xFF0000, 0x0000FF, 0x101010, 0xF00010};
  // Every output slot starts at 9, an index the palette lacks, so a slot left unwritten would fail
  // its check.
  std::uint8_t out[4] = {9, 9, 9, 9};
  ASSERT_EQ(MapToPalette(colours, pal, out, 4, 3), zel::Result::Ok);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 0);
  // 0xF00010 is red 240 and blue 16: 15^2 + 16^2 = 481 from red, against 240^2 + 16^2 from black,
  // so it maps to red.
  EXPECT_EQ(out[3], 1);
  // A null colour list, palette or output each gives ColourList.
  EXPECT_EQ(MapToPalette(nullptr, pal, out, 4, 3), zel::Result::ColourList);
  EXPECT_EQ(MapToPalette(colours, nullptr, out, 4, 3), zel::Result::ColourList);
  EXPECT_EQ(MapToPalette(colours, pal, nullptr, 4, 3), zel::Result::ColourList);
}

TEST(GreyRamp, SpreadsZeroTo255AndKeepsTheFourthByte) {
  RgbQuad ramp[256];
  // Every entry starts non-grey with fourth byte 0x5A, so the loop shows that all three colour
  // bytes were rewritten and the fourth was kept.
  for (RgbQuad& q : ramp) q = {1, 2, 3, 0x5A};
  GreyRamp(ramp, 256);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(ramp[i].rgbBlue, i);
    ASSERT_EQ(ramp[i].rgbGreen, i);
    ASSERT_EQ(ramp[i].rgbRed, i);
    ASSERT_EQ(ramp[i].rgbReserved, 0x5A);
  }
  RgbQuad three[3] = {};
  GreyRamp(three, 3);  // steps of 127.5, truncated
  EXPECT_EQ(three[0].rgbRed, 0);
  EXPECT_EQ(three[1].rgbRed, 127);
  EXPECT_EQ(three[2].rgbRed, 255);
  RgbQuad sixteen[16] = {};
  GreyRamp(sixteen, 16);
  EXPECT_EQ(sixteen[15].rgbGreen, 255);
  // With 16 entries the step is 255 / 15 = 17, so entry 1 is 17 and entry 15 is exactly 255.
  EXPECT_EQ(sixteen[1].rgbGreen, 17);
}

TEST(CopyColourTable, CopiesTheSmallerCountAndRefusesDeepImages) {
  TestDib mono = MakeDib(2, 2, 1);
  TestDib eight = MakeDib(2, 2, 8);
  mono.Palette()[0] = {1, 2, 3, 4};
  mono.Palette()[1] = {5, 6, 7, 8};
  for (int i = 0; i < 256; ++i) eight.Palette()[i] = {9, 9, 9, 9};
  // The 1-bit table has 2 entries and the 8-bit table has 256, so only 2 entries are copied.
  ASSERT_EQ(CopyColourTable(eight.get(), mono.get()), zel::Result::Ok);
  EXPECT_EQ(eight.Palette()[0].rgbRed, 3);
  // The fourth byte is copied along with the colour bytes.
  EXPECT_EQ(eight.Palette()[1].rgbReserved, 8);
  EXPECT_EQ(eight.Palette()[2].rgbBlue, 9) << "entries past the copied count keep their contents";

  TestDib deep = MakeDib(2, 2, 24);
  // A 24-bit image has no colour table, so it is refused as either the source or the destination.
  EXPECT_EQ(CopyColourTable(deep.get(), mono.get()), zel::Result::Depth);
  EXPECT_EQ(CopyColourTable(mono.get(), deep.get()), zel::Result::Depth);
}

TEST(SwapRedBlue, SwapsOnlyTheGivenEntries) {
  RgbQuad q[4] = {{1, 0, 2, 0}, {3, 0, 4, 0}, {5, 0, 6, 0}, {7, 0, 8, 0}};
  // The arguments are a start index and a count, so entries 1 and 2 swap their first and third
  // bytes while entries 0 and 3 stay as they were.
  SwapRedBlue(q, 1, 2);
  EXPECT_EQ(q[0].rgbBlue, 1);
  EXPECT_EQ(q[1].rgbBlue, 4);
  EXPECT_EQ(q[1].rgbRed, 3);
  EXPECT_EQ(q[2].rgbBlue, 6);
  EXPECT_EQ(q[3].rgbBlue, 7);
  // A null table and a zero count both do nothing, and q[0] keeps blue 1 afterwards.
  SwapRedBlue(nullptr, 0, 4);
  SwapRedBlue(q, 0, 0);
  EXPECT_EQ(q[0].rgbBlue, 1);
}

}  // namespace
}  // namespace zel

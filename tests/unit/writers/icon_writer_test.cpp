/*
 * Checks the icon and cursor writer by saving images and reading the file's bytes at fixed
 * offsets. The layout checked is a 6-byte header, a 16-byte directory entry per image, then each
 * image's 40-byte header, colour table, bottom-up XOR rows and AND mask rows, each row padded to
 * four bytes. Other tests call PixelAtPoint, IconMaskColour and BuildIconMasks directly. Others
 * chain two images through IconFileBegin, IconAddImage and IconFileEnd, decode saved files with a
 * reference reader, and inject faults to check each failure's result and that at most the target
 * file is left.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "writers/options.h"
#include "misc_test_util.h"
#include "writers/format_table.h"
#include "writers/icon_writer.h"
#include "writers/writers.h"

namespace zeltest {
namespace {

using zel::Result::Ok;

// Each test gets a fresh temporary directory, dir_, in which Path names files and Write saves one
// image.
class IconWriter : public FaultReset {
 protected:
  std::string dir_ = TempDir("ico");
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  // Saves d with the given format code and options through WriteToFile and returns the file's
  // bytes; the result check is non-fatal, so a failed save still hands back whatever was read for
  // the caller's own checks.
  std::string Write(const TestDib& d, std::int32_t code, const zel::ExportOptions& o,
                    const std::string& name = "i.ico") {
    const std::string path = Path(name);
    EXPECT_EQ(zeltest::WriteToFile(zel::WriteIconFile, path.c_str(), d.get(), code, o),
              zel::Result::Ok);
    return ReadFileBytes(path);
  }
};

TEST_F(IconWriter, EightBitIconWithoutMasks) {
  // At 32 pixels of 8 bits each row is 32 bytes, already a multiple of four, so the XOR rows are
  // 1024 bytes with no padding and each AND row is 4 bytes.
  TestDib d = MakeDib(32, 32, 8);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) SetPixel(d, x, y, static_cast<std::uint32_t>(x + y));
  // A distinctive entry to find at 62 + 4 * 5, past the 6-byte header, the 16-byte entry and the
  // 40-byte image header.
  d.Palette()[5] = {1, 2, 3, 4};
  const std::string f = Write(d, zel::kFormatIcon, DefaultOptions());
  // Reserved 0, type 1 for an icon, one image.
  EXPECT_EQ(Hex(f.substr(0, 6)), Hex(Bytes({0, 0, 1, 0, 1, 0})));
  // Width 32, height 32, colour count 0 for 256 colours, reserved, planes and bit count 0, then
  // the image size 0x08A8 = 2216 and its offset 22 = 6 + 16.
  EXPECT_EQ(Hex(f.substr(6, 16)),
            Hex(Bytes({32, 32, 0, 0, 0, 0, 0, 0, 0xA8, 0x08, 0, 0, 22, 0, 0, 0})));
  // 2216 = 40 header + 1024 table (256 entries of 4 bytes) + 1024 XOR rows + 128 AND rows (32 rows
  // of 4 bytes).
  ASSERT_EQ(f.size(), 22u + 2216);
  // The image's header with the doubled height, both sizes and 256 colours.
  EXPECT_EQ(U32At(f, 22), 40u);
  EXPECT_EQ(U32At(f, 26), 32u);
  // Height 64 covers the XOR and AND bitmaps together.
  EXPECT_EQ(U32At(f, 30), 64u);
  EXPECT_EQ(U16At(f, 34), 1u);
  EXPECT_EQ(U16At(f, 36), 8u);
  // The image size field, 1152 = 1024 + 128, counts both bitmaps but neither the header nor the
  // table.
  EXPECT_EQ(U32At(f, 42), 1152u);
  EXPECT_EQ(U32At(f, 54), 256u);
  EXPECT_EQ(Hex(f.substr(62 + 4 * 5, 4)), Hex(Bytes({1, 2, 3, 4})));
  const std::string rows(reinterpret_cast<const char*>(zel::DIBBits(d.get())), 1024);
  // The XOR rows are the image's own rows, unchanged, right after the table.
  EXPECT_EQ(f.substr(62 + 1024, 1024), rows);
  // No mask mode is set, so all 128 AND bytes are zero.
  EXPECT_EQ(f.substr(62 + 2048), std::string(128, '\0'));
}

TEST_F(IconWriter, CursorCarriesTheHotspot) {
  TestDib d = MakeDib(32, 32, 8);
  zel::ExportOptions o = DefaultOptions();
  o.zelCURHotspotX = 5;
  o.zelCURHotspotY = 7 + 256;  // the low byte counts
  const std::string f = Write(d, zel::kFormatCursor, o, "c.cur");
  // Type 2 marks a cursor.
  EXPECT_EQ(Hex(f.substr(0, 6)), Hex(Bytes({0, 0, 2, 0, 1, 0})));
  // A cursor's planes and bit-count fields carry the hotspot; 7 + 256 = 263 comes out as 7.
  EXPECT_EQ(U16At(f, 6 + 4), 5u);
  EXPECT_EQ(U16At(f, 6 + 6), 7u);
  // An icon ignores the hotspot.
  const std::string g = Write(d, zel::kFormatIcon, o);
  // Read as one 32-bit value, planes and bit count are both zero for an icon.
  EXPECT_EQ(U32At(g, 6 + 4), 0u);
}

TEST_F(IconWriter, EntrySizesByDepthAndExtent) {
  // Each case gives an extent and depth with the expected width, height and colour-count bytes of
  // the entry and the image's size: header, table, XOR rows padded to four bytes and AND rows of
  // one bit per pixel padded to four.
  struct Case {
    int width, height;
    unsigned depth;
    unsigned widthField, heightField, colours;
    // Worked sizes: 48 pixels at 4 bits are 24 bytes and their 6 mask bytes pad to 8; 300 is too
    // wide for a byte, so both extent fields are 0, and 1-bit rows of 38 bytes pad to 40 in both
    // bitmaps; 5 pixels at 24 bits are 15 bytes, padded to 16; 33 pixels at 16 bits are 66 bytes,
    // padded to 68, with 33 mask bits padded to 8 bytes. Depths above 8 have no table and a colour
    // count of 0.
    std::uint32_t bytes;
  } cases[] = {
      {48, 48, 4, 48, 48, 16, 40 + 64 + 24 * 48 + 8 * 48},
      {300, 300, 1, 0, 0, 2, 40 + 8 + 40 * 300 + 40 * 300},
      {5, 3, 24, 5, 3, 0, 40 + 16 * 3 + 4 * 3},
      {3, 2, 32, 3, 2, 0, 40 + 12 * 2 + 4 * 2},
      {33, 1, 16, 33, 1, 0, 40 + 68 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                 std::to_string(c.depth));
    TestDib d = MakeDib(c.width, c.height, c.depth);
    const std::string f = Write(d, zel::kFormatIcon, DefaultOptions());
    EXPECT_EQ(U8At(f, 6), c.widthField);
    EXPECT_EQ(U8At(f, 7), c.heightField);
    EXPECT_EQ(U8At(f, 8), c.colours);
    EXPECT_EQ(U32At(f, 14), c.bytes);
    // With one image the data starts at 22 = 6 + 16.
    EXPECT_EQ(U32At(f, 18), 22u);
    EXPECT_EQ(f.size(), 22u + c.bytes);
    // The image size leaves out the 40-byte header and, for depths up to 8, a table of 4 << depth
    // bytes (64 at 4 bits, 8 at 1 bit).
    EXPECT_EQ(U32At(f, 22 + 20), c.bytes - 40 - (c.depth <= 8 ? 4u << c.depth : 0));
  }
}

TEST_F(IconWriter, ShortTableIsWrittenInFull) {
  TestDib d = MakeDib(4, 4, 8);
  // Only 40 entries are declared used; entry i gets blue i + 1, so the last one, 39, reads 40.
  d->biClrUsed = 40;
  for (int i = 0; i < 40; ++i) d.Palette()[i] = {static_cast<std::uint8_t>(i + 1), 0, 0, 0};
  const std::string f = Write(d, zel::kFormatIcon, DefaultOptions());
  // The written header declares the full 256 entries for 8 bits.
  EXPECT_EQ(U32At(f, 22 + 32), 256u);
  EXPECT_EQ(U8At(f, 62 + 4 * 39), 40u);
  // Entries 40 to 255, which the image does not supply, are written as zeros.
  EXPECT_EQ(f.substr(62 + 4 * 40, 4 * 216), std::string(4 * 216, '\0'));
  // 40 header + 1024 full table + 16 pixel bytes (4 rows of 4) + 16 mask bytes.
  EXPECT_EQ(U32At(f, 14), 40u + 1024 + 16 + 16);
}

TEST_F(IconWriter, BitfieldMasksFollowTheHeader) {
  TestDib m = MakeDib(2, 1, 16);
  // Copy the 40-byte header of a 2x1 16-bit image and switch its compression field, at offset 16,
  // to bitfields; three 4-byte masks and one row of two 16-bit pixels are appended.
  std::string packed(reinterpret_cast<const char*>(m.get()), 40);
  packed[16] = static_cast<char>(zel::kBiBitfields);
  // Little-endian masks 0xF800, 0x07E0 and 0x001F.
  const std::string masks = Bytes({0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0});
  packed += masks + Bytes({0xFF, 0xFF, 0x00, 0xF8});
  TestDib d = DibFromBytes(packed);
  const std::string f = Write(d, zel::kFormatIcon, DefaultOptions());
  EXPECT_EQ(U32At(f, 22 + 16), zel::kBiBitfields);
  // The masks stay between header and pixels, where an indexed image's table would go.
  EXPECT_EQ(Hex(f.substr(62, 12)), Hex(masks));
  EXPECT_EQ(Hex(f.substr(74, 4)), Hex(Bytes({0xFF, 0xFF, 0x00, 0xF8})));
  // 40 header + 12 masks + 4 pixel bytes + 4 AND bytes.
  EXPECT_EQ(U32At(f, 14), 40u + 12 + 4 + 4);
}

// A value stored at (2, 1) of a 3x2 image must read back exactly at each depth, its neighbour (2,
// 0) must read 0, and points one past either edge or below zero must fail.
TEST(PixelAtPoint, RawValueByDepth) {
  struct Case {
    unsigned depth;
    std::uint32_t set;  // at (2, 1)
  } cases[] = {{1, 1}, {4, 0xB}, {8, 0xC7}, {16, 0x8421}, {24, 0x123456}, {32, 0x89ABCDEF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    TestDib d = MakeDib(3, 2, c.depth);
    SetPixel(d, 2, 1, c.set);
    // Starts at a value no case expects, so a read that leaves v untouched fails the check.
    std::uint32_t v = 0xDEAD;
    ASSERT_EQ(zel::PixelAtPoint(d.get(), 2, 1, &v), zel::Result::Ok);
    EXPECT_EQ(v, c.set);
    ASSERT_EQ(zel::PixelAtPoint(d.get(), 2, 0, &v), zel::Result::Ok);
    EXPECT_EQ(v, 0u);
    // x = 3 and y = 2 are one past the width and height.
    for (auto [x, y] : {std::pair{3, 0}, std::pair{0, 2}, std::pair{-1, 0}, std::pair{0, -1}})
      EXPECT_EQ(zel::PixelAtPoint(d.get(), x, y, &v), zel::Result::Failed) << x << ", " << y;
  }
}

// With no mode the value to mask is 0; by point it is the raw pixel at (x, y), or 0 for a point
// outside the image; by colour an indexed image gets the index, here -1 as 0xFFFFFFFF, and a
// direct one the RGB quad packed with its reserved byte highest, 0x44332211.
TEST(IconMaskColour, ByModeAndDepth) {
  TestDib d8 = MakeFixtureF(8);
  TestDib d24 = MakeFixtureF(24);
  const zel::RgbQuad rgb{0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(zel::IconMaskColour(d8.get(), zel::kMaskNone, 1, 0, 3, rgb), 0u);
  EXPECT_EQ(zel::IconMaskColour(d8.get(), zel::kMaskByPoint, 1, 0, 3, rgb), 1u);
  // The fixture's blue at (0, 0) as a 24-bit value.
  EXPECT_EQ(zel::IconMaskColour(d24.get(), zel::kMaskByPoint, 0, 0, 3, rgb), 0x0000FFu);
  EXPECT_EQ(zel::IconMaskColour(d24.get(), zel::kMaskByPoint, kFixtureWidth, 0, 3, rgb), 0u);
  EXPECT_EQ(zel::IconMaskColour(d8.get(), zel::kMaskByColour, 0, 0, -1, rgb), 0xFFFFFFFFu);
  EXPECT_EQ(zel::IconMaskColour(d24.get(), zel::kMaskByColour, 0, 0, 3, rgb), 0x44332211u);
}

// One row of pixels through BuildIconMasks: which pixels changed, to what,
// and which AND bits came on.
struct MaskCase {
  const char* name;
  unsigned depth;
  std::vector<std::uint32_t> pixels;
  // The cases turn a mask on with 2 and leave it off with 0.
  std::int32_t tranMode, xorMode;
  // The pixel values the transparent and the inverting mask match.
  std::uint32_t tran, inv;
  // Indexed pixels keep their index; direct ones become 0 where transparent and all ones of their
  // depth where inverting.
  std::vector<std::uint32_t> after;
  std::uint8_t andBits;  // the row's first AND byte
};

TEST(BuildIconMasks, EqualityByDepth) {
  // Worked cases: 8-bit {3, 1, 3, 0} inverting 3 sets the bits of x 0 and 2, 0xA0; 0xFFFFFFFF
  // (index -1) matches 15 at 4 bits and 1 at 1 bit; a value with bits above the low 16 matches no
  // 16-bit pixel; 24 bits ignore the fourth byte, so 0xAAFF0000 matches 0xFF0000; 32 bits compare
  // all four, so only 0x80FF0000 is cleared. A pixel matched by both masks gets one AND bit.
  const MaskCase cases[] = {
      {"8-bit inverting index 3", 8, {3, 1, 3, 0}, 0, 2, 0, 3, {3, 1, 3, 0}, 0xA0},
      {"8-bit transparent wins", 8, {3, 4, 5}, 2, 2, 3, 3, {3, 4, 5}, 0x80},
      {"8-bit both colours", 8, {3, 4, 5}, 2, 2, 4, 5, {3, 4, 5}, 0x60},
      {"4-bit index -1 is 15", 4, {15, 14, 15}, 2, 0, 0xFFFFFFFF, 0, {15, 14, 15}, 0xA0},
      {"4-bit inverting", 4, {2, 7, 2}, 0, 2, 0, 2, {2, 7, 2}, 0xA0},
      {"1-bit index -1 is 1", 1, {1, 0, 1, 1}, 2, 0, 0xFFFFFFFF, 0, {1, 0, 1, 1}, 0xB0},
      {"1-bit inverting 0", 1, {1, 0, 1, 0}, 0, 2, 0, 0, {1, 0, 1, 0}, 0x50},
      {"16-bit whole word", 16, {0x7C00, 0x001F}, 2, 0, 0x00007C00, 0, {0, 0x001F}, 0x80},
      {"16-bit upper bytes must be 0", 16, {0x7C00}, 2, 0, 0x00FF7C00, 0, {0x7C00}, 0x00},
      {"16-bit inverting", 16, {0x1234, 0x7C00}, 0, 2, 0, 0x1234, {0xFFFF, 0x7C00}, 0x80},
      {"24-bit three bytes",
       24,
       {0xFF0000, 0x0000FF},
       2,
       2,
       0xAAFF0000,
       0x0000FF,
       {0, 0xFFFFFF},
       0xC0},
      {"32-bit fourth byte counts",
       32,
       {0x00FF0000, 0x80FF0000},
       2,
       0,
       0x80FF0000,
       0,
       {0x00FF0000, 0},
       0x40},
      {"32-bit inverting", 32, {0x12345678}, 0, 2, 0, 0x12345678, {0xFFFFFFFF}, 0x80},
      {"modes off", 8, {0, 0}, 0, 0, 0, 0, {0, 0}, 0x00},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int width = static_cast<int>(c.pixels.size());
    // A second row gives the mask two rows; the top row, y = 0, is the second one stored.
    TestDib d = MakeDib(width, 2, c.depth);
    for (int x = 0; x < width; ++x) SetPixel(d, x, 0, c.pixels[static_cast<std::size_t>(x)]);
    // Two AND rows of 4 bytes, since widths up to 8 fit one byte padded to four.
    std::uint8_t mask[8] = {};
    ASSERT_EQ(zel::BuildIconMasks(d.get(), mask, sizeof mask, c.tran, c.inv, c.tranMode, c.xorMode),
              zel::Result::Ok);
    for (int x = 0; x < width; ++x)
      EXPECT_EQ(GetPixel(d, x, 0), c.after[static_cast<std::size_t>(x)]) << "x " << x;
    // The top row is stored last: its mask row is the second one.
    EXPECT_EQ(mask[4], c.andBits);
  }
}

// Bit count 2 is none of the six depths, so BuildIconMasks answers Depth.
TEST(BuildIconMasks, RefusesOtherDepths) {
  TestDib d = MakeDib(2, 2, 8);
  d->biBitCount = 2;
  std::uint8_t mask[8] = {};
  EXPECT_EQ(zel::BuildIconMasks(d.get(), mask, sizeof mask, 0, 0, 1, 0), zel::Result::Depth);
}

TEST_F(IconWriter, TransparentByPointOnTwentyFourBits) {
  TestDib d = MakeFixtureF(24);
  zel::ExportOptions o = DefaultOptions();
  o.zelICOGenerateTranMask = zel::kMaskByPoint;  // the blue at (0, 0)
  const std::string f = Write(d, zel::kFormatIcon, o);
  const std::size_t xor0 = 22 + 40, and0 = xor0 + 20 * 5;  // rows of 20 bytes
  for (int y = 0; y < kFixtureHeight; ++y) {
    // Rows are stored bottom-up, so image row y is stored row height - 1 - y.
    const int stored = kFixtureHeight - 1 - y;
    std::uint8_t expectAnd = 0;
    for (int x = 0; x < kFixtureWidth; ++x) {
      const std::string px = f.substr(xor0 + 20 * stored + 3 * x, 3);
      // Red pixels keep their colour; every other pixel matched the transparent blue, is written
      // black and gets its AND bit, 0x80 >> x.
      const bool red = FixtureFIsRed(x, y);
      EXPECT_EQ(Hex(px), Hex(red ? Bytes({0, 0, 255}) : Bytes({0, 0, 0}))) << x << ", " << y;
      if (!red) expectAnd = static_cast<std::uint8_t>(expectAnd | (0x80 >> x));
    }
    // AND rows are 4 bytes each, one per stored row.
    EXPECT_EQ(U8At(f, and0 + 4 * stored), expectAnd) << "row " << y;
  }
  // The image handed in is not changed.
  EXPECT_EQ(GetPixel(d, 0, 0), 0x0000FFu);
}

// Windows draws a masked pixel as the screen XOR its colour, so in an
// indexed icon the transparent index must be black in the table and the
// inverting one white, whatever colours the image's own table gives them;
// the pixels keep their indices and every other entry stays.
TEST_F(IconWriter, IndexedMaskEntriesAreBlackAndWhite) {
  struct Case {
    unsigned depth;
    std::int32_t tranMode, xorMode, tranIndex, xorIndex;
    std::uint32_t entry0, entry1;  // written as 0x00RRGGBB
  };
  // The fixture's table gives index 0 blue and index 1 red: case 1 makes the transparent blue
  // black and leaves red; case 2 turns index 0 white for inverting and index 1 black; case 3, with
  // only inverting on, makes red white; case 4 names index 0 for both and it becomes black.
  const Case cases[] = {
      {8, zel::kMaskByPoint, zel::kMaskNone, 0, 0, 0x000000, 0xFF0000},  // the blue at (0, 0)
      {4, zel::kMaskByColour, zel::kMaskByColour, 1, 0, 0xFFFFFF, 0x000000},
      {1, zel::kMaskNone, zel::kMaskByColour, 0, 1, 0x0000FF, 0xFFFFFF},
      {8, zel::kMaskByColour, zel::kMaskByColour, 0, 0, 0x000000, 0xFF0000},  // transparent wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    TestDib d = MakeFixtureF(c.depth);
    zel::ExportOptions o = DefaultOptions();
    o.zelICOGenerateTranMask = c.tranMode;
    o.zelICOTranMaskIndex = c.tranIndex;
    o.zelICOGenerateXorMask = c.xorMode;
    o.zelICOXorMaskIndex = c.xorIndex;
    const std::string f = Write(d, zel::kFormatIcon, o);
    const std::size_t table = 22 + 40;
    // Only the low three bytes, blue, green and red, are compared; the reserved byte is left out.
    EXPECT_EQ(U32At(f, table) & 0xFFFFFF, c.entry0);
    EXPECT_EQ(U32At(f, table + 4) & 0xFFFFFF, c.entry1);
    // Past the F's two colours the table is black as before.
    if (c.depth > 1) {
      EXPECT_EQ(U32At(f, table + 8), 0u);
    }
    // The pixels start after 4 << depth bytes of table; the first byte holds the bottom row's
    // leftmost pixel in its top depth bits, and that index must be the one the image had.
    const std::size_t bits = table + 4 * (1u << c.depth);
    EXPECT_EQ(U8At(f, bits) >> (8 - c.depth), FixtureFIsRed(0, kFixtureHeight - 1) ? 1u : 0u);
  }
}

TEST_F(IconWriter, PointOutsideTheImageMeansBlack) {
  TestDib d = MakeFixtureF(24);
  SetPixel(d, 5, 4, 0x000000);
  zel::ExportOptions o = DefaultOptions();
  o.zelICOGenerateTranMask = zel::kMaskByPoint;
  // One past the right edge, so the value to mask is black; (5, 4) is the pixel set to black
  // above.
  o.zelICOTranPointX = kFixtureWidth;
  const std::string f = Write(d, zel::kFormatIcon, o);
  const std::size_t and0 = 22 + 40 + 20 * 5;
  // Image row 4 is stored first, and x = 5 sets bit 0x80 >> 5 = 0x04.
  EXPECT_EQ(U8At(f, and0), 0x04u);  // bottom row: only (5, 4)
  for (int row = 1; row < kFixtureHeight; ++row) EXPECT_EQ(U8At(f, and0 + 4 * row), 0u);
}

TEST_F(IconWriter, TransparentByRgbOption) {
  TestDib d = MakeFixtureF(24);
  zel::ExportOptions o = DefaultOptions();
  o.zelICOGenerateTranMask = zel::kMaskByColour;
  o.zelICOTranMaskRGB = {0, 0, 255, 0};  // red
  const std::string f = Write(d, zel::kFormatIcon, o);
  // AND rows start after the 40-byte header and 5 pixel rows of 20 bytes; here the red pixels are
  // the masked ones.
  const std::size_t and0 = 22 + 40 + 20 * 5;
  EXPECT_EQ(U8At(f, and0 + 4 * 4), 0x78u);  // top row: the F's bar
  EXPECT_EQ(U8At(f, and0), 0x40u);          // bottom row: the stem
}

// Transparent pixels show as transparent in the reference reader; the rest
// keeps its colours, at every depth.
TEST_F(IconWriter, ReferenceReaderSeesTransparency) {
  for (unsigned depth : {1u, 4u, 8u, 16u, 24u, 32u}) {
    SCOPED_TRACE(depth);
    TestDib d = MakeFixtureF(depth);
    zel::ExportOptions o = DefaultOptions();
    ExpectFixtureF(
        DecodeWithReference(Path("") + (Write(d, zel::kFormatIcon, o, "plain.ico"), "plain.ico")));
    o.zelICOGenerateTranMask = zel::kMaskByPoint;  // blue
    Write(d, zel::kFormatIcon, o, "t.ico");
    RefImage ref = DecodeWithReference(Path("t.ico"));
    EXPECT_EQ(ref.format, "ICO");
    ASSERT_TRUE(ref.ok) << ref.error;
    for (int y = 0; y < kFixtureHeight; ++y)
      for (int x = 0; x < kFixtureWidth; ++x) {
        const std::uint32_t argb = ref.Argb(x, y);
        // Masked pixels must decode with alpha 0 and the rest as opaque red.
        if (FixtureFIsRed(x, y))
          EXPECT_EQ(argb, kOpaqueRed) << x << ", " << y;
        else
          EXPECT_EQ(argb >> 24, 0u) << x << ", " << y;
      }
  }
}

// The reference reader shows a cursor's colour bitmap (transparent pixels
// black) and takes a 32-bit cursor's fourth bytes as alpha;
// read as an icon, which differs in the type and hotspot fields alone, its
// mask shows too.
TEST_F(IconWriter, ReferenceReaderSeesCursors) {
  for (unsigned depth : {1u, 4u, 8u, 16u, 24u, 32u}) {
    SCOPED_TRACE(depth);
    TestDib d = MakeFixtureF(depth);
    zel::ExportOptions o = DefaultOptions();
    o.zelICOGenerateTranMask = zel::kMaskByColour;
    // Indexed depths mask index 0 and 24 bits mask the RGB blue, the fixture's blue.
    o.zelICOTranMaskIndex = 0;
    o.zelICOTranMaskRGB = {255, 0, 0, 0};
    // Every fourth byte is set to 255 so the reader's alpha is opaque, and the mask colour's
    // reserved byte must match it because 32-bit matching compares all four bytes.
    if (depth == 32) {
      for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) SetPixel(d, x, y, GetPixel(d, x, y) | 0xFF000000);
      o.zelICOTranMaskRGB.rgbReserved = 255;
    }
    if (depth == 16) o.zelICOTranMaskRGB = {0x1F, 0x00, 0, 0};  // the pixel word 0x001F
    o.zelCURHotspotX = 2;
    o.zelCURHotspotY = 3;
    std::string f = Write(d, zel::kFormatCursor, o, "c.cur");
    RefImage cur = DecodeWithReference(Path("c.cur"));
    EXPECT_EQ(cur.format, "CUR");
    // Masked pixels are cleared, so the cursor shows them black, or with alpha 0 at 32 bits where
    // the cleared fourth byte is the alpha.
    ExpectFixtureF(cur, kOpaqueRed, depth == 32 ? 0 : kOpaqueBlack);

    // Turn the file into an icon: type byte 1, and the low bytes of the planes and bit-count
    // fields, which held hotspot 2 and 3, back to 0.
    f[2] = 1;
    f[10] = f[12] = 0;
    std::ofstream(Path("c.ico"), std::ios::binary) << f;
    RefImage ico = DecodeWithReference(Path("c.ico"));
    ASSERT_TRUE(ico.ok) << ico.error;
    // As an icon the AND mask decides alpha: red opaque, masked pixels 0.
    for (int y = 0; y < kFixtureHeight; ++y)
      for (int x = 0; x < kFixtureWidth; ++x)
        EXPECT_EQ(ico.Argb(x, y) >> 24, FixtureFIsRed(x, y) ? 0xFFu : 0u) << x << ", " << y;
  }
}

// Each image starts where the one before it ends.
TEST_F(IconWriter, OffsetsChainOverSeveralImages) {
  // The second image's one set pixel, 0x123456, is the value its mask call names.
  TestDib a = MakeDib(2, 2, 8), b = MakeDib(3, 1, 24);
  SetPixel(b, 0, 0, 0x123456);
  const std::string path = Path("two.cur");
  zel::OutFile out;
  out.Open(path.c_str());
  zel::IconWriteState state;
  // The count, 2, is given up front; the 6-byte header and two 16-byte entries put the first image
  // at 38.
  ASSERT_EQ(zel::IconFileBegin(out, zel::kFormatCursor, 2, &state), zel::Result::Ok);
  ASSERT_EQ(zel::IconAddImage(a.get(), 0, 0, 0, 0, 1, 1, &state), zel::Result::Ok);
  ASSERT_EQ(zel::IconAddImage(b.get(), 1, 0, 0x123456, 0, 2, 0, &state), zel::Result::Ok);
  ASSERT_EQ(zel::IconFileEnd(&state), zel::Result::Ok);
  ASSERT_EQ(out.Finish(zel::Result::Ok), zel::Result::Ok);
  const std::string f = ReadFileBytes(path);
  // sizeA = 40 header + 1024 table + 8 pixel bytes (2 rows padded to 4) + 8 mask bytes; sizeB = 40
  // + 12 (9 pixel bytes padded) + 4, with no table at 24 bits.
  const std::uint32_t sizeA = 40 + 1024 + 8 + 8, sizeB = 40 + 12 + 4;
  EXPECT_EQ(Hex(f.substr(0, 6)), Hex(Bytes({0, 0, 2, 0, 2, 0})));
  EXPECT_EQ(U32At(f, 6 + 8), sizeA);
  EXPECT_EQ(U32At(f, 6 + 12), 38u);
  EXPECT_EQ(U32At(f, 22 + 4), 2u);  // hotspot x of the second
  EXPECT_EQ(U32At(f, 22 + 8), sizeB);
  // The second image starts where the first ends, 38 + sizeA.
  EXPECT_EQ(U32At(f, 22 + 12), 38u + sizeA);
  ASSERT_EQ(f.size(), 38u + sizeA + sizeB);
  EXPECT_EQ(U32At(f, 38 + sizeA), 40u);
  EXPECT_EQ(U8At(f, 38 + sizeA + 40), 0u);          // the masked pixel, cleared
  EXPECT_EQ(U8At(f, 38 + sizeA + 40 + 12), 0x80u);  // and its AND bit
  // Only the target remains in the directory.
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"two.cur"});
}

TEST_F(IconWriter, NoDataFileIsLeftBehind) {
  TestDib d = MakeFixtureF(8);
  Write(d, zel::kFormatIcon, DefaultOptions(), "a.ico");
  // Only the saved file remains.
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"a.ico"});
}

// Each failure answers its own result and leaves no second file; what becomes
// of the target is WriteImageFile's decision (the fault sweep checks that).
TEST_F(IconWriter, Failures) {
  TestDib d = MakeFixtureF(8);
  zel::ExportOptions masks = DefaultOptions();
  masks.zelICOGenerateTranMask = zel::kMaskByPoint;
  const zel::ExportOptions plain = DefaultOptions();
  struct Case {
    const char* name;
    zel::Fault fault;
    // Passed to InjectFault with the fault; the cases use 0, 1 and 2, and -1 clears the fault
    // afterwards.
    int after;
    // Refers to masks or plain, both of which outlive the array.
    const zel::ExportOptions& options;
    zel::Result result;
  } cases[] = {
      {"target cannot be created", zel::Fault::FileCreate, 0, plain, zel::Result::CreateFile},
      {"no room for the directory", zel::Fault::ScratchAlloc, 0, plain, zel::Result::Memory},
      {"a seek fails", zel::Fault::FileSeek, 0, plain, zel::Result::Failed},
      {"no working copy", zel::Fault::MemAlloc, 0, masks, zel::Result::Failed},
      {"no AND mask", zel::Fault::ScratchAlloc, 2, masks, zel::Result::Memory},
      {"a write fails", zel::Fault::FileWrite, 0, plain, zel::Result::Failed},
      {"the header's write at the end fails", zel::Fault::FileWrite, 1, plain, zel::Result::Failed},
      {"a close fails", zel::Fault::FileClose, 0, plain, zel::Result::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case, so an earlier case's file cannot be counted.
    const std::string dir = TempDir("ico-fail");
    zel::InjectFault(c.fault, c.after);
    EXPECT_EQ(zeltest::WriteToFile(zel::WriteIconFile, (dir + "/x.ico").c_str(), d.get(),
                                   zel::kFormatIcon, c.options),
              c.result);
    zel::InjectFault(c.fault, -1);
    const std::vector<std::string> left = FilesIn(dir);
    // Whatever step fails, the only file allowed is the target.
    EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"x.ico"});
  }

  // A depth outside the six: end runs, and the save leaves nothing.
  const std::string dir = TempDir("ico-depth");
  // Bit count 2 is outside the six depths; it is set back to 8 before the checks that follow.
  d->biBitCount = 2;
  zel::ImageHolder holder{d.get()};
  // Through WriteImageFile with the cursor format, the depth failure leaves no file.
  EXPECT_EQ(zel::WriteImageFile((dir + "/x.ico").c_str(), &holder, zel::kFormatCursor, plain),
            zel::Result::Depth);
  EXPECT_TRUE(FilesIn(dir).empty());
  d->biBitCount = 8;

  // A missing subdirectory, so the file cannot be created.
  EXPECT_EQ(zeltest::WriteToFile(zel::WriteIconFile, (dir + "/none/x.ico").c_str(), d.get(),
                                 zel::kFormatIcon, plain),
            zel::Result::CreateFile);
  // A PNG format code is refused by the icon writer with NoWriter.
  EXPECT_EQ(zeltest::WriteToFile(zel::WriteIconFile, (dir + "/x.ico").c_str(), d.get(),
                                 zel::kFormatPng, plain),
            zel::Result::NoWriter);
  // Neither refused save left a file.
  EXPECT_TRUE(FilesIn(dir).empty());
}

}  // namespace
}  // namespace zeltest

// The JPEG writer, read back with libjpeg's own decompressor and Pillow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include <jpeglib.h>

#include "image/result.h"
#include "misc_test_util.h"
#include "platform/memory.h"
#include "readers.h"
#include "sample_images.h"
#include "support/reference_decoder.h"
#include "support/test_images.h"
#include "writers/jpeg_writer.h"
#include "writers/writers.h"

namespace {

using namespace writerslib;
using zeltest::TestDib;

// True when a and b differ by at most tolerance, which allows for lossy coding.
bool Near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

// grey is the flag passed to the writer; components is the count the decoded file must have.
struct JpegCase {
  unsigned bits;
  int grey;
  int components;
};

class JpegLayout : public ::testing::TestWithParam<JpegCase> {};

// Colour or grey by depth and flag; baseline; top-left red quadrant decodes
// red at the top left (not blue, not flipped, not mirrored).
TEST_P(JpegLayout, ComponentsBaselineAndOrientation) {
  const JpegCase c = GetParam();
  std::string path = zeltest::TempDir("jpeg-layout") + "/q.jpg";
  TestDib q = MakeQuadrants(c.bits, 32, 32);
  // Quality 90 and the case's grey flag follow the image.
  ASSERT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, path.c_str(), q.get(), 90, c.grey),
            zel::Result::Ok);
  JpegDecoded j = ReadJpegWithLibjpeg(path);
  ASSERT_TRUE(j.ok);
  EXPECT_EQ(j.width, 32);
  EXPECT_EQ(j.height, 32);
  // The grey flag gives one component only at 1, 4 and 8 bits; at 16, 24 and 32 bits the cases
  // still expect three.
  EXPECT_EQ(j.components, c.components);
  EXPECT_EQ(j.jpegColourSpace, c.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr);
  EXPECT_TRUE(j.baselineFrame);
  EXPECT_FALSE(j.progressive);

  // Centres of the quadrants.
  const int points[4][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
  for (auto& p : points) {
    // Only the top-left quadrant is red; the other three are blue.
    bool red = p[0] < 16 && p[1] < 16;
    SCOPED_TRACE(::testing::Message() << p[0] << "," << p[1]);
    if (c.components == 1) {
      // Grey of red (0,0,255) and of blue (255,0,0) are both 85.
      EXPECT_TRUE(Near(j.At(p[0], p[1], 0), 85, 2)) << int(j.At(p[0], p[1], 0));
    } else {
      // Channels are checked as red, green and blue; 6 levels allow for the loss at quality 90.
      EXPECT_TRUE(Near(j.At(p[0], p[1], 0), red ? 255 : 0, 6)) << int(j.At(p[0], p[1], 0));
      EXPECT_TRUE(Near(j.At(p[0], p[1], 1), 0, 6)) << int(j.At(p[0], p[1], 1));
      EXPECT_TRUE(Near(j.At(p[0], p[1], 2), red ? 0 : 255, 6)) << int(j.At(p[0], p[1], 2));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, JpegLayout,
                         ::testing::Values(JpegCase{1, 0, 3}, JpegCase{4, 0, 3}, JpegCase{8, 0, 3},
                                           JpegCase{16, 0, 3}, JpegCase{24, 0, 3},
                                           JpegCase{32, 0, 3}, JpegCase{1, 1, 1}, JpegCase{4, 1, 1},
                                           JpegCase{8, 1, 1}, JpegCase{16, 1, 3},
                                           JpegCase{24, 1, 3}, JpegCase{32, 1, 3}),
                         [](const ::testing::TestParamInfo<JpegCase>& i) {
                           // Names read like bits8_grey.
                           return "bits" + std::to_string(i.param.bits) +
                                  (i.param.grey ? "_grey" : "");
                         });

TEST(JpegWriter, GreyLevelsOfPaletteRoundToNearestRampLevel) {
  // (0, 0, 255) averages 85, (10, 20, 31) averages 20.3 and (0, 0, 2) 0.67, so the nearest levels
  // are 85, 20 and 1.
  const zel::RgbQuad examples[3] = {{0, 0, 255, 0}, {10, 20, 31, 0}, {0, 0, 2, 0}};
  std::uint8_t levels[3];
  zel::GreyLevelsOfPalette(examples, 3, levels);
  EXPECT_EQ(levels[0], 85);
  EXPECT_EQ(levels[1], 20);
  EXPECT_EQ(levels[2], 1);

  // Against the plain search of the nearest ramp entry (lowest on ties).
  std::mt19937 rng(5);
  // Seed 5 makes the 2000 random entries the same on every run; the fourth byte is random too and
  // plays no part in the distance.
  for (int n = 0; n < 2000; ++n) {
    zel::RgbQuad e = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                      static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    int best = 0;
    long bestDistance = -1;
    // The sum of squared differences to grey v is smallest at the integer nearest the channels'
    // mean; strict < keeps the lowest v on a tie.
    for (int v = 0; v < 256; ++v) {
      long d = (e.rgbBlue - v) * (e.rgbBlue - v) + (e.rgbGreen - v) * (e.rgbGreen - v) +
               (e.rgbRed - v) * (e.rgbRed - v);
      if (bestDistance < 0 || d < bestDistance) best = v, bestDistance = d;
    }
    std::uint8_t level;
    zel::GreyLevelsOfPalette(&e, 1, &level);
    ASSERT_EQ(level, best) << int(e.rgbBlue) << " " << int(e.rgbGreen) << " " << int(e.rgbRed);
  }
}

// An 8-bit grey save: three flat bands from the examples' table entries,
// and a band of an index past the image's short table, which is black.
TEST(JpegWriter, GreyBandsFromColourTable) {
  std::string path = zeltest::TempDir("jpeg-grey") + "/g.jpg";
  // An 8-bit, 32x16 image whose table holds three entries.
  TestDib d = MakeShortTable(8, 3, 32, 16);
  d.Palette()[0] = {0, 0, 255, 0};
  d.Palette()[1] = {10, 20, 31, 0};
  d.Palette()[2] = {0, 0, 2, 0};
  // Four bands 8 pixels wide; index 200 lies past the three entries.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      zeltest::SetPixel(d, x, y, x < 8 ? 0 : x < 16 ? 1 : x < 24 ? 2 : 200);
  // Quality 100 and grey flag 1.
  ASSERT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, path.c_str(), d.get(), 100, 1),
            zel::Result::Ok);
  JpegDecoded j = ReadJpegWithLibjpeg(path);
  ASSERT_TRUE(j.ok);
  ASSERT_EQ(j.components, 1);
  // Each band's expected grey, checked at its centre column band * 8 + 4 on row 8.
  const int want[4] = {85, 20, 1, 0};
  for (int band = 0; band < 4; ++band)
    EXPECT_TRUE(Near(j.At(band * 8 + 4, 8, 0), want[band], 1))
        << "band " << band << ": " << int(j.At(band * 8 + 4, 8, 0));
}

// Indices taken from every pixel position of packed rows (bit order, nibble
// order, odd widths): grey output at quality 100 keeps each pixel's level
// within the transform's rounding.
TEST(JpegWriter, IndexedRowsPixelByPixel) {
  std::string dir = zeltest::TempDir("jpeg-indexed");
  for (unsigned bits : {1u, 4u, 8u}) {
    SCOPED_TRACE(bits);
    // Noise at each indexed depth, 37 wide so packed rows end part way through a byte, with a seed
    // per depth.
    TestDib d = MakeNoise(bits, 37, 19, 20 + bits);
    std::string path = dir + "/i" + std::to_string(bits) + ".jpg";
    ASSERT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, path.c_str(), d.get(), 100, 1),
              zel::Result::Ok);
    JpegDecoded j = ReadJpegWithLibjpeg(path);
    ASSERT_TRUE(j.ok);
    ASSERT_EQ(j.components, 1);
    int wrong = 0;
    for (int y = 0; y < 19; ++y)
      for (int x = 0; x < 37; ++x) {
        const zel::RgbQuad& e = d.Palette()[zeltest::GetPixel(d, x, y)];
        // Rounded mean of the entry's channels, e.g. (10 + 20 + 31 + 1) / 3 = 20.
        int want = (e.rgbBlue + e.rgbGreen + e.rgbRed + 1) / 3;
        // wrong counts every miss, but only the first three are reported.
        if (!Near(j.At(x, y, 0), want, 3) && wrong++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << int(j.At(x, y, 0)) << ", expected " << want;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Pure red stays red through the blue-first input, also with Pillow.
TEST(JpegWriter, PureRedDecodesAsRed) {
  std::string path = zeltest::TempDir("jpeg-red") + "/r.jpg";
  // As a 24-bit pixel value 0xFF0000 is pure red.
  TestDib d = zeltest::MakeDib(16, 16, 24);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) zeltest::SetPixel(d, x, y, 0xFF0000);
  ASSERT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, path.c_str(), d.get(), 75, 0),
            zel::Result::Ok);
  zeltest::RefImage ref = zeltest::DecodeWithReference(path);
  ASSERT_TRUE(ref.ok) << ref.error;
  EXPECT_EQ(ref.format, "JPEG");
  EXPECT_EQ(ref.mode, "RGB");
  // Argb holds red in bits 16 to 23; small tolerances allow for coding loss.
  std::uint32_t p = ref.Argb(8, 8);
  EXPECT_GE((p >> 16) & 0xFF, 250u);
  EXPECT_LE((p >> 8) & 0xFF, 5u);
  EXPECT_LE(p & 0xFF, 5u);
}

// The fourth bytes of a 32-bit image play no part: the files are identical,
// and identical to the 24-bit image of the same colours.
TEST(JpegWriter, FourthBytesHaveNoInfluence) {
  std::string dir = zeltest::TempDir("jpeg-32");
  TestDib a = MakeNoise(32, 40, 24, 9);
  FillFourthBytes(a, 0);
  ASSERT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, (dir + "/a.jpg").c_str(), a.get(), 80, 0),
            zel::Result::Ok);
  FillFourthBytes(a, 200);
  // Byte 7 of row 3 is the fourth byte of pixel 1, so this changes only a fourth byte.
  a.Row(3)[7] = 1;
  ASSERT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, (dir + "/b.jpg").c_str(), a.get(), 80, 0),
            zel::Result::Ok);
  TestDib c = zeltest::MakeDib(40, 24, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) zeltest::SetPixel(c, x, y, zeltest::GetPixel(a, x, y) & 0xFFFFFF);
  ASSERT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, (dir + "/c.jpg").c_str(), c.get(), 80, 0),
            zel::Result::Ok);
  std::string fa = zeltest::ReadFileBytes(dir + "/a.jpg");
  EXPECT_FALSE(fa.empty());
  // Byte for byte equal to both other files.
  EXPECT_EQ(fa, zeltest::ReadFileBytes(dir + "/b.jpg"));
  EXPECT_EQ(fa, zeltest::ReadFileBytes(dir + "/c.jpg"));
}

// Quality reaches the library unchanged, with baseline forced: 100 gives
// all-one tables; 0 (taken by the library as 1) is capped at 255.
TEST(JpegWriter, QualityWithBaselineForced) {
  std::string dir = zeltest::TempDir("jpeg-quality");
  TestDib d = MakeNoise(24, 16, 16, 4);
  // At 50 the library scales its base luminance table by 100%, so it starts at 16 and peaks at
  // 121; at 100 every entry is 1; quality 0 becomes 1, a 5000% scale, and forced baseline caps
  // each entry at 255.
  struct {
    int quality;
    std::uint16_t dc;
    std::uint16_t max;
  } cases[] = {{100, 1, 1}, {50, 16, 121}, {0, 255, 255}};
  for (auto c : cases) {
    SCOPED_TRACE(c.quality);
    std::string path = dir + "/q" + std::to_string(c.quality) + ".jpg";
    ASSERT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, path.c_str(), d.get(), c.quality, 0),
              zel::Result::Ok);
    JpegDecoded j = ReadJpegWithLibjpeg(path);
    ASSERT_TRUE(j.ok);
    // One 64-entry luminance table.
    ASSERT_EQ(j.luminanceTable.size(), 64u);
    EXPECT_TRUE(j.baselineFrame);
    EXPECT_EQ(j.luminanceTable[0], c.dc);
    std::uint16_t max = 0;
    for (auto v : j.luminanceTable) max = std::max(max, v);
    EXPECT_EQ(max, c.max);
  }
}

TEST(JpegWriter, Failures) {
  std::string dir = zeltest::TempDir("jpeg-fail");
  TestDib f = zeltest::MakeFixtureF(8);
  TestDib big = MakeNoise(24, 400, 300, 3);  // more than one output buffer

  // A missing directory fails at creation and leaves no file.
  std::string missing = dir + "/no/such/dir/f.jpg";
  EXPECT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, missing.c_str(), f.get(), 75, 0),
            zel::Result::CreateFile);
  EXPECT_FALSE(Exists(missing));

  // Writes to FullDeviceLink's path fail: the small fixture's save and the large one, which fills
  // more than one output buffer, both answer Failed.
  std::string full = FullDeviceLink(dir, "full.jpg");
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, full.c_str(), f.get(), 75, 0),
            zel::Result::Failed);
  // The library's messages are never shown.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, full.c_str(), big.get(), 75, 0),
            zel::Result::Failed);
  // Nothing reached stderr while the large save failed.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  std::string path = dir + "/f.jpg";
  // A FileWrite fault with after 1 fails the large save.
  zel::InjectFault(zel::Fault::FileWrite, 1);
  EXPECT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, path.c_str(), big.get(), 100, 0),
            zel::Result::Failed);
  zel::InjectFault(zel::Fault::FileClose, 0);
  EXPECT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, path.c_str(), f.get(), 75, 1),
            zel::Result::Failed);
  // A ScratchAlloc fault answers Failed here, where the icon writer answers Memory.
  zel::InjectFault(zel::Fault::ScratchAlloc, 0);
  EXPECT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, path.c_str(), f.get(), 75, 0),
            zel::Result::Failed);
  // Clear all three faults, since one left armed could fail the final save.
  zel::InjectFault(zel::Fault::FileWrite, -1);
  zel::InjectFault(zel::Fault::FileClose, -1);
  zel::InjectFault(zel::Fault::ScratchAlloc, -1);

  // With nothing injected the same path saves and decodes.
  EXPECT_EQ(zeltest::WriteToFile(zel::WriteJpegFile, path.c_str(), f.get(), 75, 0),
            zel::Result::Ok);
  EXPECT_TRUE(ReadJpegWithLibjpeg(path).ok);
}

}  // namespace

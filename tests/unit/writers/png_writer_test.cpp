// The PNG writer, read back with libpng, an independent chunk parser and Pillow.
#include <gtest/gtest.h>

#include "image/result.h"
#include "misc_test_util.h"
#include "platform/memory.h"
#include "readers.h"
#include "sample_images.h"
#include "support/reference_decoder.h"
#include "support/test_images.h"
#include "writers/writers.h"

namespace {

using namespace writerslib;
using zeltest::TestDib;

// Each case holds the source DIB's bit count and the interlace flag, followed by the PNG header
// fields the file must carry. Colour type 3 is palette, 2 is RGB and 6 is RGBA; the last field is
// the PLTE entry count, 0 when there is no palette.
struct PngCase {
  unsigned bits;
  int interlace;
  int colourType, bitDepth, paletteEntries;
};

class PngLayout : public ::testing::TestWithParam<PngCase> {};

// The fixture is written at level 6. The header and palette are checked with the chunk parser and
// the pixels with the reference decoder.
TEST_P(PngLayout, HeaderPaletteAndFixturePixels) {
  const PngCase c = GetParam();
  std::string dir = zeltest::TempDir("png-layout");
  std::string path = dir + "/f.png";
  TestDib f = zeltest::MakeFixtureF(c.bits);
  ASSERT_EQ(zeltest::WriteToFile(zel::WritePngFile, path.c_str(), f.get(), c.interlace, 6, 0u),
            zel::Result::Ok);

  PngChunks png = ReadPngChunks(path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 6u);
  EXPECT_EQ(png.height, 5u);
  EXPECT_EQ(png.colourType, c.colourType);
  EXPECT_EQ(png.bitDepth, c.bitDepth);
  EXPECT_EQ(png.interlace, c.interlace);
  // A PLTE chunk takes 3 bytes per entry.
  EXPECT_EQ(png.plte.size(), 3u * c.paletteEntries);
  EXPECT_FALSE(png.hasTrns);

  // Red F on blue, top row first, opaque: also for the 32-bit fixture, whose
  // fourth bytes are all zero.
  zeltest::RefImage ref = zeltest::DecodeWithReference(path);
  ASSERT_TRUE(ref.ok) << ref.error;
  ASSERT_EQ(ref.format, "PNG");
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(ref.Argb(x, y), zeltest::FixtureFIsRed(x, y) ? kRed : kBlue) << x << "," << y;
}

// Sources of 1, 4 and 8 bits become palette images at the same depth with 2^bits entries. 16- and
// 24-bit sources become 8-bit RGB, and 32-bit sources become RGBA. All but the 4-bit case are
// repeated interlaced.
INSTANTIATE_TEST_SUITE_P(
    Depths, PngLayout,
    ::testing::Values(PngCase{1, 0, 3, 1, 2}, PngCase{4, 0, 3, 4, 16}, PngCase{8, 0, 3, 8, 256},
                      PngCase{16, 0, 2, 8, 0}, PngCase{24, 0, 2, 8, 0}, PngCase{32, 0, 6, 8, 0},
                      PngCase{1, 1, 3, 1, 2}, PngCase{8, 1, 3, 8, 256}, PngCase{16, 1, 2, 8, 0},
                      PngCase{24, 1, 2, 8, 0}, PngCase{32, 1, 6, 8, 0}),
    [](const ::testing::TestParamInfo<PngCase>& i) {
      // The case name is built from the bit count, for example "bits8_interlaced".
      return "bits" + std::to_string(i.param.bits) + (i.param.interlace ? "_interlaced" : "");
    });

// Exact pixels of noise images at every depth, plain and interlaced: every
// Adam7 pass must carry its pixels (16-bit rows are expanded once per pass).
TEST(PngWriter, NoiseImagesRoundTripExactly) {
  std::string dir = zeltest::TempDir("png-noise");
  struct Source {
    const char* name;
    TestDib dib;
  };
  // At 37 x 23 each of the seven Adam7 passes holds pixels, and neither side is a multiple of 8,
  // so the last block in each direction is partial. 16-bit sources are tested in both 555 and 565
  // layouts.
  Source sources[] = {
      {"1", MakeNoise(1, 37, 23, 1)},   {"4", MakeNoise(4, 37, 23, 2)},
      {"8", MakeNoise(8, 37, 23, 3)},   {"555", MakeNoise(16, 37, 23, 4)},
      {"565", MakeNoise565(37, 23, 5)}, {"24", MakeNoise(24, 37, 23, 6)},
      {"32", MakeNoise(32, 37, 23, 7)},
  };
  for (const Source& s : sources) {
    for (int interlace : {0, 1}) {
      SCOPED_TRACE(std::string(s.name) + (interlace ? " interlaced" : ""));
      std::string path = dir + "/n" + s.name + (interlace ? "i" : "") + ".png";
      ASSERT_EQ(
          zeltest::WriteToFile(zel::WritePngFile, path.c_str(), s.dib.get(), interlace, 9, 0u),
          zel::Result::Ok);
      EXPECT_EQ(ReadPngChunks(path).interlace, interlace);
      PngPixels px = ReadPngWithLibpng(path);
      ASSERT_TRUE(px.ok);
      ASSERT_EQ(px.width, 37);
      ASSERT_EQ(px.height, 23);
      int wrong = 0;
      for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
          // libpng's output is row-major RGBA, 4 bytes per pixel.
          const std::uint8_t* p = &px.rgba[(static_cast<std::size_t>(y) * 37 + x) * 4];
          std::uint32_t got =
              (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (p[1] << 8) | p[2];
          // Every mismatch is counted, but the post-increment lets only the first three print.
          if (got != ExpectedArgb(s.dib, x, y) && wrong++ < 3)
            ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", expected "
                          << ExpectedArgb(s.dib, x, y);
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// In 555, 0x7C00 is full red and 0x0010 puts 16 of 31 in blue. The expected 131 is 16 * 255 / 31 =
// 131.6, truncated. Alpha is written as 255.
TEST(PngWriter, Pixel16ExamplesOf555) {
  std::string path = zeltest::TempDir("png-16") + "/p.png";
  TestDib d = zeltest::MakeDib(2, 1, 16);
  zeltest::SetPixel(d, 0, 0, 0x7C00);
  zeltest::SetPixel(d, 1, 0, 0x0010);
  ASSERT_EQ(zeltest::WriteToFile(zel::WritePngFile, path.c_str(), d.get(), 0, 6, 0u),
            zel::Result::Ok);
  PngPixels px = ReadPngWithLibpng(path);
  ASSERT_TRUE(px.ok);
  EXPECT_EQ(std::vector<std::uint8_t>(px.rgba.begin(), px.rgba.end()),
            (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 131, 255}));
}

// Level 0 stores; levels past 9 (and negative ones, taken as unsigned) become 9.
TEST(PngWriter, CompressionLevels) {
  std::string dir = zeltest::TempDir("png-level");
  TestDib d = MakeQuadrants(24, 64, 40);  // compressible, so only level 0 stores
  struct {
    int level;
    int flags;
  } cases[] = {{0, 0}, {5, 1}, {6, 2}, {9, 3}, {12, 3}, {-1, 3}};
  for (auto c : cases) {
    SCOPED_TRACE(c.level);
    std::string path = dir + "/l" + std::to_string(c.level) + ".png";
    ASSERT_EQ(zeltest::WriteToFile(zel::WritePngFile, path.c_str(), d.get(), 0, c.level, 0u),
              zel::Result::Ok);
    PngChunks png = ReadPngChunks(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(ZlibLevelFlags(png.idat), c.flags);
    // The test expects -1 here for every level except 0.
    long stored = StoredBlocksLength(png.idat);
    if (c.level == 0)
      EXPECT_EQ(stored, 40 * (1 + 64 * 3));  // every filtered row, uncompressed
    else
      EXPECT_EQ(stored, -1);
  }
}

// The palette always has 2^bits entries; those past a short table are black.
TEST(PngWriter, ShortColourTableGivesFullPaletteWithBlackTail) {
  std::string dir = zeltest::TempDir("png-short");
  struct {
    unsigned bits;
    std::uint32_t entries;
  } cases[] = {{8, 16}, {4, 3}};
  for (auto c : cases) {
    SCOPED_TRACE(c.bits);
    TestDib d = MakeShortTable(c.bits, c.entries, 16, 16);
    std::string path = dir + "/s" + std::to_string(c.bits) + ".png";
    ASSERT_EQ(zeltest::WriteToFile(zel::WritePngFile, path.c_str(), d.get(), 0, 6, 0u),
              zel::Result::Ok);
    PngChunks png = ReadPngChunks(path);
    // 3u << bits is 3 bytes times 2^bits entries.
    ASSERT_EQ(png.plte.size(), 3u << c.bits);
    for (std::uint32_t i = 0; i < (1u << c.bits); ++i) {
      std::uint32_t rgb =
          (std::uint32_t{png.plte[3 * i]} << 16) | (png.plte[3 * i + 1] << 8) | png.plte[3 * i + 2];
      std::uint32_t want = 0;
      if (i < c.entries) {
        const zel::RgbQuad& e = d.Palette()[i];
        // Each entry within the table must match the DIB's own entry, reordered to red, green,
        // blue.
        want = (std::uint32_t{e.rgbRed} << 16) | (e.rgbGreen << 8) | e.rgbBlue;
      }
      EXPECT_EQ(rgb, want) << "entry " << i;
    }
  }
}

// Fourth bytes all zero: no alpha at all, written opaque (colour type 6 kept).
// Any nonzero fourth byte: every byte is written as stored, zeros included.
TEST(PngWriter, AlphaOf32BitImages) {
  std::string dir = zeltest::TempDir("png-alpha");
  struct {
    const char* name;
    std::uint8_t fill;
    bool marked;
    std::uint8_t wantFill;
  } cases[] = {{"zero", 0, false, 255},
               {"opaque", 255, false, 255},
               {"half", 128, false, 128},
               {"zero-one-marked", 0, true, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    TestDib d = zeltest::MakeFixtureF(32);
    FillFourthBytes(d, c.fill);
    // This sets byte 3 of pixel 5 in row 4. The loop below expects it at (5, 4), and with it
    // present the zero bytes must stay 0 as well.
    if (c.marked) d.Row(4)[4 * 5 + 3] = 7;
    std::string path = dir + "/" + c.name + ".png";
    ASSERT_EQ(zeltest::WriteToFile(zel::WritePngFile, path.c_str(), d.get(), 0, 6, 0u),
              zel::Result::Ok);
    EXPECT_EQ(ReadPngChunks(path).colourType, 6);
    PngPixels px = ReadPngWithLibpng(path);
    ASSERT_TRUE(px.ok);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        const std::uint8_t* p = &px.rgba[(static_cast<std::size_t>(y) * 6 + x) * 4];
        std::uint8_t want = c.marked && x == 5 && y == 4 ? 7 : c.wantFill;
        EXPECT_EQ(p[3], want) << x << "," << y;
        // The colour channels must still show the fixture: a red F on blue.
        EXPECT_EQ(p[0], zeltest::FixtureFIsRed(x, y) ? 255 : 0);
        EXPECT_EQ(p[2], zeltest::FixtureFIsRed(x, y) ? 0 : 255);
      }
  }
}

TEST(PngWriter, Failures) {
  std::string dir = zeltest::TempDir("png-fail");
  TestDib f = zeltest::MakeFixtureF(24);
  TestDib big = MakeNoise(24, 300, 200, 3);  // more than one buffer of output

  std::string missing = dir + "/no/such/dir/f.png";
  EXPECT_EQ(zeltest::WriteToFile(zel::WritePngFile, missing.c_str(), f.get(), 0, 6, 0u),
            zel::Result::CreateFile);
  // The directory is missing, so the result is `CreateFile` and nothing is made.
  EXPECT_FALSE(Exists(missing));

  std::string full = FullDeviceLink(dir, "full.png");
  // An empty link path means the device link could not be set up, so the test stops here.
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(zeltest::WriteToFile(zel::WritePngFile, full.c_str(), f.get(), 0, 6, 0u),
            zel::Result::Failed);
  // The library's messages are never shown.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(zeltest::WriteToFile(zel::WritePngFile, full.c_str(), big.get(), 1, 0, 0u),
            zel::Result::Failed);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  std::string path = dir + "/f.png";
  // Faults armed here stay armed through the two writes that follow, until all three are disarmed
  // together.
  zel::InjectFault(zel::Fault::FileWrite, 3);
  EXPECT_EQ(zeltest::WriteToFile(zel::WritePngFile, path.c_str(), big.get(), 0, 0, 0u),
            zel::Result::Failed);
  zel::InjectFault(zel::Fault::FileClose, 0);
  EXPECT_EQ(zeltest::WriteToFile(zel::WritePngFile, path.c_str(), f.get(), 0, 6, 0u),
            zel::Result::Failed);
  zel::InjectFault(zel::Fault::ScratchAlloc, 0);
  EXPECT_EQ(zeltest::WriteToFile(zel::WritePngFile, path.c_str(), f.get(), 0, 6, 0u),
            zel::Result::Failed);
  zel::InjectFault(zel::Fault::FileWrite, -1);
  zel::InjectFault(zel::Fault::FileClose, -1);
  zel::InjectFault(zel::Fault::ScratchAlloc, -1);

  // And the same file is fine again once nothing fails.
  EXPECT_EQ(zeltest::WriteToFile(zel::WritePngFile, path.c_str(), f.get(), 0, 6, 0u),
            zel::Result::Ok);
  EXPECT_TRUE(ReadPngChunks(path).ok);
}

}  // namespace

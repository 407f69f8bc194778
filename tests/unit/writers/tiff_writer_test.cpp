// The TIFF writer: its fields read straight from the file's directory, its
// pixels through Pillow and libtiff's own reader.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>

#include "writers/options.h"
#include "image/result.h"
#include "misc_test_util.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "readers.h"
#include "sample_images.h"
#include "support/reference_decoder.h"
#include "support/test_images.h"
#include "writers/format_table.h"
#include "writers/writers.h"

namespace {

using namespace writerslib;
using zeltest::TestDib;

// Tag numbers from the TIFF specification, used as keys into the directory that ReadTiffDirectory
// returns.
enum Tag : std::uint16_t {
  kWidth = 256,
  kLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kStripOffsets = 273,
  kOrientation = 274,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kXResolution = 282,
  kYResolution = 283,
  kPlanar = 284,
  kResolutionUnit = 296,
  kColorMap = 320,
  kExtraSamples = 338,
  kJpegTables = 347,
};

// One writer setting and what it must produce. bits is the source depth and option the writer's
// compression choice. The remaining fields are the expected Compression, PhotometricInterpretation
// (1 grey with black as zero, 2 RGB, 3 palette), SamplesPerPixel and BitsPerSample values.
struct TiffCase {
  unsigned bits;
  std::int32_t option;
  std::uint32_t compression, photometric, samples, bitsPerSample;
};

// Exactly what the pixels of the fixture should decode to: the F is white on
// black for bilevel images (their table is not used), red on blue otherwise.
std::uint32_t FixtureArgb(unsigned bits, int x, int y) {
  bool f = zeltest::FixtureFIsRed(x, y);
  if (bits == 1) return f ? 0xFFFFFFFF : 0xFF000000;
  return f ? kRed : kBlue;
}

// The writer on its output, opened as the registry's row says.
template <class... Args>
zel::Result WriteTiff(const char* path, Args... args) {
  // The trailing arguments are the image, the compression option, the JPEG quality and the Deflate
  // level, in that order.
  return zeltest::WriteToFileAs(zel::FindFormat(zel::kFormatTiff)->access, zel::WriteTiffFile, path,
                                args...);
}

class TiffLayout : public ::testing::TestWithParam<TiffCase> {};

TEST_P(TiffLayout, FieldsAndPixels) {
  const TiffCase c = GetParam();
  std::string path = zeltest::TempDir("tiff-layout") + "/f.tif";
  TestDib f = zeltest::MakeFixtureF(c.bits);
  // Quality 75 and level 6 for every case; the fixture is 6 by 5 pixels.
  ASSERT_EQ(WriteTiff(path.c_str(), f.get(), c.option, 75, 6), zel::Result::Ok);

  TiffDirectory d = ReadTiffDirectory(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.Value(kWidth), 6u);
  EXPECT_EQ(d.Value(kLength), 5u);
  EXPECT_EQ(d.Value(kCompression), c.compression);
  EXPECT_EQ(d.Value(kPhotometric), c.photometric);
  EXPECT_EQ(d.Value(kSamplesPerPixel), c.samples);
  ASSERT_TRUE(d.Has(kBitsPerSample));
  EXPECT_EQ(d.entries.at(kBitsPerSample).values,
            std::vector<std::uint32_t>(c.samples, c.bitsPerSample));
  EXPECT_EQ(d.Value(kOrientation), 1u);
  EXPECT_EQ(d.Value(kPlanar), 1u);
  // 2^32 - 1 rows per strip puts the whole image in one strip.
  EXPECT_EQ(d.Value(kRowsPerStrip), 4294967295u);
  EXPECT_EQ(d.entries.at(kXResolution).values, (std::vector<std::uint32_t>{300, 1}));
  EXPECT_EQ(d.entries.at(kYResolution).values, (std::vector<std::uint32_t>{300, 1}));
  // Resolution is written as the rational 300/1 with no ResolutionUnit tag, so readers fall back
  // on the TIFF default unit, the inch.
  EXPECT_FALSE(d.Has(kResolutionUnit));
  EXPECT_EQ(d.Has(kColorMap), c.photometric == 3);
  // ExtraSamples value 2 marks the fourth sample as unassociated alpha; images with three samples
  // must carry no such tag.
  if (c.samples == 4)
    EXPECT_EQ(d.entries.at(kExtraSamples).values, std::vector<std::uint32_t>{2});
  else
    EXPECT_FALSE(d.Has(kExtraSamples));
  if (c.photometric == 3) {
    // Entry 0 blue, entry 1 red, each component times 257; the rest black.
    const auto& map = d.entries.at(kColorMap).values;
    // A TIFF colour map holds all reds, then all greens, then all blues, with 2^bits 16-bit values
    // each. At 4 bits that is 48 values, red of entry 1 sits at index 1 and blue of entry 0 at
    // index 32, and 255 * 257 = 65535.
    const std::size_t n = std::size_t{1} << c.bits;
    ASSERT_EQ(map.size(), 3 * n);
    std::vector<std::uint32_t> want(3 * n, 0);
    want[2 * n + 0] = 65535;  // blue of entry 0
    want[0 * n + 1] = 65535;  // red of entry 1
    EXPECT_EQ(map, want);
  }

  if (c.compression == 7) {
    TiffPixels px = ReadTiffWithLibtiff(path);
    ASSERT_TRUE(px.ok);  // lossy: large flat areas are checked in their own test
    return;
  }
  // Every case except JPEG must decode through the reference decoder to exactly the fixture's
  // colours.
  zeltest::RefImage ref = zeltest::DecodeWithReference(path);
  ASSERT_TRUE(ref.ok) << ref.error;
  ASSERT_EQ(ref.format, "TIFF");
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(ref.Argb(x, y), FixtureArgb(c.bits, x, y)) << x << "," << y;
}

using zel::kTiffDeflate, zel::kTiffJpeg, zel::kTiffNeXT, zel::kTiffPackBits, zel::kTiffThunderScan,
    zel::kTiffUncompressed;

// The NeXT and ThunderScan options are expected with Compression 1, so those images are stored
// uncompressed. JPEG appears only from 16 bits up, and 16-bit sources come out as three 8-bit RGB
// samples.
INSTANTIATE_TEST_SUITE_P(
    DepthsAndCompressions, TiffLayout,
    ::testing::Values(
        TiffCase{1, kTiffUncompressed, 1, 1, 1, 1}, TiffCase{1, kTiffPackBits, 32773, 1, 1, 1},
        TiffCase{1, kTiffDeflate, 32946, 1, 1, 1}, TiffCase{1, kTiffThunderScan, 1, 1, 1, 1},
        TiffCase{4, kTiffUncompressed, 1, 3, 1, 4}, TiffCase{4, kTiffPackBits, 32773, 3, 1, 4},
        TiffCase{4, kTiffDeflate, 32946, 3, 1, 4}, TiffCase{8, kTiffUncompressed, 1, 3, 1, 8},
        TiffCase{8, kTiffPackBits, 32773, 3, 1, 8}, TiffCase{8, kTiffDeflate, 32946, 3, 1, 8},
        TiffCase{8, kTiffNeXT, 1, 3, 1, 8}, TiffCase{16, kTiffUncompressed, 1, 2, 3, 8},
        TiffCase{16, kTiffDeflate, 32946, 2, 3, 8}, TiffCase{16, kTiffNeXT, 1, 2, 3, 8},
        TiffCase{16, kTiffThunderScan, 1, 2, 3, 8}, TiffCase{16, kTiffJpeg, 7, 2, 3, 8},
        TiffCase{24, kTiffUncompressed, 1, 2, 3, 8}, TiffCase{24, kTiffPackBits, 32773, 2, 3, 8},
        TiffCase{24, kTiffDeflate, 32946, 2, 3, 8}, TiffCase{24, kTiffJpeg, 7, 2, 3, 8},
        TiffCase{32, kTiffUncompressed, 1, 2, 4, 8}, TiffCase{32, kTiffPackBits, 32773, 2, 4, 8},
        TiffCase{32, kTiffDeflate, 32946, 2, 4, 8}, TiffCase{32, kTiffJpeg, 7, 2, 4, 8}),
    [](const ::testing::TestParamInfo<TiffCase>& i) {
      // Names the cases like bits8_deflate; any option not listed falls through to thunder.
      const char* name = i.param.option == kTiffUncompressed ? "none"
                         : i.param.option == kTiffPackBits   ? "packbits"
                         : i.param.option == kTiffDeflate    ? "deflate"
                         : i.param.option == kTiffJpeg       ? "jpeg"
                         : i.param.option == kTiffNeXT       ? "next"
                                                             : "thunder";
      return "bits" + std::to_string(i.param.bits) + "_" + name;
    });

// Exact pixels of noise at every depth through the lossless compressions.
TEST(TiffWriter, NoiseImagesRoundTripExactly) {
  std::string dir = zeltest::TempDir("tiff-noise");
  struct Source {
    const char* name;
    TestDib dib;
  };
  // Width 37 leaves padding at the end of each row except at 32 bits; at 24 bits, for example, 111
  // bytes are stored as 112. short8 has a 16-entry table but pixels up to 255, so indexes past the
  // table must read back black.
  Source sources[] = {
      {"4", MakeNoise(4, 37, 23, 2)},
      {"8", MakeNoise(8, 37, 23, 3)},
      {"555", MakeNoise(16, 37, 23, 4)},
      {"565", MakeNoise565(37, 23, 5)},
      {"24", MakeNoise(24, 37, 23, 6)},
      {"32", MakeNoise(32, 37, 23, 7)},
      {"short8", MakeShortTable(8, 16, 37, 23)},
  };
  for (const Source& s : sources) {
    for (std::int32_t option : {kTiffUncompressed, kTiffPackBits, kTiffDeflate}) {
      SCOPED_TRACE(std::string(s.name) + " option " + std::to_string(option));
      std::string path = dir + "/n" + s.name + "-" + std::to_string(option) + ".tif";
      // Quality 75 and level 9, under each of the three lossless options.
      ASSERT_EQ(WriteTiff(path.c_str(), s.dib.get(), option, 75, 9), zel::Result::Ok);
      // Pillow keeps unassociated alpha as stored (libtiff's RGBA reader would premultiply).
      zeltest::RefImage ref = zeltest::DecodeWithReference(path);
      ASSERT_TRUE(ref.ok) << ref.error;
      ASSERT_EQ(ref.width, 37);
      // Counts every mismatch but reports only the first three, so one systematic error does not
      // flood the output; the final count fails the case.
      int wrong = 0;
      for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
          std::uint32_t got = ref.Argb(x, y);
          std::uint32_t want = ExpectedArgb(s.dib, x, y);
          if (got != want && wrong++ < 3)
            ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", expected "
                          << want;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
  // Bilevel: bit 1 white, bit 0 black, whatever the table says.
  TestDib mono = MakeNoise(1, 37, 23, 8);
  std::string path = dir + "/mono.tif";
  ASSERT_EQ(WriteTiff(path.c_str(), mono.get(), kTiffPackBits, 75, 6), zel::Result::Ok);
  TiffPixels px = ReadTiffWithLibtiff(path);
  ASSERT_TRUE(px.ok);
  // MakeNoise fills the 1-bit table with noise too, so pure black and white here show that the
  // table is not used.
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x)
      ASSERT_EQ(px.argb[static_cast<std::size_t>(y) * 37 + x],
                zeltest::GetPixel(mono, x, y) ? 0xFFFFFFFFu : 0xFF000000u)
          << x << "," << y;
}

TEST(TiffWriter, ColorMapValues) {
  std::string path = zeltest::TempDir("tiff-map") + "/m.tif";
  TestDib d = MakeShortTable(8, 16, 8, 8);
  // Fields in RgbQuad order (blue 0, green 128, red 255) give one entry known values among the
  // noise; green becomes 128 * 257 = 32896.
  d.Palette()[3] = {0, 128, 255, 0};
  ASSERT_EQ(WriteTiff(path.c_str(), d.get(), kTiffDeflate, 75, 6), zel::Result::Ok);
  TiffDirectory dir = ReadTiffDirectory(path);
  const auto& map = dir.entries.at(kColorMap).values;
  ASSERT_EQ(map.size(), 768u);
  EXPECT_EQ(map[3], 65535u);
  EXPECT_EQ(map[256 + 3], 32896u);
  EXPECT_EQ(map[512 + 3], 0u);
  // Entries 16 to 255 lie past the image's 16-entry table and must be zero; the first 16 are each
  // component times 257.
  for (int i = 0; i < 256; ++i) {
    const zel::RgbQuad e = i < 16 ? d.Palette()[i] : zel::RgbQuad{0, 0, 0, 0};
    EXPECT_EQ(map[i], e.rgbRed * 257u) << i;
    EXPECT_EQ(map[256 + i], e.rgbGreen * 257u) << i;
    EXPECT_EQ(map[512 + i], e.rgbBlue * 257u) << i;
  }
}

// The quality and level arguments reach their codecs: the JPEG tables carry
// the quality's quantisation, the Deflate stream the level.
TEST(TiffWriter, CodecSettings) {
  std::string dir = zeltest::TempDir("tiff-codec");
  TestDib d = MakeNoise(24, 64, 32, 12);
  // The first luminance quantisation value: a base of 16 at quality 50, halved to 8 at 75, and
  // down to the minimum of 1 at 100.
  struct {
    int quality;
    std::uint8_t dc;
  } jpeg[] = {{50, 16}, {75, 8}, {100, 1}};
  for (auto c : jpeg) {
    SCOPED_TRACE(c.quality);
    std::string path = dir + "/j" + std::to_string(c.quality) + ".tif";
    ASSERT_EQ(WriteTiff(path.c_str(), d.get(), kTiffJpeg, c.quality, 6), zel::Result::Ok);
    TiffDirectory t = ReadTiffDirectory(path);
    ASSERT_TRUE(t.Has(kJpegTables));
    const auto& tables = t.entries.at(kJpegTables).values;
    std::size_t i = 0;
    while (i + 1 < tables.size() && !(tables[i] == 0xFF && tables[i + 1] == 0xDB)) ++i;
    // Searches the JPEGTables bytes for the DQT marker FF DB. After it come a two-byte length and
    // the precision and table byte, so i + 5 is the first quantisation value.
    ASSERT_LT(i + 5, tables.size());
    EXPECT_EQ(tables[i + 5], c.dc);  // first value of table 0
  }
  struct {
    int level;
    int flags;
  } deflate[] = {{1, 0}, {6, 2}, {9, 3}};
  for (auto c : deflate) {
    SCOPED_TRACE(c.level);
    std::string path = dir + "/d" + std::to_string(c.level) + ".tif";
    ASSERT_EQ(WriteTiff(path.c_str(), d.get(), kTiffDeflate, 75, c.level), zel::Result::Ok);
    std::vector<std::uint8_t> strip = TiffStrip0(path, ReadTiffDirectory(path));
    // zlib records a level hint in the two FLEVEL bits of its header: 0 for level 1, 2 for the
    // default 6 and 3 for 9.
    EXPECT_EQ(ZlibLevelFlags(strip), c.flags);
  }
}

// Lossy, so large flat areas: red stays red, top-left stays top-left.
TEST(TiffWriter, JpegCompressedPixels) {
  std::string dir = zeltest::TempDir("tiff-jpeg");
  for (unsigned bits : {16u, 24u, 32u}) {
    SCOPED_TRACE(bits);
    TestDib q = MakeQuadrants(bits, 32, 32);
    std::string path = dir + "/q" + std::to_string(bits) + ".tif";
    ASSERT_EQ(WriteTiff(path.c_str(), q.get(), kTiffJpeg, 90, 6), zel::Result::Ok);
    TiffPixels px = ReadTiffWithLibtiff(path);
    ASSERT_TRUE(px.ok);
    // The middle of each 16-pixel quadrant, eight pixels from its edges.
    const int points[4][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
    for (auto& p : points) {
      std::uint32_t got = px.argb[static_cast<std::size_t>(p[1]) * 32 + p[0]];
      // Each of the four bytes, alpha included, may differ from the flat colour by at most 6.
      std::uint32_t want = p[0] < 16 && p[1] < 16 ? kRed : kBlue;
      for (int shift : {0, 8, 16, 24})
        EXPECT_LE(std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)), 6)
            << std::hex << got << " at " << std::dec << p[0] << "," << p[1];
    }
  }
}

// Fourth bytes all zero: written as opaque alpha; otherwise as stored.
TEST(TiffWriter, AlphaOf32BitImages) {
  std::string dir = zeltest::TempDir("tiff-alpha");
  struct {
    const char* name;
    std::uint8_t fill;
    bool marked;
    std::uint8_t wantFill;
  } cases[] = {{"zero", 0, false, 255}, {"half", 128, false, 128}, {"zero-one-marked", 0, true, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    TestDib d = zeltest::MakeFixtureF(32);
    FillFourthBytes(d, c.fill);
    // Marks only the top-left pixel's fourth byte, so the image's fourth bytes are no longer all
    // zero and every value goes out as stored.
    if (c.marked) d.Row(0)[3] = 9;
    std::string path = dir + "/" + c.name + ".tif";
    ASSERT_EQ(WriteTiff(path.c_str(), d.get(), kTiffUncompressed, 75, 6), zel::Result::Ok);
    TiffDirectory t = ReadTiffDirectory(path);
    EXPECT_EQ(t.Value(kSamplesPerPixel), 4u);
    EXPECT_EQ(t.Value(kExtraSamples), 2u);
    std::vector<std::uint8_t> strip = TiffStrip0(path, t);
    // One uncompressed strip at four bytes a pixel with no row padding: 6 * 5 * 4 = 120.
    ASSERT_EQ(strip.size(), 6u * 5 * 4);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        // Samples are stored as red, green, blue, alpha, top row first.
        const std::uint8_t* p = &strip[(y * 6 + x) * 4];
        bool red = zeltest::FixtureFIsRed(x, y);
        EXPECT_EQ(p[0], red ? 255 : 0);
        EXPECT_EQ(p[2], red ? 0 : 255);
        EXPECT_EQ(p[3], c.marked && x == 0 && y == 0 ? 9 : c.wantFill) << x << "," << y;
      }
  }
}

// Counts every message that reaches the process-wide libtiff handlers this test installs.
int g_globalTiffMessages = 0;
void CountingTiffHandler(const char*, const char*, va_list) { ++g_globalTiffMessages; }

// The library's messages go to handlers of the one file: nothing reaches the
// process-wide handlers (which a host may have set) or the console.
TEST(TiffWriter, MessagesStayWithTheFile) {
  std::string dir = zeltest::TempDir("tiff-quiet");
  TestDib f = zeltest::MakeFixtureF(24);
  // A link to /dev/full, where every write fails, so libtiff has a real write error to report.
  std::string full = FullDeviceLink(dir, "full.tif");
  ASSERT_FALSE(full.empty());
  TIFFErrorHandler oldError = TIFFSetErrorHandler(CountingTiffHandler);
  TIFFErrorHandler oldWarning = TIFFSetWarningHandler(CountingTiffHandler);
  ::testing::internal::CaptureStderr();
  EXPECT_NE(WriteTiff(full.c_str(), f.get(), kTiffUncompressed, 75, 6), zel::Result::Ok);
  std::string path = dir + "/f.tif";
  // The second failure comes from an injected fault on the JPEG path, after one write has
  // succeeded.
  zel::InjectFault(zel::Fault::FileWrite, 1);
  EXPECT_NE(WriteTiff(path.c_str(), f.get(), kTiffJpeg, 75, 6), zel::Result::Ok);
  zel::InjectFault(zel::Fault::FileWrite, -1);
  std::string printed = ::testing::internal::GetCapturedStderr();
  // Setting a handler returns the one that was in force, so getting CountingTiffHandler back shows
  // the writer left the global handlers as this test set them.
  EXPECT_EQ(TIFFSetErrorHandler(oldError), CountingTiffHandler);
  EXPECT_EQ(TIFFSetWarningHandler(oldWarning), CountingTiffHandler);
  EXPECT_EQ(g_globalTiffMessages, 0);
  EXPECT_EQ(printed, "");
}

// Through the save's file lifecycle: a failure leaves no file.
zel::Result SaveTiff(const std::string& path, const TestDib& image, std::int32_t compression) {
  zel::ExportOptions o = zeltest::DefaultOptions();
  // The same option for mono, indexed and true-colour images, so the choice applies whatever the
  // depth.
  o.zelTIFFMonoCompression = o.zelTIFFIndexedCompression = o.zelTIFFTrueColorCompression =
      compression;
  zel::ImageHolder holder{image.get()};
  return zel::WriteImageFile(path.c_str(), &holder, zel::kFormatTiff, o);
}

TEST(TiffWriter, FailuresLeaveNoFile) {
  std::string dir = zeltest::TempDir("tiff-fail");
  TestDib f = zeltest::MakeFixtureF(24);
  // 300 by 200 at 24 bits, 900-byte rows, for the case where the fault hits a later write.
  TestDib big = MakeNoise(24, 300, 200, 3);

  std::string missing = dir + "/no/such/dir/f.tif";
  EXPECT_EQ(SaveTiff(missing, f, kTiffUncompressed), zel::Result::CreateFile);
  EXPECT_FALSE(Exists(missing));

  // Every write refused, from the header on: a device is written in place,
  // never removed, and the link to it stays.
  std::string full = FullDeviceLink(dir, "full.tif");
  ASSERT_FALSE(full.empty());
  EXPECT_NE(SaveTiff(full, f, kTiffUncompressed), zel::Result::Ok);
  EXPECT_TRUE(std::filesystem::is_symlink(full));
  EXPECT_TRUE(Exists("/dev/full"));

  std::string path = dir + "/f.tif";
  struct {
    const char* name;
    zel::Fault fault;
    int after;
    const TestDib* image;
    std::int32_t option;
  } cases[] = {
      {"strip or directory write", zel::Fault::FileWrite, 1, &f, kTiffUncompressed},
      {"write of a large strip", zel::Fault::FileWrite, 2, &big, kTiffUncompressed},
      {"close", zel::Fault::FileClose, 0, &f, kTiffDeflate},
      {"conversion buffer", zel::Fault::ScratchAlloc, 0, &f, kTiffUncompressed},
  };
  // Each fault is armed for one save and disarmed with -1 before the checks, so a failed
  // expectation cannot leave it armed for the next case.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    zel::InjectFault(c.fault, c.after);
    zel::Result result = SaveTiff(path, *c.image, c.option);
    zel::InjectFault(c.fault, -1);
    EXPECT_NE(result, zel::Result::Ok);
    EXPECT_FALSE(Exists(path));
    // Neither the final name nor the temporary name formed by appending kTempMarker may remain.
    EXPECT_FALSE(Exists(path + zel::kTempMarker));
  }

  // A bit count outside the model.
  TestDib odd = zeltest::MakeFixtureF(8);
  odd->biBitCount = 2;
  EXPECT_EQ(SaveTiff(path, odd, kTiffUncompressed), zel::Result::Depth);
  EXPECT_FALSE(Exists(path));

  // A clean save to the same path must now succeed, which shows the faults were cleared and the
  // failures left nothing in its way.
  EXPECT_EQ(SaveTiff(path, f, kTiffUncompressed), zel::Result::Ok);
  EXPECT_TRUE(ReadTiffDirectory(path).ok);
}

// A 16-bit row widens to three bytes a pixel, and the widened row has to fit
// the image model's 32-bit row arithmetic as the image's own row does. Such an
// image is refused before anything is written, never converted into a line
// buffer too short for it. (About 360 MB of zeros, allocated but not touched.)
TEST(TiffWriter, RefusesSixteenBitRowsTooWideToWiden) {
  const std::string path = zeltest::TempDir("tiff-wide") + "/wide.tif";
  // At 16 bits a row is 2,880,000,000 bits, under 2^32; widened to 24 bits it is 4,320,000,000
  // bits, over it, so DIBStride returns 0 for the widened row.
  constexpr std::int32_t kWidth = 180000000;  // x 16 bits fits 32 bits, x 24 does not
  ASSERT_NE(zel::DIBStride(kWidth, 16), 0u);
  ASSERT_EQ(zel::DIBStride(kWidth, 24), 0u);
  TestDib wide = zeltest::MakeDib(kWidth, 1, 16);
  ASSERT_TRUE(wide);
  // Failed rather than Depth: 16 bits is a supported depth, and only the widened row cannot be
  // sized.
  EXPECT_EQ(WriteTiff(path.c_str(), wide.get(), kTiffUncompressed, 75, 6), zel::Result::Failed);
  EXPECT_FALSE(Exists(path));
}

}  // namespace

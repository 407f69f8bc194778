// Whole BMP files: headers, colour tables, masks and pixels at every depth,
// checked byte by byte and through the reference decoder; and failed writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "image/dib.h"
#include "misc_test_util.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "support/packed_dib.h"
#include "support/reference_decoder.h"
#include "support/test_images.h"
#include "writers/writers.h"

namespace zel {
namespace {

using zeltest::FixtureFIsRed;
using zeltest::GetLE;
using zeltest::TestDib;

// ARGB values, alpha in the top byte, that the reference decoder must report for the fixture's red
// and blue pixels; ExpectDecodesToF compares every pixel against one of these two.
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;

// The file header and 40-byte info header fields in file order; width, height and the two
// resolutions are signed because a file may carry negative values, as the tests write a vertical
// resolution of -7.
struct BmpFields {
  std::uint32_t fileSize, dataOffset, infoSize;
  std::int32_t width, height;
  std::uint32_t planes, bits, compression, sizeImage;
  std::int32_t xPels, yPels;
  std::uint32_t clrUsed, clrImportant;
};

// Reads both headers from fixed offsets: file size at 2, data offset at 10, info size at 14, then
// width 18, height 22, planes 26, bits 28, compression 30, image size 34, resolutions 38 and 42,
// colour counts 46 and 50. The checks are EXPECTs because gtest's fatal assertions only compile in
// functions returning void.
BmpFields Parse(const std::string& f) {
  EXPECT_GE(f.size(), 54u);
  EXPECT_EQ(f.substr(0, 2), "BM");
  // Bytes 6 to 9 are the file header's two reserved words, which must be zero.
  EXPECT_EQ(GetLE(f, 6, 4), 0u) << "reserved words";
  return {GetLE(f, 2, 4),
          GetLE(f, 10, 4),
          GetLE(f, 14, 4),
          static_cast<std::int32_t>(GetLE(f, 18, 4)),
          static_cast<std::int32_t>(GetLE(f, 22, 4)),
          GetLE(f, 26, 2),
          GetLE(f, 28, 2),
          GetLE(f, 30, 4),
          GetLE(f, 34, 4),
          static_cast<std::int32_t>(GetLE(f, 38, 4)),
          static_cast<std::int32_t>(GetLE(f, 42, 4)),
          GetLE(f, 46, 4),
          GetLE(f, 50, 4)};
}

// Demands a BMP of the fixture's size whose every pixel is kRed where FixtureFIsRed holds and
// kBlue elsewhere. A failed ASSERT returns only from this helper, so a caller's loop goes on to
// its next case; inside the pixel loop it stops at the first wrong pixel instead of reporting
// every one.
void ExpectDecodesToF(const std::string& path) {
  const zeltest::RefImage ref = zeltest::DecodeWithReference(path);
  ASSERT_TRUE(ref.ok) << ref.error;
  EXPECT_EQ(ref.format, "BMP");
  ASSERT_EQ(ref.width, zeltest::kFixtureWidth);
  ASSERT_EQ(ref.height, zeltest::kFixtureHeight);
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x)
      ASSERT_EQ(ref.Argb(x, y), FixtureFIsRed(x, y) ? kRed : kBlue) << "pixel " << x << "," << y;
}

// The F as 16- or 32-bit pixels under explicit masks, with a header of
// `headerSize` bytes (masks behind a 40-byte header, inside a longer one).
TestDib MaskedF(unsigned bits, std::uint32_t headerSize, std::uint32_t red, std::uint32_t green,
                std::uint32_t blue, std::uint32_t clrUsed = 0) {
  zeltest::PackedHeader h;
  h.size = headerSize;
  h.width = zeltest::kFixtureWidth;
  h.height = zeltest::kFixtureHeight;
  h.bits = static_cast<std::uint16_t>(bits);
  h.compression = kBiBitfields;
  h.clrUsed = clrUsed;
  h.maskRed = red;
  h.maskGreen = green;
  h.maskBlue = blue;
  std::string packed = zeltest::PackHeader(h);
  // A long header carries the masks in its own fields; a 40-byte header gets them appended as 12
  // bytes behind it.
  if (headerSize == 40) packed += zeltest::PackMasks(red, green, blue);
  // clrUsed filler entries of 0x77 bytes lie between the masks and the rows, so
  // DeepImagesClaimNoColourTable can check that a masked file neither copies nor claims them.
  for (std::uint32_t i = 0; i < clrUsed; ++i) packed += "\x77\x77\x77\x77";
  // DIBStride pads rows to whole 4-byte units, as the expected sizes elsewhere show: 6 pixels at
  // 24 bits take 18 bytes padded to 20.
  const std::uint32_t stride = DIBStride(h.width, bits);
  // Memory row r holds image row height - 1 - r, so rows lie bottom first: with height 5, memory
  // row 0 is image row 4.
  for (int r = 0; r < h.height; ++r) {
    std::string row;
    for (int x = 0; x < h.width; ++x)
      zeltest::PutLE(row, FixtureFIsRed(x, h.height - 1 - r) ? red : blue, bits / 8);
    row.resize(stride, '\0');
    packed += row;
  }
  return zeltest::DibFromBytes(packed);
}

// Gives each test its own temporary folder named after the test, so files from one test never meet
// another's.
class BmpWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = zeltest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Disarms all five injectable fault kinds with a count of -1, so a test that stops at a failed
  // ASSERT before disarming its own fault cannot pass it on to the next test.
  void TearDown() override {
    for (Fault f : {Fault::MemAlloc, Fault::ScratchAlloc, Fault::FileWrite, Fault::FileClose,
                    Fault::FileCreate})
      InjectFault(f, -1);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(BmpWriterTest, EveryDepthDecodesToTheFixture) {
  // runLength is the flag handed to the writer; compression, dataOffset and clrUsed are what the
  // file must carry, and pixelBytes the exact row bytes of an uncompressed file.
  struct Case {
    const char* name;
    unsigned bits;
    int runLength;
    std::uint32_t compression, dataOffset, clrUsed, pixelBytes;  // pixelBytes 0: encoded, any size
  };
  // Offsets are 54 header bytes plus the table or masks: 54 + 2 * 4 = 62 at 1 bit, 54 + 16 * 4 =
  // 118 at 4, 54 + 256 * 4 = 1078 at 8, 54 + 12 mask bytes = 66 with bitfields. Pixel bytes are
  // five padded rows, e.g. 24 bits gives 5 * 20 = 100. The last two rows show the run-length flag
  // has no effect at 24 and 1 bits.
  const Case cases[] = {
      {"1bit", 1, 0, 0, 62, 2, 20},
      {"4bit", 4, 0, 0, 118, 16, 20},
      {"8bit", 8, 0, 0, 1078, 256, 40},
      {"16bit555", 16, 0, 0, 54, 0, 60},
      {"16bit565", 16, 0, 3, 66, 0, 60},
      {"24bit", 24, 0, 0, 54, 0, 100},
      {"32bit", 32, 0, 0, 54, 0, 120},
      {"32bitmasks", 32, 0, 3, 66, 0, 120},
      {"rle8", 8, 1, 1, 1078, 256, 0},
      {"rle4", 4, 1, 2, 118, 16, 0},
      {"24bit-flag-ignored", 24, 1, 0, 54, 0, 100},
      {"1bit-flag-ignored", 1, 1, 0, 62, 2, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the bitfield cases need an image built with masks; the 16-bit 555 case uses the plain
    // fixture and expects compression 0.
    TestDib image = c.compression == 3 ? (c.bits == 16 ? MaskedF(16, 40, 0xF800, 0x07E0, 0x001F)
                                                       : MaskedF(32, 40, 0xFF0000, 0xFF00, 0xFF))
                                       : zeltest::MakeFixtureF(c.bits);
    ASSERT_TRUE(image);
    const std::string path = Path(std::string(c.name) + ".bmp");
    ASSERT_EQ(zeltest::WriteToFile(WriteBmpFile, path.c_str(), image.get(), c.runLength),
              zel::Result::Ok);
    const std::string f = zeltest::ReadFileBytes(path);
    const BmpFields h = Parse(f);
    // Every case, whatever depth or mode, expects a 40-byte info header for the fixture's 6 by 5
    // pixels.
    EXPECT_EQ(h.infoSize, 40u);
    EXPECT_EQ(h.width, 6);
    EXPECT_EQ(h.height, 5);
    EXPECT_EQ(h.planes, 1u);
    EXPECT_EQ(h.bits, c.bits);
    EXPECT_EQ(h.compression, c.compression);
    EXPECT_EQ(h.dataOffset, c.dataOffset);
    EXPECT_EQ(h.clrUsed, c.clrUsed);
    // clrImportant must equal clrUsed: the full table count, or 0 without a table.
    EXPECT_EQ(h.clrImportant, c.clrUsed);
    // The size field must match the bytes actually on disk, compressed or not.
    EXPECT_EQ(h.fileSize, f.size());
    // Uncompressed output ends right after the rows, with nothing behind them.
    if (c.pixelBytes) {
      EXPECT_EQ(h.fileSize, c.dataOffset + c.pixelBytes);
      // The rows exactly as they lie in memory, padding included.
      EXPECT_EQ(f.substr(c.dataOffset),
                std::string(reinterpret_cast<const char*>(DIBBits(image.get())), c.pixelBytes));
    } else {
      EXPECT_EQ(h.sizeImage, f.size() - c.dataOffset) << "biSizeImage holds the encoded size";
    }
    // The masks follow the 40-byte header at offsets 54, 58 and 62; the 32-bit case checks only
    // red.
    if (c.compression == 3) {
      if (c.bits == 16) {
        EXPECT_EQ(GetLE(f, 54, 4), 0xF800u);
        EXPECT_EQ(GetLE(f, 58, 4), 0x07E0u);
        EXPECT_EQ(GetLE(f, 62, 4), 0x001Fu);
      } else {
        EXPECT_EQ(GetLE(f, 54, 4), 0xFF0000u);
      }
    }
    ExpectDecodesToF(path);
  }
}

// Resolutions, biSizeImage and the colour table must be carried over from the image as they are,
// not recomputed.
TEST_F(BmpWriterTest, HeaderFieldsAndColourTableAreWrittenOneByOne) {
  TestDib image = zeltest::MakeFixtureF(8);
  image->biXPelsPerMeter = 2835;
  image->biYPelsPerMeter = -7;
  // 40 is also the fixture's five 8-byte rows, so this value and the computed one agree.
  image->biSizeImage = 40;
  // Entries 2 to 255 get distinct values so that any entry written from the wrong place or left
  // out changes the 1024 compared bytes; entries 0 and 1 keep the fixture's colours.
  for (int i = 2; i < 256; ++i) image.Palette()[i] = {static_cast<std::uint8_t>(i), 1, 2, 3};
  ASSERT_EQ(zeltest::WriteToFile(WriteBmpFile, Path("a.bmp").c_str(), image.get(), 0),
            zel::Result::Ok);
  const std::string f = zeltest::ReadFileBytes(Path("a.bmp"));
  const BmpFields h = Parse(f);
  EXPECT_EQ(h.xPels, 2835);
  EXPECT_EQ(h.yPels, -7);
  EXPECT_EQ(h.sizeImage, 40u);
  EXPECT_EQ(f.substr(54, 1024), std::string(reinterpret_cast<const char*>(image.Palette()), 1024));
}

// RLE8 of a single pixel 0xAB is the run 01 AB followed by 00 01, end of bitmap, which takes the
// place of an end-of-line: 4 bytes after the 1078 bytes of headers and table.
TEST_F(BmpWriterTest, OnePixelRunLengthFile) {
  TestDib image = zeltest::MakeDib(1, 1, 8);
  zeltest::SetPixel(image, 0, 0, 0xAB);
  ASSERT_EQ(zeltest::WriteToFile(WriteBmpFile, Path("one.bmp").c_str(), image.get(), 1),
            zel::Result::Ok);
  const std::string f = zeltest::ReadFileBytes(Path("one.bmp"));
  const BmpFields h = Parse(f);
  EXPECT_EQ(h.compression, 1u);
  EXPECT_EQ(h.sizeImage, 4u);
  EXPECT_EQ(h.fileSize, 1078u + 4);
  ASSERT_EQ(f.size(), 1082u);
  EXPECT_EQ(f.substr(1078), std::string("\x01\xAB\x00\x01", 4));

  // Two pixels 1 2 encode longer than their 4-byte row; still encoded.
  TestDib two = zeltest::MakeDib(2, 1, 8);
  zeltest::SetPixel(two, 0, 0, 1);
  zeltest::SetPixel(two, 1, 0, 2);
  ASSERT_EQ(zeltest::WriteToFile(WriteBmpFile, Path("two.bmp").c_str(), two.get(), 1),
            zel::Result::Ok);
  const std::string g = zeltest::ReadFileBytes(Path("two.bmp"));
  EXPECT_EQ(Parse(g).sizeImage, 6u);
  // Two runs of one pixel each, 01 01 and 01 02, then the end marker: 6 bytes against 4 for the
  // padded uncompressed row.
  EXPECT_EQ(g.substr(1078), std::string("\x01\x01\x01\x02\x00\x01", 6));
}

// A table shorter than the depth allows is written at full length, 1 << bits entries, the missing
// ones as zero bytes, while the rows are read from just behind the short table.
TEST_F(BmpWriterTest, ShortColourTableIsPaddedWithBlackNotReadPast) {
  struct Case {
    unsigned bits;
    std::uint32_t clrUsed;
  };
  // The 1-bit case has one of its two entries, so even the smallest table needs padding.
  for (const Case& c : {Case{8, 16}, Case{4, 3}, Case{1, 1}}) {
    SCOPED_TRACE(c.bits);
    zeltest::PackedHeader h;
    h.width = 6;
    h.height = 5;
    h.bits = static_cast<std::uint16_t>(c.bits);
    h.clrUsed = c.clrUsed;
    std::string packed = zeltest::PackHeader(h);
    // Entry i holds 10+i, 20+i, 30+i, 0, so an entry written at the wrong index fails the
    // comparison.
    for (std::uint32_t i = 0; i < c.clrUsed; ++i) {
      packed += static_cast<char>(10 + i);
      packed += static_cast<char>(20 + i);
      packed += static_cast<char>(30 + i);
      packed += '\0';
    }
    // Every row byte nonzero: a table read past its end would show them.
    packed += std::string(DIBStride(6, c.bits) * 5, '\x11');
    TestDib image = zeltest::DibFromBytes(packed);
    ASSERT_TRUE(image);
    const std::string path = Path("short" + std::to_string(c.bits) + ".bmp");
    ASSERT_EQ(zeltest::WriteToFile(WriteBmpFile, path.c_str(), image.get(), 0), zel::Result::Ok);
    const std::string f = zeltest::ReadFileBytes(path);
    const BmpFields fh = Parse(f);
    // For 8 bits with 16 entries the file holds 256 entries and the rows start at 54 + 1024 =
    // 1078.
    const std::uint32_t entries = 1u << c.bits;
    EXPECT_EQ(fh.clrUsed, entries);
    EXPECT_EQ(fh.dataOffset, 54 + 4 * entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
      // The packed header here is 40 bytes, so source entry i lies at 40 + 4 * i; entries past
      // clrUsed must be four zero bytes.
      const std::string want = i < c.clrUsed ? packed.substr(40 + 4 * i, 4) : std::string(4, '\0');
      ASSERT_EQ(f.substr(54 + 4 * i, 4), want) << "entry " << i;
    }
    EXPECT_EQ(f.substr(fh.dataOffset), packed.substr(40 + 4 * c.clrUsed))
        << "rows from behind the short table";
  }
}

TEST_F(BmpWriterTest, ShortTableRowsDecodeToTheirColours) {
  // An 8-bit image with a 16-entry table: pixels decode through the entries it has.
  zeltest::PackedHeader h;
  h.width = 6;
  h.height = 5;
  h.bits = 8;
  h.clrUsed = 16;
  std::string packed = zeltest::PackHeader(h);
  // Entries are stored blue, green, red, reserved, so entry 0 is blue and entry 1 red.
  packed += std::string("\xFF\x00\x00\x00", 4) + std::string("\x00\x00\xFF\x00", 4);  // blue, red
  // The other 14 entries are never referenced by a pixel, so their value cannot reach the decoded
  // image.
  packed += std::string(14 * 4, '\x40');
  // Eight bytes per row, the 6-pixel stride at 8 bits, with the two padding bytes zero; row r
  // holds image row 4 - r, bottom first.
  for (int r = 0; r < 5; ++r) {
    for (int x = 0; x < 8; ++x)
      packed += static_cast<char>(x < 6 && FixtureFIsRed(x, 4 - r) ? 1 : 0);
  }
  TestDib image = zeltest::DibFromBytes(packed);
  // Plain and run-length output must both decode to the same F.
  for (int rle : {0, 1}) {
    const std::string path = Path("short-f" + std::to_string(rle) + ".bmp");
    ASSERT_EQ(zeltest::WriteToFile(WriteBmpFile, path.c_str(), image.get(), rle), zel::Result::Ok);
    ExpectDecodesToF(path);
  }
}

TEST_F(BmpWriterTest, DeepImagesClaimNoColourTable) {
  // biClrUsed 3 on a 24-bit image: the table lies before the rows in memory
  // but is not written, so the file must not claim it.
  zeltest::PackedHeader h;
  h.width = 6;
  h.height = 5;
  h.bits = 24;
  h.clrUsed = 3;
  // Three 4-byte table entries of 0x55 lie between the 24-bit header and the rows.
  std::string packed = zeltest::PackHeader(h) + std::string(12, '\x55');
  TestDib plain = zeltest::MakeFixtureF(24);
  // The 100 row bytes come from the plain 24-bit fixture, so the image decodes to F only if the
  // rows are taken from behind the table.
  packed += std::string(reinterpret_cast<const char*>(DIBBits(plain.get())), 100);
  TestDib image = zeltest::DibFromBytes(packed);
  // The masked images carry 2 and 1 filler entries behind their masks, one under a 40-byte header
  // and one under a 124-byte header.
  TestDib masked = MaskedF(16, 40, 0xF800, 0x07E0, 0x001F, 2);
  TestDib longMasked = MaskedF(32, 124, 0xFF0000, 0xFF00, 0xFF, 1);
  image->biClrImportant = 3;
  struct Case {
    const char* name;
    const TestDib* image;
    std::uint32_t dataOffset;
  };
  for (const Case& c :
       {Case{"24", &image, 54}, Case{"16masks", &masked, 66}, Case{"32long", &longMasked, 66}}) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(std::string(c.name) + ".bmp");
    ASSERT_EQ(zeltest::WriteToFile(WriteBmpFile, path.c_str(), c.image->get(), 0), zel::Result::Ok);
    const std::string f = zeltest::ReadFileBytes(path);
    const BmpFields fh = Parse(f);
    EXPECT_EQ(fh.clrUsed, 0u);
    EXPECT_EQ(fh.clrImportant, 0u);
    EXPECT_EQ(fh.dataOffset, c.dataOffset);
    ExpectDecodesToF(path);
  }
}

// Headers of 108 and 124 bytes keep their masks in their own fields; the file gets a 40-byte
// header followed by those masks at 54, 58 and 62 and the rows at 66, e.g. 66 + 12 * 5 = 126 bytes
// at 16 bits.
TEST_F(BmpWriterTest, LongHeaderMasksComeFromTheHeaderItself) {
  struct Case {
    const char* name;
    unsigned bits;
    std::uint32_t headerSize, red, green, blue;
  };
  const Case cases[] = {
      {"v5-565", 16, 124, 0xF800, 0x07E0, 0x001F},
      {"v4-555", 16, 108, 0x7C00, 0x03E0, 0x001F},
      {"v5-32", 32, 124, 0xFF0000, 0xFF00, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDib image = MaskedF(c.bits, c.headerSize, c.red, c.green, c.blue);
    const std::string path = Path(std::string(c.name) + ".bmp");
    ASSERT_EQ(zeltest::WriteToFile(WriteBmpFile, path.c_str(), image.get(), 0), zel::Result::Ok);
    const std::string f = zeltest::ReadFileBytes(path);
    const BmpFields h = Parse(f);
    EXPECT_EQ(h.infoSize, 40u);
    EXPECT_EQ(h.compression, 3u);
    EXPECT_EQ(h.dataOffset, 66u);
    EXPECT_EQ(GetLE(f, 54, 4), c.red);
    EXPECT_EQ(GetLE(f, 58, 4), c.green);
    EXPECT_EQ(GetLE(f, 62, 4), c.blue);
    EXPECT_EQ(h.fileSize, 66u + DIBStride(6, c.bits) * 5);
    ExpectDecodesToF(path);
  }
}

// A depth of 2 is answered with Depth only after the 54 header bytes are written, so the file
// remains holding just those headers, with bits 2.
TEST_F(BmpWriterTest, UnsupportedBitCountLeavesTheHeaders) {
  TestDib image = zeltest::MakeDib(6, 5, 8);
  image->biBitCount = 2;
  ASSERT_EQ(zeltest::WriteToFile(WriteBmpFile, Path("two.bmp").c_str(), image.get(), 0),
            zel::Result::Depth);
  const std::string f = zeltest::ReadFileBytes(Path("two.bmp"));
  EXPECT_EQ(f.size(), 54u);
  EXPECT_EQ(Parse(f).bits, 2u);
}

// A top-down image with negative height, a bitfield image with a 44-byte header, a 12-byte core
// header and a null image must each be refused without a file being created.
TEST_F(BmpWriterTest, ImagesOutsideTheModelAreRefusedBeforeAnythingIsCreated) {
  TestDib topDown = zeltest::MakeFixtureF(24);
  topDown->biHeight = -5;
  zeltest::PackedHeader h;
  h.size = 44;  // BI_BITFIELDS, but no room for masks in the header or behind it
  h.width = 6;
  h.height = 5;
  h.bits = 16;
  h.compression = kBiBitfields;
  // 60 zero bytes are five 12-byte rows of 6 pixels at 16 bits.
  TestDib noMasks = zeltest::DibFromBytes(zeltest::PackHeader(h) + std::string(60, '\0'));
  TestDib coreHeader = zeltest::MakeFixtureF(24);
  coreHeader->biSize = 12;
  for (const TestDib* image : {&topDown, &noMasks, &coreHeader}) {
    EXPECT_NE(zeltest::WriteToFile(WriteBmpFile, Path("x.bmp").c_str(), image->get(), 0),
              zel::Result::Ok);
    // The same path serves every case, so a file left by any earlier case would also fail this
    // check.
    EXPECT_FALSE(FileExists(Path("x.bmp").c_str()));
  }
  EXPECT_NE(zeltest::WriteToFile(WriteBmpFile, Path("x.bmp").c_str(), nullptr, 0), zel::Result::Ok);
}

// Three ways creation fails, each reported as CreateFile: a missing folder, an injected create
// fault and a file without write permission.
TEST_F(BmpWriterTest, UncreatableFileIsReportedAndNothingIsLeft) {
  TestDib image = zeltest::MakeFixtureF(8);
  EXPECT_EQ(zeltest::WriteToFile(WriteBmpFile, Path("no/such/dir/a.bmp").c_str(), image.get(), 0),
            zel::Result::CreateFile);
  // A count of 0 makes the very next create fail.
  InjectFault(Fault::FileCreate, 0);
  EXPECT_EQ(zeltest::WriteToFile(WriteBmpFile, Path("a.bmp").c_str(), image.get(), 0),
            zel::Result::CreateFile);
  EXPECT_FALSE(FileExists(Path("a.bmp").c_str()));
  // A read-only file stops everyone but the superuser.
  if (::geteuid() != 0) {
    ASSERT_EQ(zeltest::WriteToFile(WriteBmpFile, Path("ro.bmp").c_str(), image.get(), 0),
              zel::Result::Ok);
    // Leaves the owner only read permission, so reopening the existing file for writing is
    // refused.
    std::filesystem::permissions(Path("ro.bmp"), std::filesystem::perms::owner_read);
    EXPECT_EQ(zeltest::WriteToFile(WriteBmpFile, Path("ro.bmp").c_str(), image.get(), 0),
              zel::Result::CreateFile);
  }
}

// after is how many operations of the armed kind succeed before one fails: 0 fails the first, 1
// lets the headers through and fails the rows. The 300 by 200 and 900 by 200 images give enough
// data to need more than one write.
TEST_F(BmpWriterTest, FailedWritesAndClosesAreFailures) {
  struct Case {
    const char* what;
    Fault fault;
    int after;
    int width, height;
    unsigned bits;
    int runLength;
  };
  const Case cases[] = {
      {"first write of a small file", Fault::FileWrite, 0, 6, 5, 8, 0},
      {"first write of a run-length file", Fault::FileWrite, 0, 6, 5, 8, 1},
      {"rows of a large file after the headers", Fault::FileWrite, 1, 300, 200, 24, 0},
      {"encoded rows of a large file", Fault::FileWrite, 1, 900, 200, 8, 1},
      {"close", Fault::FileClose, 0, 6, 5, 4, 0},
      {"close after run-length", Fault::FileClose, 0, 6, 5, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDib image = zeltest::MakeDib(c.width, c.height, c.bits);
    ASSERT_TRUE(image);
    // Noise, so that run-length data grows past the output buffer.
    std::uint8_t* bits = DIBBits(image.get());
    for (std::uint32_t i = 0; i < image->biSizeImage; ++i)
      bits[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    InjectFault(c.fault, c.after);
    const zel::Result result =
        zeltest::WriteToFile(WriteBmpFile, Path("f.bmp").c_str(), image.get(), c.runLength);
    // Disarms at once, so a failed check cannot leave the fault armed for the next case.
    InjectFault(c.fault, -1);
    // Only a non-Ok result is required; the exact code is not checked.
    EXPECT_NE(result, zel::Result::Ok);
  }
}

TEST_F(BmpWriterTest, FullDeviceIsAFailure) {
  // /dev/full opens but fails every write for lack of space, so both plain and run-length writes
  // must report failure.
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TestDib image = zeltest::MakeFixtureF(8);
  EXPECT_NE(zeltest::WriteToFile(WriteBmpFile, "/dev/full", image.get(), 0), zel::Result::Ok);
  EXPECT_NE(zeltest::WriteToFile(WriteBmpFile, "/dev/full", image.get(), 1), zel::Result::Ok);
}

TEST_F(BmpWriterTest, NoLineBufferIsAFailure) {
  TestDib image = zeltest::MakeFixtureF(8);
  // The output's own buffer is the first scratch allocation, the encoder's line the second.
  InjectFault(Fault::ScratchAlloc, 1);
  EXPECT_EQ(zeltest::WriteToFile(WriteBmpFile, Path("m.bmp").c_str(), image.get(), 1),
            zel::Result::Memory);
}

}  // namespace
}  // namespace zel

/*
 * Checks the PNM writer byte for byte. WritePnm first asks PnmFileName to name the output after
 * the kind of image (bitmap, greymap or pixmap), then writes through WriteToFile. The tests give
 * it small hand-made images and compare whole files in both ASCII and binary form. They also check
 * the extension chosen for each image, check that ASCII rows are never wrapped, decode the output
 * with a reference reader, and inject allocation, write and close faults to see which Result comes
 * back and whether a file is left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "misc_test_util.h"
#include "platform/path.h"
#include "writers/pnm_writer.h"
#include "writers/writers.h"

namespace zeltest {
namespace {

using zel::Result::Ok;

// Fills entries 0 to 255 with the identity grey ramp, so the image must be 8-bit with a full
// 256-entry table.
void GreyTable(const TestDib& d) {
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    d.Palette()[i] = {v, v, v, 0};
  }
}

// The writer on a file named, as a save names it, after the kind it writes.
zel::Result WritePnm(const char* given, const zel::BitmapInfoHeader* image, int binary) {
  char name[zel::kMaxPath];
  // The given name's extension is swapped for the one matching the image kind, so the test must
  // read back the returned name rather than the one it passed in.
  if (!zel::PnmFileName(given, image, name)) return zel::Result::NameTooLong;
  return WriteToFile(zel::WritePnmFile, name, image, binary);
}

class PnmWriter : public FaultReset {
 protected:
  // Each fixture instance gets its own temporary directory, and Path builds names inside it.
  std::string dir_ = TempDir("pnm");
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
};

// Small images with their whole files, in both forms.
TEST_F(PnmWriter, WholeFiles) {
  TestDib bitmap = MakeDib(2, 1, 1);
  SetPixel(bitmap, 1, 0, 1);  // indices 0, 1
  TestDib grey = MakeDib(2, 1, 8);
  GreyTable(grey);
  SetPixel(grey, 1, 0, 255);  // indices 0, 255
  TestDib red = MakeDib(1, 1, 24);
  SetPixel(red, 0, 0, 0xFF0000);
  TestDib red32 = MakeDib(1, 1, 32);
  // Only red, green and blue reach the file, so the 0x80 byte must not appear in the expected
  // bytes.
  SetPixel(red32, 0, 0, 0x80FF0000);  // the fourth byte is never written
  TestDib red16 = MakeDib(1, 1, 16);
  // In 5-5-5 form, 0x7C00 sets all five red bits. 31 * 255 / 31 gives 255, so the pixel is written
  // as "255 0 0".
  SetPixel(red16, 0, 0, 0x7C00);
  TestDib m = MakeDib(2, 1, 16);  // 5-6-5: header, masks (red, green, blue), row
  std::string packed(reinterpret_cast<const char*>(m.get()), 40);
  // Byte 16 of the 40-byte header is the low byte of biCompression, so the copied header now
  // declares bit-field masks.
  packed[16] = static_cast<char>(zel::kBiBitfields);
  packed += Bytes({0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0});
  // Little-endian 0x0020 puts 1 in the six green bits, and 1 * 255 / 63 gives 4. That is why the
  // expected output reads "0 4 0".
  packed += Bytes({0x00, 0xF8, 0x20, 0x00});  // red, green 1 (of 63)
  TestDib f565 = DibFromBytes(packed);
  // Table entries are stored blue, green, red, so entry 2 is written as "30 20 10".
  TestDib two4 = MakeDib(2, 1, 4);  // a 4-bit image is a pixmap, even when grey
  two4.Palette()[2] = {10, 20, 30, 0};
  two4.Palette()[3] = {7, 7, 7, 0};
  SetPixel(two4, 0, 0, 2);
  SetPixel(two4, 1, 0, 3);

  struct Case {
    const char* name;
    const TestDib& image;
    int binary;
    const char* written;
    std::string bytes;
  } cases[] = {
      {"bitmap ascii", bitmap, 0, "a.pbm", "P1\n2 1\n1 0 \n"},
      {"bitmap binary", bitmap, 1, "a.pbm", "P4\n2 1\n" + Bytes({0xBF})},
      {"greymap ascii", grey, 0, "a.pgm", "P2\n2 1\n255\n0 255 \n"},
      {"greymap binary", grey, 1, "a.pgm", "P5\n2 1\n255\n" + Bytes({0, 255})},
      {"pixmap ascii", red, 0, "a.ppm", "P3\n1 1\n255\n255 0 0 \n"},
      {"pixmap binary", red, 1, "a.ppm", "P6\n1 1\n255\n" + Bytes({255, 0, 0})},
      {"32-bit binary", red32, 1, "a.ppm", "P6\n1 1\n255\n" + Bytes({255, 0, 0})},
      {"16-bit ascii", red16, 0, "a.ppm", "P3\n1 1\n255\n255 0 0 \n"},
      {"5-6-5 ascii", f565, 0, "a.ppm", "P3\n2 1\n255\n255 0 0 0 4 0 \n"},
      {"4-bit ascii", two4, 0, "a.ppm", "P3\n2 1\n255\n30 20 10 7 7 7 \n"},
  };
  // Each case gets a fresh directory, so FilesIn shows exactly the one file the writer created.
  // Comparing hex makes a byte mismatch readable.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TempDir("pnm-whole");
    ASSERT_EQ(WritePnm((dir + "/a.pnm").c_str(), c.image.get(), c.binary), zel::Result::Ok);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{c.written});
    EXPECT_EQ(Hex(ReadFileBytes(dir + "/" + c.written)), Hex(c.bytes));
  }
}

// The image decides the extension, not the given one. A name with no extension gains one. A
// 256-entry ramp with a single off-grey entry, and a 4-bit grey table, both still produce a
// pixmap.
TEST_F(PnmWriter, KindDecidesTheExtension) {
  TestDib bitmap = MakeFixtureF(1);
  TestDib colour = MakeFixtureF(24);
  TestDib almostGrey = MakeDib(2, 2, 8);
  GreyTable(almostGrey);
  almostGrey.Palette()[7] = {0, 0, 7, 0};  // red 7, green 0, blue 0
  TestDib grey4 = MakeDib(2, 2, 4);
  for (int i = 0; i < 16; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    grey4.Palette()[i] = {v, v, v, 0};
  }
  struct Case {
    const TestDib& image;
    const char* given;
    const char* written;
  } cases[] = {
      {bitmap, "out.pnm", "out.pbm"}, {colour, "photo.pgm", "photo.ppm"},
      {colour, "out", "out.ppm"},     {almostGrey, "g.pgm", "g.ppm"},
      {grey4, "g4.pgm", "g4.ppm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string dir = TempDir("pnm-ext");
    ASSERT_EQ(WritePnm((dir + "/" + c.given).c_str(), c.image.get(), 1), zel::Result::Ok);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{c.written});
  }
}

// Only a dot in the final path component counts as an extension, so "dir.x" keeps its dot and
// "a.b.c" loses just ".c".
TEST(ReplaceExtension, KeepsDriveDirectoryAndBase) {
  struct Case {
    const char* in;
    const char* ext;
    const char* out;
  } cases[] = {
      {"c:\\dir.x\\name.pnm", ".pbm", "c:\\dir.x\\name.pbm"},
      {"dir/sub/out", ".ppm", "dir/sub/out.ppm"},
      {"a.b.c", ".pgm", "a.b.pgm"},
      {"plain", ".ppm", "plain.ppm"},
  };
  for (const Case& c : cases) {
    char out[zel::kMaxPath];
    ASSERT_TRUE(zel::ReplaceExtension(c.in, c.ext, out)) << c.in;
    EXPECT_STREQ(out, c.out);
  }
  // A name that would be cut is refused instead of naming another file.
  const std::string longName = std::string(256, 'n') + ".p";
  // 256 'n' characters plus ".p" become 260 characters once ".ppm" replaces ".p", and the call has
  // to return false rather than shorten the name.
  char out[zel::kMaxPath];
  EXPECT_FALSE(zel::ReplaceExtension(longName.c_str(), ".ppm", out));
}

// The grey test needs all 256 entries in the image's own table; entries
// past a short table are black.
TEST_F(PnmWriter, ShortTableIsNoGreyRamp) {
  TestDib d = MakeDib(2, 1, 8);
  // With biClrUsed at 16, index 200 lies past the table and is written as "0 0 0". Index 3 comes
  // out as "3 3 3", and the file is a pixmap even though .pgm was asked for.
  d->biClrUsed = 16;
  for (int i = 0; i < 16; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    d.Palette()[i] = {v, v, v, 0};
  }
  SetPixel(d, 0, 0, 3);
  SetPixel(d, 1, 0, 200);
  ASSERT_EQ(WritePnm(Path("s.pgm").c_str(), d.get(), 0), zel::Result::Ok);
  EXPECT_EQ(ReadFileBytes(Path("s.ppm")), "P3\n2 1\n255\n3 3 3 0 0 0 \n");
}

TEST_F(PnmWriter, AsciiRowsAreSingleLines) {
  // 2000 pixels of 3 samples give 6000 values per row, each row ending in a single newline. Row 1
  // is never set and stays black.
  TestDib d = MakeDib(2000, 2, 24);
  for (int x = 0; x < 2000; ++x) SetPixel(d, x, 0, 0xFFFFFF);
  ASSERT_EQ(WritePnm(Path("wide.ppm").c_str(), d.get(), 0), zel::Result::Ok);
  const std::string f = ReadFileBytes(Path("wide.ppm"));
  const std::string header = "P3\n2000 2\n255\n";
  ASSERT_EQ(f.substr(0, header.size()), header);
  std::string white, black;
  for (int i = 0; i < 6000; ++i) white += "255 ", black += "0 ";
  EXPECT_EQ(f.substr(header.size()), white + "\n" + black + "\n");
}

TEST_F(PnmWriter, ReferenceReaderSeesTheFixture) {
  for (int binary : {0, 1}) {
    for (unsigned depth : {1u, 4u, 8u, 16u, 24u, 32u}) {
      // Every depth is written in both forms, each into a fresh directory so the expected name,
      // f.pbm or f.ppm, is unambiguous.
      SCOPED_TRACE(std::to_string(depth) + (binary ? " binary" : " ascii"));
      TestDib d = MakeFixtureF(depth);
      const std::string dir = TempDir("pnm-ref");
      ASSERT_EQ(WritePnm((dir + "/f.pnm").c_str(), d.get(), binary), zel::Result::Ok);
      const std::string written = dir + (depth == 1 ? "/f.pbm" : "/f.ppm");
      RefImage ref = DecodeWithReference(written);
      // A bitmap's index 1 is white, whatever the table says.
      if (depth == 1)
        ExpectFixtureF(ref, kOpaqueWhite, kOpaqueBlack);
      else
        ExpectFixtureF(ref);
    }
    // A grey image as a greymap.
    TestDib g = MakeDib(kFixtureWidth, kFixtureHeight, 8);
    GreyTable(g);
    for (int y = 0; y < kFixtureHeight; ++y)
      for (int x = 0; x < kFixtureWidth; ++x) SetPixel(g, x, y, FixtureFIsRed(x, y) ? 200 : 30);
    // This greymap goes into the fixture directory and is overwritten on the second pass. Values
    // 200 and 30 should come back as 0xC8 and 0x1E grey.
    ASSERT_EQ(WritePnm(Path("g.pnm").c_str(), g.get(), binary), zel::Result::Ok);
    RefImage ref = DecodeWithReference(Path("g.pgm"));
    EXPECT_EQ(ref.mode, "L");
    ExpectFixtureF(ref, 0xFFC8C8C8, 0xFF1E1E1E);
  }
}

TEST_F(PnmWriter, Failures) {
  TestDib d = MakeFixtureF(24);
  // The "none" subdirectory does not exist, so opening the file fails and CreateFile is reported.
  EXPECT_EQ(WritePnm((dir_ + "/none/x.ppm").c_str(), d.get(), 1), zel::Result::CreateFile);

  // Each fault is armed with 0 and disarmed with -1 before the next write, so it touches only the
  // write between. A failed scratch allocation must leave no file.
  zel::InjectFault(zel::Fault::ScratchAlloc, 0);
  EXPECT_EQ(WritePnm(Path("mem.ppm").c_str(), d.get(), 0), zel::Result::Memory);
  zel::InjectFault(zel::Fault::ScratchAlloc, -1);
  EXPECT_FALSE(std::filesystem::exists(Path("mem.ppm")));

  // A failed write is a failure; the file stays as written.
  zel::InjectFault(zel::Fault::FileWrite, 0);
  EXPECT_EQ(WritePnm(Path("write.ppm").c_str(), d.get(), 1), zel::Result::Failed);
  EXPECT_TRUE(std::filesystem::exists(Path("write.ppm")));
  zel::InjectFault(zel::Fault::FileWrite, -1);
  zel::InjectFault(zel::Fault::FileClose, 0);
  EXPECT_EQ(WritePnm(Path("close.ppm").c_str(), d.get(), 1), zel::Result::Failed);
  zel::InjectFault(zel::Fault::FileClose, -1);

  // A 2-bit depth is rejected with Depth, and no file is created.
  d->biBitCount = 2;
  EXPECT_EQ(WritePnm(Path("depth.ppm").c_str(), d.get(), 1), zel::Result::Depth);
  EXPECT_FALSE(std::filesystem::exists(Path("depth.ppm")));
}

}  // namespace
}  // namespace zeltest

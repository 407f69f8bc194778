/*
 * Tests the TGA writer at two levels. The row run-length encoder, the 16-bit repacking and the
 * mapping from options to flags are called directly. Whole files are written through the TgaWriter
 * fixture, read back as strings and sliced by offset: the 18-byte header, the 24-bit colour map
 * that follows it for indexed images, the pixel data and the 26-byte footer. The writer flags
 * combine 1 (reverse each row), 2 (top row first) and 4 (run-length packets), as
 * TgaFlagsFromOptions builds them. The last test saves through the full save path with injected
 * faults.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "misc_test_util.h"
#include "image/pixel16.h"
#include "writers/format_table.h"
#include "writers/tga_writer.h"
#include "writers/writers.h"

namespace zeltest {
namespace {

using zel::Result::Ok;

// Runs zel::TgaEncodeRow on whole pixels and keeps only the n bytes it reports. The buffer of
// three times the input plus two is far larger than any output these cases produce: at most 202
// bytes, for 200 different pixels.
std::string EncodeRow(const std::string& pixels, unsigned pixelBytes) {
  std::vector<std::uint8_t> out(3 * pixels.size() + 2);
  const std::size_t n =
      zel::TgaEncodeRow(out.data(), reinterpret_cast<const std::uint8_t*>(pixels.data()),
                        pixels.size() / pixelBytes, pixelBytes);
  return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

// Bytes 0, 1, ..., n-1: for any n up to 256 no two neighbours are equal, so the input holds no run
// at all.
std::string Different(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

// A header byte's top bit marks a run, and its low seven bits hold the count less one. So 300
// equal bytes become runs of 128 (0xFF), 128 and 44 (0x80 | 43 = 0xAB), and 200 different bytes
// become raw packets of 128 (0x7F) and 72 (0x47). A leading pair is a run (a a b), a pair after a
// different pixel stays raw (a b b), and three equal pixels split off as a run (a b b b).
TEST(TgaEncodeRow, PacketsOfOneBytePixels) {
  const int a = 0x0A, b = 0x0B;
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"one pixel", Bytes({a}), Bytes({0x80, a})},
      {"a a b", Bytes({a, a, b}), Bytes({0x81, a, 0x80, b})},
      {"a b", Bytes({a, b}), Bytes({0x01, a, b})},
      {"a b b", Bytes({a, b, b}), Bytes({0x02, a, b, b})},
      {"a b b b", Bytes({a, b, b, b}), Bytes({0x00, a, 0x82, b})},
      {"300 equal", std::string(300, 'v'), Bytes({0xFF, 'v', 0xFF, 'v', 0xAB, 'v'})},
      {"200 different", Different(200),
       Bytes({0x7F}) + Different(128) + Bytes({0x47}) + Different(200).substr(128)},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(EncodeRow(c.in, 1)), Hex(c.out)) << c.name;
}

TEST(TgaEncodeRow, ComparesWholePixels) {
  // Three-byte pixels that differ only in their last byte are no run; equal
  // four-byte pixels are, fourth byte included.
  const std::string p = Bytes({1, 2, 3}), q = Bytes({1, 2, 4});
  EXPECT_EQ(Hex(EncodeRow(p + q, 3)), Hex(Bytes({0x01}) + p + q));
  EXPECT_EQ(Hex(EncodeRow(p + p + q, 3)), Hex(Bytes({0x81}) + p + Bytes({0x80}) + q));
  const std::string r = Bytes({9, 9, 9, 1}), s = Bytes({9, 9, 9, 2});
  EXPECT_EQ(Hex(EncodeRow(r + r + s, 4)), Hex(Bytes({0x81}) + r + Bytes({0x80}) + s));
  const std::string w = Bytes({0x34, 0x12});
  EXPECT_EQ(Hex(EncodeRow(w + w + w, 2)), Hex(Bytes({0x82}) + w));
}

TEST(Pixel16To555, RepacksEachField) {
  // Mask and shift pairs for the fields at bits 0, 5 and 11, then their maxima 31, 63 and 31.
  zel::PixelFormat16 f565{0x001F, 0, 0x07E0, 5, 0xF800, 11, 31, 63, 31};
  EXPECT_EQ(zel::Pixel16To555(0xFFFF, f565), 0x7FFF);
  EXPECT_EQ(zel::Pixel16To555(0xF800, f565), 0x7C00);
  // The division truncates: 32 * 31 / 63 = 15.75 gives 15, and below, 62 * 31 / 63 = 30.5 gives
  // 30.
  EXPECT_EQ(zel::Pixel16To555(0x0400, f565), 15 << 5);  // green 32 * 31 / 63
  EXPECT_EQ(zel::Pixel16To555(0x07C0, f565), 30 << 5);  // green 62 * 31 / 63
  EXPECT_EQ(zel::Pixel16To555(0x0001, f565), 0x0001);
}

// Swap X adds 1, swap Y adds 2 and compression adds 4, each independently: all three give 7, and
// dropping swap X leaves 6.
TEST(TgaFlags, FromTheThreeOptions) {
  zel::ExportOptions o = DefaultOptions();
  EXPECT_EQ(zel::TgaFlagsFromOptions(o), 0);
  o.zelTGASwapX = 1;
  EXPECT_EQ(zel::TgaFlagsFromOptions(o), 1);
  o.zelTGASwapY = 1;
  o.zelTGACompression = 1;
  EXPECT_EQ(zel::TgaFlagsFromOptions(o), 7);
  o.zelTGASwapX = 0;
  EXPECT_EQ(zel::TgaFlagsFromOptions(o), 6);
}

class TgaWriter : public FaultReset {
 protected:
  std::string dir_ = TempDir("tga");
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  // EXPECT_EQ rather than ASSERT, so a failed write still reads back whatever file exists and the
  // test goes on.
  std::string Write(const TestDib& d, int flags, const std::string& name = "t.tga") {
    const std::string path = Path(name);
    EXPECT_EQ(zeltest::WriteToFile(zel::WriteTgaFile, path.c_str(), d.get(), flags),
              zel::Result::Ok);
    return ReadFileBytes(path);
  }
};

// Image type 1 or 9 is colour-mapped and 2 or 10 is true-colour, the higher number of each pair
// meaning run-length packets. Map length and the 24-bit entry size appear only for indexed depths.
// The descriptor gets 0x10 for flag 1 and 0x20 for flag 2, and its low bits count the alpha or
// attribute bits: 1 at 16 bits, 8 at 32.
TEST_F(TgaWriter, HeaderByDepthAndFlags) {
  struct Case {
    unsigned depth;
    int flags;
    int mapType, imageType, mapLength, entrySize, pixelDepth, descriptor;
  } cases[] = {
      {1, 0, 1, 1, 2, 24, 8, 0x00},   {1, 4, 1, 9, 2, 24, 8, 0x00},
      {4, 0, 1, 1, 16, 24, 8, 0x00},  {8, 3, 1, 1, 256, 24, 8, 0x30},
      {16, 0, 0, 2, 0, 0, 16, 0x01},  {24, 1, 0, 2, 0, 0, 24, 0x10},
      {24, 6, 0, 10, 0, 0, 24, 0x20}, {32, 4, 0, 10, 0, 0, 32, 0x08},
      {32, 7, 0, 10, 0, 0, 32, 0x38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + " flags " + std::to_string(c.flags));
    TestDib d = MakeFixtureF(c.depth);
    const std::string f = Write(d, c.flags);
    ASSERT_GE(f.size(), 18u + 26u);
    // Width and height go in as a low byte and a zero high byte, which holds only while the
    // fixture is under 256 pixels each way.
    EXPECT_EQ(Hex(f.substr(0, 18)),
              Hex(Bytes({0, c.mapType, c.imageType, 0, 0, c.mapLength & 0xFF, c.mapLength >> 8,
                         c.entrySize, 0, 0, 0, 0, kFixtureWidth, 0, kFixtureHeight, 0, c.pixelDepth,
                         c.descriptor})));
    // The footer closes every file.
    EXPECT_EQ(Hex(f.substr(f.size() - 26)),
              Hex(std::string(8, '\0') + "TRUEVISION-XFILE." + std::string(1, '\0')));
  }
}

TEST_F(TgaWriter, IndexedPixelsAndColourMap) {
  TestDib d = MakeFixtureF(1);
  const std::string f = Write(d, 0);
  // Two entries, blue then red, as blue, green, red.
  EXPECT_EQ(Hex(f.substr(18, 6)), Hex(Bytes({255, 0, 0, 0, 0, 255})));
  // Bottom row first: the F's stem only, one byte per pixel.
  EXPECT_EQ(Hex(f.substr(24, 6)), Hex(Bytes({0, 1, 0, 0, 0, 0})));
  EXPECT_EQ(Hex(f.substr(24 + 4 * 6, 6)), Hex(Bytes({0, 1, 1, 1, 1, 0})));

  // Entries past the image's own table are written as zero.
  TestDib s = MakeDib(4, 1, 8);
  // The table claims two entries, but the header still declares 256 map entries, so from offset 24
  // (entry 2 on) every map byte must be zero.
  s->biClrUsed = 2;
  s.Palette()[1] = {1, 2, 3, 0};
  const std::string g = Write(s, 0, "short.tga");
  EXPECT_EQ(Hex(g.substr(18, 6)), Hex(Bytes({0, 0, 0, 1, 2, 3})));
  EXPECT_EQ(g.substr(24, 3 * 254), std::string(3 * 254, '\0'));
}

// SetPixel takes 0xRRGGBB while the file holds blue, green, red, so A is A3 A2 A1. There is no
// colour map at 24 bits, so the 18 pixel bytes start right after the header.
TEST_F(TgaWriter, SwapsReverseRowsAndColumns) {
  TestDib d = MakeDib(3, 2, 24);
  SetPixel(d, 0, 0, 0xA1A2A3);  // top row A B C
  SetPixel(d, 1, 0, 0xB1B2B3);
  SetPixel(d, 2, 0, 0xC1C2C3);
  SetPixel(d, 0, 1, 0x010203);  // bottom row D E F
  SetPixel(d, 1, 1, 0x040506);
  SetPixel(d, 2, 1, 0x070809);
  const std::string A = Bytes({0xA3, 0xA2, 0xA1}), B = Bytes({0xB3, 0xB2, 0xB1}),
                    C = Bytes({0xC3, 0xC2, 0xC1}), D = Bytes({3, 2, 1}), E = Bytes({6, 5, 4}),
                    F = Bytes({9, 8, 7});
  EXPECT_EQ(Hex(Write(d, 0).substr(18, 18)), Hex(D + E + F + A + B + C));
  EXPECT_EQ(Hex(Write(d, 1).substr(18, 18)), Hex(F + E + D + C + B + A));
  EXPECT_EQ(Hex(Write(d, 2).substr(18, 18)), Hex(A + B + C + D + E + F));
  EXPECT_EQ(Hex(Write(d, 3).substr(18, 18)), Hex(C + B + A + F + E + D));
}

TEST_F(TgaWriter, SixteenBitPixels) {
  // 5-5-5 words go out as stored, bit 15 included.
  TestDib d = MakeDib(2, 1, 16);
  SetPixel(d, 0, 0, 0xFC00);
  SetPixel(d, 1, 0, 0x001F);
  EXPECT_EQ(Hex(Write(d, 0).substr(18, 4)), Hex(Bytes({0x00, 0xFC, 0x1F, 0x00})));
  // Other layouts are re-packed: 5-6-5 white becomes 0x7FFF. A packed 5-6-5
  // image: header, the three masks (red, green, blue), one row.
  TestDib m = MakeDib(2, 1, 16);
  // Copies the 40-byte info header MakeDib built and overwrites byte 16, the low byte of
  // biCompression, so the masks that follow are read as 5-6-5.
  std::string packed(reinterpret_cast<const char*>(m.get()), 40);
  packed[16] = static_cast<char>(zel::kBiBitfields);
  packed += Bytes({0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0});
  packed += Bytes({0xFF, 0xFF, 0x00, 0xF8});
  TestDib img = DibFromBytes(packed);
  const std::string f = Write(img, 4, "565.tga");
  EXPECT_EQ(U8At(f, 17), 1u);
  // Descriptor 1 for the attribute bit, then one raw packet of two (0x01): 0xFFFF repacked to
  // 0x7FFF and 0xF800 to 0x7C00, low byte first.
  EXPECT_EQ(Hex(f.substr(18, 5)), Hex(Bytes({0x01, 0xFF, 0x7F, 0x00, 0x7C})));
}

TEST_F(TgaWriter, ThirtyTwoBitFourthBytes) {
  TestDib d = MakeDib(2, 1, 32);
  SetPixel(d, 0, 0, 0x00112233);
  SetPixel(d, 1, 0, 0x00445566);
  // No pixel has a fourth byte: stored as opaque.
  EXPECT_EQ(Hex(Write(d, 0).substr(18, 8)),
            Hex(Bytes({0x33, 0x22, 0x11, 0xFF, 0x66, 0x55, 0x44, 0xFF})));
  EXPECT_EQ(Hex(Write(d, 4).substr(18, 9)),
            Hex(Bytes({0x01, 0x33, 0x22, 0x11, 0xFF, 0x66, 0x55, 0x44, 0xFF})));
  // One nonzero fourth byte: all go out as stored.
  SetPixel(d, 1, 0, 0x80445566);
  EXPECT_EQ(Hex(Write(d, 0).substr(18, 8)),
            Hex(Bytes({0x33, 0x22, 0x11, 0x00, 0x66, 0x55, 0x44, 0x80})));
}

// Eight pixels at 8 bits make an 8-byte row, already a multiple of four, so the 24 stored bytes
// carry no padding and must appear unchanged after the 18-byte header and the 768-byte map. The
// distinct values y * 8 + x make any reordering visible.
TEST_F(TgaWriter, UnpaddedEightBitBlockGoesOutWhole) {
  TestDib d = MakeDib(8, 3, 8);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x) SetPixel(d, x, y, static_cast<std::uint32_t>(y * 8 + x));
  const std::string f = Write(d, 0);
  const std::string block(reinterpret_cast<const char*>(zel::DIBBits(d.get())), 24);
  EXPECT_EQ(Hex(f.substr(18 + 768, 24)), Hex(block));
  EXPECT_EQ(f.size(), 18u + 768 + 24 + 26);
}

TEST_F(TgaWriter, RunLengthPacketsStayInsideRows) {
  TestDib d = MakeDib(3, 2, 8);  // two rows of three equal pixels
  const std::string f = Write(d, 4);
  // All six pixels are equal and could form one run of six, but each row ends its own packet,
  // giving two runs of three (0x82).
  EXPECT_EQ(Hex(f.substr(18 + 768, 4)), Hex(Bytes({0x82, 0, 0x82, 0})));
}

// A reader that honours the descriptor shows the same picture for every flag.
TEST_F(TgaWriter, ReferenceReaderSeesTheFixture) {
  for (unsigned depth : {1u, 4u, 8u, 16u, 24u, 32u}) {
    for (int flags : {0, 1, 2, 7}) {
      SCOPED_TRACE(std::to_string(depth) + " flags " + std::to_string(flags));
      TestDib d = MakeFixtureF(depth);
      const std::string path = Path("f.tga");
      ASSERT_EQ(zeltest::WriteToFile(zel::WriteTgaFile, path.c_str(), d.get(), flags),
                zel::Result::Ok);
      ExpectFixtureF(DecodeWithReference(path));
    }
  }
}

// Through the save's file lifecycle: a failure leaves no file.
TEST_F(TgaWriter, Failures) {
  TestDib d = MakeFixtureF(24);
  zel::ExportOptions o = DefaultOptions();
  zel::ImageHolder holder{d.get()};
  auto save = [&](const std::string& path) {
    return zel::WriteImageFile(path.c_str(), &holder, zel::kFormatTga, o);
  };
  EXPECT_EQ(save(dir_ + "/none/x.tga"), zel::Result::CreateFile);

  o.zelTGACompression = 1;
  zel::InjectFault(zel::Fault::ScratchAlloc, 1);  // the output buffer comes first
  EXPECT_EQ(save(Path("mem.tga")), zel::Result::Memory);
  // -1 disarms the fault, so the later saves in this test run without it.
  zel::InjectFault(zel::Fault::ScratchAlloc, -1);
  EXPECT_FALSE(std::filesystem::exists(Path("mem.tga")));
  o.zelTGACompression = 0;

  zel::InjectFault(zel::Fault::FileWrite, 0);
  EXPECT_EQ(save(Path("write.tga")), zel::Result::Failed);
  zel::InjectFault(zel::Fault::FileWrite, -1);
  EXPECT_FALSE(std::filesystem::exists(Path("write.tga")));
  zel::InjectFault(zel::Fault::FileClose, 0);
  EXPECT_EQ(save(Path("close.tga")), zel::Result::Failed);
  zel::InjectFault(zel::Fault::FileClose, -1);
  EXPECT_FALSE(std::filesystem::exists(Path("close.tga")));

  d->biBitCount = 2;
  EXPECT_EQ(save(Path("depth.tga")), zel::Result::Depth);
  // Each failing save used its own name, so an empty directory shows that none of them left a file
  // behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace
}  // namespace zeltest

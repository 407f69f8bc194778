/*
 * Tests the icon and cursor writers by reading the written files back. Directory parses the file's
 * entry count and 16-byte entries, and the entry offsets are used to pull out each image's header,
 * rows, mask or embedded PNG, while the reference decoder checks what a reader sees. The IconSizes
 * fixture sends multi-size writes through WriteIconSizes with the kResampler transforms, and each
 * test computes its expected pixels independently with the matching resampling function. The cases
 * cover alpha against the mask options, one image per size stored largest first with 256 as PNG,
 * cursor hotspots scaled per size, and size lists rejected before the file is opened.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "writers/options.h"
#include "transforms/transforms.h"
#include "misc_test_util.h"
#include "transforms/area_scale.h"
#include "transforms/scale.h"
#include "writers/format_table.h"
#include "writers/icon_sizes.h"
#include "writers/writers.h"

namespace zeltest {
namespace {

using zel::Result::Ok;

// One 16-byte directory entry; a width or height of 0 stands for 256, and for cursors the planes
// and bits fields hold the hotspot's x and y.
struct Entry {
  unsigned width, height, colours, planes, bits;
  std::uint32_t bytes, offset;
};

// The entry count is the 16-bit value at offset 4 and entries start at offset 6, 16 bytes apart;
// the byte after colours is skipped. With four entries the first image starts at 6 + 64 = 70.
std::vector<Entry> Directory(const std::string& f) {
  std::vector<Entry> entries;
  for (unsigned i = 0; i < U16At(f, 4); ++i) {
    const std::size_t at = 6 + 16 * i;
    entries.push_back({U8At(f, at), U8At(f, at + 1), U8At(f, at + 2), U16At(f, at + 4),
                       U16At(f, at + 6), U32At(f, at + 8), U32At(f, at + 12)});
  }
  return entries;
}

// The transforms the save path hands to the writer.
const zel::ImageResampler kResampler{zel::ScaleDIB, zel::ConvertImageDepth, zel::kScaleBilinear, 0};

// The whole pixel array as it lies in memory, stride times height bytes, to compare with the rows
// an entry stores behind its 40-byte header.
std::string MemoryRows(const zel::BitmapInfoHeader* h) {
  return std::string(reinterpret_cast<const char*>(zel::DIBBits(h)),
                     std::size_t(zel::DIBStride(h->biWidth, h->biBitCount)) * h->biHeight);
}

// The palette entry as 0xRRGGBB, the layout ref.Argb uses below its alpha byte.
std::uint32_t TableColourOf(const TestDib& d, std::uint32_t index) {
  const zel::RgbQuad& e = d.Palette()[index];
  return std::uint32_t(e.rgbRed) << 16 | std::uint32_t(e.rgbGreen) << 8 | e.rgbBlue;
}

// Every test writes into the one folder "icosizes"; Write requires Ok from WriteIconSizes and
// returns the file's bytes for parsing.
class IconSizes : public FaultReset {
 protected:
  std::string dir_ = TempDir("icosizes");
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  std::string Write(const TestDib& d, std::int32_t code, const zel::ExportOptions& o,
                    std::initializer_list<std::int32_t> sizes, int method,
                    const std::string& name = "i.ico") {
    // The size list is copied into a vector to hand the writer a pointer and a count.
    const std::vector<std::int32_t> list(sizes);
    const std::string path = Path(name);
    EXPECT_EQ(zeltest::WriteToFile(zel::WriteIconSizes, path.c_str(), d.get(), code, o, list.data(),
                                   static_cast<std::uint32_t>(list.size()), method, kResampler),
              zel::Result::Ok);
    return ReadFileBytes(path);
  }
  // The PNG stored for one entry, decoded by the reference reader.
  RefImage DecodeStoredPng(const std::string& f, const Entry& e) {
    // Copies the entry's bytes from its offset into part.png so the reference decoder can read the
    // embedded PNG as a file of its own.
    std::ofstream(Path("part.png"), std::ios::binary) << f.substr(e.offset, e.bytes);
    return DecodeWithReference(Path("part.png"));
  }
};

// A 4 x 2 picture: clear, half red, opaque green, quarter blue on top;
// opaque 0x123456 below but for a clear last pixel. The mask options, asking
// for 0x123456 to be transparent, are not consulted.
TEST_F(IconSizes, AlphaPictureKeepsItsFourthByteAndMasksWhereClear) {
  TestDib d = MakeDib(4, 2, 32);
  const std::uint32_t top[4] = {0x00112233, 0x80FF0000, 0xFF00FF00, 0x400000FF};
  for (int x = 0; x < 4; ++x) {
    SetPixel(d, x, 0, top[x]);
    SetPixel(d, x, 1, x == 3 ? 0x00ABCDEF : 0xFF123456);
  }
  zel::ExportOptions o = DefaultOptions();
  o.zelICOGenerateTranMask = zel::kMaskByColour;
  o.zelICOTranMaskRGB = {0x56, 0x34, 0x12, 0xFF};
  const std::string path = Path("a.ico");
  ASSERT_EQ(zeltest::WriteToFile(zel::WriteIconFile, path.c_str(), d.get(), zel::kFormatIcon, o),
            zel::Result::Ok);
  const std::string f = ReadFileBytes(path);
  const std::vector<Entry> dir = Directory(f);
  ASSERT_EQ(dir.size(), 1u);
  EXPECT_EQ(dir[0].width, 4u);
  EXPECT_EQ(dir[0].colours, 0u);
  EXPECT_EQ(dir[0].planes, 1u);
  EXPECT_EQ(dir[0].bits, 32u);
  // A 40-byte header, 32 bytes of colour (4 pixels by 4 bytes by 2 rows) and 8 bytes of mask (two
  // 1-bit rows padded to 4 bytes).
  EXPECT_EQ(dir[0].bytes, 40u + 32 + 8);
  // 22 bytes of file header and one entry precede the 80 image bytes.
  ASSERT_EQ(f.size(), 22u + 80);
  EXPECT_EQ(U32At(f, 22), 40u);
  EXPECT_EQ(U32At(f, 30), 4u);  // doubled height
  EXPECT_EQ(U16At(f, 36), 32u);
  EXPECT_EQ(U32At(f, 38), 0u);  // BI_RGB
  // The image size field at 42 counts colour and mask together: 32 + 8.
  EXPECT_EQ(U32At(f, 42), 40u);
  // Rows bottom first: the clear pixels are written as zero.
  std::string xorRows;
  for (int y = 1; y >= 0; --y)
    for (int x = 0; x < 4; ++x) {
      std::uint32_t v = GetPixel(d, x, y);
      // A pixel with alpha 0 is written as four zero bytes, whatever colour it held.
      if ((v >> 24) == 0) v = 0;
      xorRows += Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
    }
  EXPECT_EQ(Hex(f.substr(62, 32)), Hex(xorRows));
  // Mask rows bottom first, leftmost pixel in the high bit: the bottom row's clear fourth pixel
  // gives 0x10, the top row's clear first pixel 0x80, and the opaque 0x123456 pixels stay
  // unmasked.
  EXPECT_EQ(Hex(f.substr(94, 8)), Hex(Bytes({0x10, 0, 0, 0, 0x80, 0, 0, 0})));

  RefImage ref = DecodeWithReference(path);
  ASSERT_TRUE(ref.ok) << ref.error;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::uint32_t v = GetPixel(d, x, y);
      // Half and quarter alphas come back unchanged; only fully clear pixels read as 0.
      EXPECT_EQ(ref.Argb(x, y), (v >> 24) == 0 ? 0u : v) << x << "," << y;
    }
}

// Fourth bytes all 0 (no alpha) or all 255 (opaque throughout): the mask
// options make the transparent pixels, as for every other depth.
TEST_F(IconSizes, OpaqueOrUnusedFourthBytesKeepTheMaskOptions) {
  for (std::uint32_t fourth : {0x00000000u, 0xFF000000u}) {
    SCOPED_TRACE(fourth);
    TestDib d = MakeDib(8, 1, 32);
    for (int x = 0; x < 8; ++x) SetPixel(d, x, 0, fourth | (x < 3 ? 0x0000FF : 0xFF0000));
    zel::ExportOptions o = DefaultOptions();
    o.zelICOGenerateTranMask = zel::kMaskByPoint;  // (0, 0): blue
    const std::string path = Path("m.ico");
    ASSERT_EQ(zeltest::WriteToFile(zel::WriteIconFile, path.c_str(), d.get(), zel::kFormatIcon, o),
              zel::Result::Ok);
    const std::string f = ReadFileBytes(path);
    // The directory's bits field reads 0 here, against 32 for a picture with alpha.
    EXPECT_EQ(Directory(f)[0].bits, 0u);
    // The first mask byte, after the 32 colour bytes: pixels 0 to 2 are set, 0x80 | 0x40 | 0x20 =
    // 0xE0.
    EXPECT_EQ(U8At(f, 62 + 32), 0xE0u);  // the three blue pixels
    EXPECT_FALSE(zel::IconHasAlpha(d.get()));
  }
}

// A photograph 64 x 40 into four sizes, given out of order and one twice:
// stored 256, 48, 32, 16, one after the other, the 256 as a PNG of the
// picture scaled by the chosen method, the others as today's images of it.
TEST_F(IconSizes, OneImagePerSizeLargestFirstWith256AsPng) {
  TestDib d = MakeDib(64, 40, 24);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) SetPixel(d, x, y, (x * 4) << 16 | (y * 6) << 8 | ((x + y) & 0xFF));
  const std::string f =
      Write(d, zel::kFormatIcon, DefaultOptions(), {16, 256, 32, 48, 32}, zel::kScaleAreaAverage);
  const std::vector<Entry> dir = Directory(f);
  ASSERT_EQ(dir.size(), 4u);
  const unsigned sides[4] = {0, 48, 32, 16};
  // Images follow the directory back to back, so each offset is the previous one plus its size,
  // and the last image ends at the end of the file.
  std::uint32_t offset = 6 + 16 * 4;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dir[i].width, sides[i]);
    EXPECT_EQ(dir[i].height, sides[i]);
    EXPECT_EQ(dir[i].offset, offset);
    offset += dir[i].bytes;
  }
  EXPECT_EQ(offset, f.size());
  EXPECT_EQ(dir[0].planes, 1u);
  EXPECT_EQ(dir[0].bits, 32u);
  EXPECT_EQ(f.substr(dir[0].offset, 8), "\x89PNG\r\n\x1a\n");

  // The expected 256 image is built independently with the area-average function the method
  // selects; the PNG must match it exactly, fully opaque.
  TestDib big = MakeDib(256, 256, 24);
  ASSERT_EQ(zel::ResampleAreaAverage(big.get(), d.get(), 256, 256), zel::Result::Ok);
  RefImage png = DecodeStoredPng(f, dir[0]);
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.mode, "RGBA");
  ASSERT_EQ(png.width, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      ASSERT_EQ(png.Argb(x, y), 0xFF000000 | GetPixel(big, x, y)) << x << "," << y;

  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(sides[i]);
    const int n = static_cast<int>(sides[i]);
    TestDib small = MakeDib(n, n, 24);
    ASSERT_EQ(zel::ResampleAreaAverage(small.get(), d.get(), n, n), zel::Result::Ok);
    // Each smaller image's header stores its side as width and twice its side as height, for
    // colour rows plus mask.
    EXPECT_EQ(U32At(f, dir[i].offset + 4), sides[i]);
    EXPECT_EQ(U32At(f, dir[i].offset + 8), 2 * sides[i]);
    EXPECT_EQ(f.substr(dir[i].offset + 40, MemoryRows(small.get()).size()),
              MemoryRows(small.get()));
  }
  // The reference reader opens the file at its largest image.
  RefImage whole = DecodeWithReference(Path("i.ico"));
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_EQ(whole.width, 256);
}

// The 256 PNG of a picture without alpha: clear where the transparent colour
// lies, opaque elsewhere. A picture with alpha keeps it at every size.
TEST_F(IconSizes, PngAndSmallerImagesCarryTransparency) {
  TestDib f8 = MakeFixtureF(8);
  zel::ExportOptions o = DefaultOptions();
  o.zelICOGenerateTranMask = zel::kMaskByPoint;  // (0, 0): blue, index 0
  std::string f = Write(f8, zel::kFormatIcon, o, {256}, zel::kScaleBilinear);
  TestDib big = MakeDib(256, 256, 8);
  ASSERT_EQ(zel::ResampleBilinear(big.get(), f8.get(), 256, 256), zel::Result::Ok);
  RefImage png = DecodeStoredPng(f, Directory(f)[0]);
  ASSERT_TRUE(png.ok) << png.error;
  int clear = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Index 0 is the transparent colour, so every resampled pixel with index 0 must be clear in
      // the PNG and every other the opaque colour from the table.
      const std::uint32_t index = GetPixel(big, x, y);
      clear += index == 0;
      ASSERT_EQ(png.Argb(x, y), index == 0 ? 0u : 0xFF000000 | TableColourOf(big, index))
          << x << "," << y;
    }
  // More than a third of the pixels clear shows the mask covers the whole background, not a few
  // points.
  EXPECT_GT(clear, 256 * 256 / 3);

  TestDib alpha = MakeDib(40, 40, 32);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) SetPixel(alpha, x, y, std::uint32_t(x * 6) << 24 | 0x3366CC);
  // Alpha rises by 6 per column, from 0 to 234.
  f = Write(alpha, zel::kFormatIcon, DefaultOptions(), {32, 256}, zel::kScaleAreaAverage, "a.ico");
  const std::vector<Entry> dir = Directory(f);
  ASSERT_EQ(dir.size(), 2u);
  // The 32-pixel entry stays at 32 bits both in the directory and in its own header at offset 14.
  EXPECT_EQ(dir[1].bits, 32u);
  EXPECT_EQ(U16At(f, dir[1].offset + 14), 32u);
  RefImage soft = DecodeStoredPng(f, dir[0]);
  ASSERT_TRUE(soft.ok) << soft.error;
  // Column 0 keeps alpha 0 after scaling.
  EXPECT_EQ(soft.Argb(0, 0) >> 24, 0u);
  EXPECT_EQ(soft.Argb(128, 5), 0x783366CCu);  // column 128 sits at 20 of 40: 120
}

// Entries come largest first: for 32 the hotspot scales to 33 * 32 / 64 = 16 and 10 * 32 / 64 = 5;
// for 16 it is 8.25 and 2.5, truncated to 8 and 2.
TEST_F(IconSizes, CursorHotspotFollowsEachSize) {
  TestDib d = MakeDib(64, 64, 8);
  zel::ExportOptions o = DefaultOptions();
  o.zelCURHotspotX = 33;
  o.zelCURHotspotY = 10;
  const std::string f = Write(d, zel::kFormatCursor, o, {16, 32}, zel::kScaleBilinear, "c.cur");
  const std::vector<Entry> dir = Directory(f);
  ASSERT_EQ(dir.size(), 2u);
  // Type 2 at offset 2 marks a cursor file.
  EXPECT_EQ(U16At(f, 2), 2u);
  EXPECT_EQ(dir[0].planes, 16u);  // 33 * 32 / 64
  EXPECT_EQ(dir[0].bits, 5u);
  EXPECT_EQ(dir[1].planes, 8u);
  EXPECT_EQ(dir[1].bits, 2u);
}

// An empty list and any size outside 16 to 256 give Failed with no sizes; a valid list comes back
// without duplicates, largest first.
TEST_F(IconSizes, SizeListsAreCheckedBeforeAnyFileIsTouched) {
  struct Case {
    std::vector<std::int32_t> sizes;
    zel::Result rc;
    std::vector<std::int32_t> order;
  };
  const Case cases[] = {
      {{}, zel::Result::Failed, {}},
      {{15}, zel::Result::Failed, {}},
      {{16, 257}, zel::Result::Failed, {}},
      {{-16}, zel::Result::Failed, {}},
      {{16, 256, 16, 100}, zel::Result::Ok, {256, 100, 16}},
  };
  for (const Case& c : cases) {
    std::int32_t out[zel::kIconSizesMax];
    // n starts at 99, so comparing out[0, n) shows whether a failure sets it to 0.
    std::uint32_t n = 99;
    EXPECT_EQ(
        zel::SortIconSizes(c.sizes.data(), static_cast<std::uint32_t>(c.sizes.size()), out, &n),
        c.rc);
    EXPECT_EQ(std::vector<std::int32_t>(out, out + n), c.order);
  }
  const std::string path = Path("keep.ico");
  std::ofstream(path, std::ios::binary) << "user's file";
  TestDib d = MakeDib(8, 8, 24);
  // 300 is out of range, so the write fails before the file is opened and the existing file keeps
  // its content.
  const std::int32_t bad[] = {32, 300};
  EXPECT_EQ(zeltest::WriteToFile(zel::WriteIconSizes, path.c_str(), d.get(), zel::kFormatIcon,
                                 DefaultOptions(), bad, 2, zel::kScaleBilinear, kResampler),
            zel::Result::Failed);
  EXPECT_EQ(ReadFileBytes(path), "user's file");
}

}  // namespace
}  // namespace zeltest

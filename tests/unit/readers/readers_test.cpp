// The image readers against fixtures of every format and variant, written by
// make_fixtures.py (Pillow where it writes the variant, by hand elsewhere): a
// red F on blue, 7 x 5, read back to the expected pixels; damaged and
// hostile files refused with a message before any block is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "layout/validate.h"
#include "readers/reader.h"

namespace {

using zel::readers::DibSink;
using zel::readers::Input;
using zel::readers::Options;

constexpr int kW = 7, kH = 5;
const char* const kF[kH] = {"#####..", "#......", "####...", "#......", "#......"};

struct Rgba {
  unsigned r, g, b, a;
};

Rgba FColour(int x, int y) { return kF[y][x] == '#' ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255}; }
unsigned FAlpha(int x, int y) {
  if (x == 0 && y == 0) return 136;  // survives a 4-bit alpha channel
  if (x == kW - 1 && y == kH - 1) return 0;
  return 255;
}

std::string FixtureDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/zelreadersXXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return std::string();
    const std::string command =
        std::string("/usr/bin/python3 " ZEL_SOURCE_DIR "/tests/unit/readers/make_fixtures.py ") +
        made;
    if (std::system(command.c_str()) != 0) return std::string();
    return std::string(made);
  }();
  return dir;
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A sink that counts its calls and keeps the block in a string.
struct Block {
  std::string bytes;
  int calls = 0;
  static void* Allocate(void* context, std::uint32_t size) {
    auto* b = static_cast<Block*>(context);
    ++b->calls;
    b->bytes.assign(size, '\x5A');  // not zero: the reader must write every byte
    return b->bytes.data();
  }
  DibSink Sink() { return DibSink{Allocate, this}; }
};

bool ReadFixture(const std::string& name, const Options& options, Block* block,
                 std::string* error) {
  const std::string data = Slurp(FixtureDir() + "/" + name);
  if (data.empty()) {
    *error = "fixture missing";
    return false;
  }
  return zel::readers::ReadImage(Input::Memory(data.data(), data.size()), options, block->Sink(),
                                 error);
}

std::uint32_t LE(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s.at(at + i));
  return v;
}

// The picture of a packed DIB as the model reads it, top row first.
struct Picture {
  int width = 0, height = 0;
  unsigned bits = 0;
  std::vector<Rgba> pixels;
  const Rgba& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture Decode(const std::string& dib) {
  Picture p;
  const std::uint32_t size = LE(dib, 0, 4);
  p.width = static_cast<std::int32_t>(LE(dib, 4, 4));
  p.height = static_cast<std::int32_t>(LE(dib, 8, 4));
  p.bits = LE(dib, 14, 2);
  const std::uint32_t compression = LE(dib, 16, 4);
  std::uint32_t colours = LE(dib, 32, 4);
  if (p.bits <= 8 && colours == 0) colours = 1u << p.bits;
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  std::size_t table = size;
  if (compression == 3) {
    for (int i = 0; i < 3; ++i) masks[i] = LE(dib, 40 + 4 * i, 4);
    if (size == 40) table += 12;
  }
  const std::size_t rows = table + 4 * std::size_t{colours};
  const std::size_t stride = (static_cast<std::size_t>(p.width) * p.bits + 31) / 32 * 4;
  for (int y = 0; y < p.height; ++y) {
    const std::size_t row = rows + stride * (p.height - 1 - y);
    for (int x = 0; x < p.width; ++x) {
      Rgba c{0, 0, 0, 255};
      auto entry = [&](unsigned i) {
        c = Rgba{LE(dib, table + 4 * i + 2, 1), LE(dib, table + 4 * i + 1, 1),
                 LE(dib, table + 4 * i, 1), 255};
      };
      switch (p.bits) {
        case 1:
          entry((LE(dib, row + x / 8, 1) >> (7 - x % 8)) & 1);
          break;
        case 4:
          entry((LE(dib, row + x / 2, 1) >> ((x % 2) ? 0 : 4)) & 15);
          break;
        case 8:
          entry(LE(dib, row + x, 1));
          break;
        case 16: {
          const std::uint32_t v = LE(dib, row + 2 * x, 2);
          const bool f565 = masks[1] == 0x07E0;
          c.r = ((v >> (f565 ? 11 : 10)) & 31) * 255 / 31;
          c.g = f565 ? ((v >> 5) & 63) * 255 / 63 : ((v >> 5) & 31) * 255 / 31;
          c.b = (v & 31) * 255 / 31;
          break;
        }
        case 24:
          c = Rgba{LE(dib, row + 3 * x + 2, 1), LE(dib, row + 3 * x + 1, 1),
                   LE(dib, row + 3 * x, 1), 255};
          break;
        case 32:
          c = Rgba{LE(dib, row + 4 * x + 2, 1), LE(dib, row + 4 * x + 1, 1),
                   LE(dib, row + 4 * x, 1), LE(dib, row + 4 * x + 3, 1)};
          break;
      }
      p.pixels.push_back(c);
    }
  }
  return p;
}

enum class Expect {
  F,                 // the F, opaque
  FAlpha,            // the F with its alpha corners, in a 32-bit picture
  FAlphaColourless,  // the same, colour unknown where alpha is 0 (premultiplied on the way)
  FBlueClear,        // the F with blue transparent, in a 32-bit picture
  Reference,         // Pillow's decoding in NAME.rgba
};

struct Case {
  const char* file;
  Expect expect;
  unsigned bits;           // of the picture made; 0: any
  unsigned tolerance = 0;  // per channel, against a reference that rounds otherwise
};

const Case kCases[] = {
    {"bmp1.bmp", Expect::F, 1},
    {"bmp4.bmp", Expect::F, 4},
    {"bmp8.bmp", Expect::F, 8},
    {"bmp24.bmp", Expect::F, 24},
    {"bmp24_v5.bmp", Expect::F, 24},
    {"bmp24_topdown.bmp", Expect::F, 24},
    {"bmp8_topdown.bmp", Expect::F, 8},
    {"bmp24_gap.bmp", Expect::F, 24},
    {"bmp8_gap.bmp", Expect::F, 8},
    {"bmp8_rle.bmp", Expect::F, 8},
    {"bmp4_rle.bmp", Expect::F, 4},
    {"bmp1_core.bmp", Expect::F, 1},
    {"bmp8_core.bmp", Expect::F, 8},
    {"bmp24_core.bmp", Expect::F, 24},
    {"bmp16_555.bmp", Expect::F, 16},
    {"bmp16_565.bmp", Expect::F, 16},
    {"bmp16_555_topdown.bmp", Expect::F, 16},
    {"bmp16_444.bmp", Expect::F, 24},
    {"bmp16_4444.bmp", Expect::FAlpha, 32},
    {"bmp32_bgr.bmp", Expect::F, 32},
    {"bmp32_rgb.bmp", Expect::F, 24},
    {"bmp32_10bit.bmp", Expect::F, 24},
    {"bmp32_v5_alpha.bmp", Expect::FAlpha, 32},
    {"bmp_png.bmp", Expect::F, 24},
    {"png_rgb.png", Expect::F, 24},
    {"png_rgba.png", Expect::FAlpha, 32},
    {"png_p8.png", Expect::F, 8},
    {"png_p1.png", Expect::F, 1},
    {"png_p2.png", Expect::F, 4},
    {"png_p4.png", Expect::F, 4},
    {"png_p_trns.png", Expect::FBlueClear, 32},
    {"png_rgb_trns.png", Expect::FBlueClear, 32},
    {"png_grey.png", Expect::Reference, 8},
    {"png_grey16.png", Expect::Reference, 8},
    {"png_greyalpha.png", Expect::Reference, 32},
    {"jpeg_baseline.jpg", Expect::Reference, 24},
    {"jpeg_progressive.jpg", Expect::Reference, 24},
    {"jpeg_grey.jpg", Expect::Reference, 8},
    {"jpeg_cmyk.jpg", Expect::Reference, 24},
    {"gif_plain.gif", Expect::F, 8},
    {"gif_interlaced.gif", Expect::Reference, 8},
    {"gif_trns.gif", Expect::FBlueClear, 32},
    {"gif_two_frames.gif", Expect::F, 8},
    {"tiff_raw.tif", Expect::F, 24},
    {"tiff_lzw.tif", Expect::F, 24},
    {"tiff_deflate.tif", Expect::F, 24},
    {"tiff_packbits.tif", Expect::F, 24},
    {"tiff_palette.tif", Expect::F, 24},
    {"tiff_rgba.tif", Expect::FAlphaColourless, 32},
    // TIFF kinds converted sample by sample; the references are computed
    // exactly (rounded), Pillow's decoding for the grey and alpha.
    {"tiff_grey_alpha.tif", Expect::Reference, 32},
    {"tiff_grey_alpha_assoc.tif", Expect::Reference, 32},
    {"tiff_grey16.tif", Expect::Reference, 24, 1},
    {"tiff_grey16_signed.tif", Expect::Reference, 24, 1},
    {"tiff_rgba16_assoc.tif", Expect::Reference, 32, 1},
    {"tiff_cielab.tif", Expect::Reference, 24, 1},
    {"tiff_tall_deflate.tif", Expect::Reference, 24},
    {"tiff_ojpeg.tif", Expect::Reference, 24},
    // Stored turned or mirrored, read upright.
    {"tiff_orient1.tif", Expect::F, 24},
    {"tiff_orient2.tif", Expect::F, 24},
    {"tiff_orient3.tif", Expect::F, 24},
    {"tiff_orient4.tif", Expect::F, 24},
    {"tiff_orient5.tif", Expect::F, 24},
    {"tiff_orient6.tif", Expect::F, 24},
    {"tiff_orient7.tif", Expect::F, 24},
    {"tiff_orient8.tif", Expect::F, 24},
    {"jpeg_orient1.jpg", Expect::Reference, 24},
    {"jpeg_orient2.jpg", Expect::Reference, 24},
    {"jpeg_orient3.jpg", Expect::Reference, 24},
    {"jpeg_orient4.jpg", Expect::Reference, 24},
    {"jpeg_orient5.jpg", Expect::Reference, 24},
    {"jpeg_orient6.jpg", Expect::Reference, 24},
    {"jpeg_orient7.jpg", Expect::Reference, 24},
    {"jpeg_orient8.jpg", Expect::Reference, 24},
    {"pnm_p1.pbm", Expect::Reference, 1},
    {"pnm_p2.pgm", Expect::Reference, 8},
    {"pnm_p3.ppm", Expect::F, 24},
    {"pnm_p4.pbm", Expect::Reference, 1},
    {"pnm_p5.pgm", Expect::Reference, 8},
    {"pnm_p6.ppm", Expect::F, 24},
    {"pnm_p6_16.ppm", Expect::F, 24},
    {"pcx_1.pcx", Expect::Reference, 1},
    {"pcx_p8.pcx", Expect::F, 8},
    {"pcx_rgb.pcx", Expect::F, 24},
    {"pcx_ega.pcx", Expect::F, 4},
    {"tga_rgb.tga", Expect::F, 24},
    {"tga_rgb_rle.tga", Expect::F, 24},
    {"tga_rgb_top.tga", Expect::F, 24},
    {"tga_rgba_rle_top.tga", Expect::FAlpha, 32},
    {"tga_grey.tga", Expect::Reference, 8},
    {"tga_p.tga", Expect::F, 8},
    {"ico_bmp.ico", Expect::FAlpha, 32},
    {"ico_png.ico", Expect::FAlpha, 32},
    {"ico_two_sizes.ico", Expect::Reference, 32},
    {"cur_bmp.cur", Expect::FAlpha, 32},
};

class ReadsFixture : public ::testing::TestWithParam<Case> {};

TEST_P(ReadsFixture, ToTheExpectedPixels) {
  const Case& c = GetParam();
  ASSERT_FALSE(FixtureDir().empty()) << "make_fixtures.py failed";
  Block block;
  std::string error;
  ASSERT_TRUE(ReadFixture(c.file, Options{}, &block, &error)) << error;
  EXPECT_EQ(block.calls, 1);
  // Whatever the file, the block is one the module takes as it is.
  std::uint32_t packed = 0;
  ASSERT_TRUE(zel::ValidateOutsideDIB(block.bytes.data(),
                                      static_cast<std::uint32_t>(block.bytes.size()), &packed));
  const Picture p = Decode(block.bytes);
  // A picture the reader made (not a BMP passed through) has every byte
  // written: the bits past each row's last pixel are zero, not the sink's 0x5A.
  const std::string file = Slurp(FixtureDir() + "/" + c.file);
  if (block.bytes != file.substr(std::min<std::size_t>(14, file.size()))) {
    const std::size_t stride = (static_cast<std::size_t>(p.width) * p.bits + 31) / 32 * 4;
    const std::size_t rows = block.bytes.size() - stride * p.height;
    const std::size_t usedBits = static_cast<std::size_t>(p.width) * p.bits;
    for (int y = 0; y < p.height; ++y) {
      const std::size_t row = rows + stride * y;
      if (usedBits % 8) {
        EXPECT_EQ(LE(block.bytes, row + usedBits / 8, 1) & (0xFFu >> (usedBits % 8)), 0u)
            << c.file << " row " << y;
      }
      for (std::size_t i = (usedBits + 7) / 8; i < stride; ++i)
        EXPECT_EQ(LE(block.bytes, row + i, 1), 0u) << c.file << " row " << y << " byte " << i;
    }
  }
  if (c.bits) {
    EXPECT_EQ(p.bits, c.bits);
  }
  std::vector<Rgba> expected;
  int width = kW, height = kH;
  if (c.expect == Expect::Reference) {
    const std::string ref = Slurp(FixtureDir() + "/" + c.file + ".rgba");
    ASSERT_GE(ref.size(), 8u);
    width = static_cast<int>(LE(ref, 0, 4));
    height = static_cast<int>(LE(ref, 4, 4));
    for (std::size_t i = 8; i + 3 < ref.size(); i += 4)
      expected.push_back(
          Rgba{LE(ref, i, 1), LE(ref, i + 1, 1), LE(ref, i + 2, 1), LE(ref, i + 3, 1)});
  } else {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        Rgba e = FColour(x, y);
        if (c.expect == Expect::FAlpha || c.expect == Expect::FAlphaColourless) e.a = FAlpha(x, y);
        if (c.expect == Expect::FBlueClear && e.r == 0) e.a = 0;
        expected.push_back(e);
      }
  }
  ASSERT_EQ(p.width, width);
  ASSERT_EQ(p.height, height);
  // A 32-bit picture without an alpha channel leaves the fourth byte to its file.
  const bool alpha = p.bits == 32 && c.expect != Expect::F;
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgba& got = p.At(x, y);
      const Rgba& want = expected[static_cast<std::size_t>(y) * width + x];
      const bool colourless = c.expect == Expect::FAlphaColourless && want.a == 0;
      auto near = [&](unsigned a, unsigned b) { return (a > b ? a - b : b - a) <= c.tolerance; };
      const bool same =
          (colourless || (near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b))) &&
          (!alpha || near(got.a, want.a));
      if (!same && wrong++ < 5)
        ADD_FAILURE() << c.file << " pixel (" << x << ", " << y << "): got " << got.r << ","
                      << got.g << "," << got.b << "," << got.a << " want " << want.r << ","
                      << want.g << "," << want.b << "," << want.a;
    }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadsFixture, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n = info.param.file;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// BMPs the model holds go to the block byte for byte; with bmpAsIs every BMP
// does, damaged or not.
TEST(BmpPassThrough, KeepsTheFileBytes) {
  struct Row {
    const char* file;
    bool asIs;
  };
  const Row rows[] = {{"bmp24.bmp", false},        {"bmp8.bmp", false},
                      {"bmp16_565.bmp", false},    {"bmp32_bgr.bmp", false},
                      {"bmp24_v5.bmp", false},     {"bad_masks_zero.bmp", true},
                      {"bmp24_topdown.bmp", true}, {"bad_bmp_huge.bmp", true}};
  for (const Row& r : rows) {
    Block block;
    std::string error;
    Options options;
    options.bmpAsIs = r.asIs;
    ASSERT_TRUE(ReadFixture(r.file, options, &block, &error)) << r.file << ": " << error;
    EXPECT_EQ(block.bytes, Slurp(FixtureDir() + "/" + r.file).substr(14)) << r.file;
  }
}

// Refused with a message naming the problem, and before any block is taken.
TEST(Refused, DamagedAndHostileFiles) {
  struct Row {
    const char* file;
    const char* message;
  };
  const Row rows[] = {
      {"bad_masks_zero.bmp", "BMP: the colour masks are all zero"},
      {"bad_masks_overlap.bmp", "BMP: the colour masks overlap"},
      {"bad_masks_gappy.bmp", "BMP: a colour mask is not one run of bits"},
      {"bad_bmp_rows_cut.bmp", "BMP: the file is too short"},
      {"bad_bmp_huge.bmp",
       "BMP: declares 300000 x 300000 pixels, more than the limit of 178956970"},
      {"bad_bmp_short_claim.bmp", "BMP: the file is too short"},
      {"bad_png_huge.png", "PNG: declares 37000 x 38000 pixels, more than the limit"},
      {"bad_png_short_claim.png", "PNG: the file is too short"},
      {"bad_tiff_shared_strips.tif",
       "TIFF: the strips or tiles declare more data than the file holds"},
  };
  for (const Row& r : rows) {
    Block block;
    std::string error;
    EXPECT_FALSE(ReadFixture(r.file, Options{}, &block, &error)) << r.file;
    EXPECT_EQ(error.rfind(r.message, 0), 0u) << r.file << ": " << error;
    EXPECT_EQ(block.calls, 0) << r.file;
  }
}

// TIFF data that does not decode is refused, not read as a picture with
// wrong or black rows: 32 bytes spoilt in a Deflate strip, and a file of a
// few hundred bytes declaring 2000 x 2000 pixels in an LZW strip of noise.
TEST(Refused, TiffDataThatDoesNotDecode) {
  for (const char* file : {"bad_tiff_deflate_spoilt.tif", "bad_tiff_undecodable.tif"}) {
    Block block;
    std::string error;
    EXPECT_FALSE(ReadFixture(file, Options{}, &block, &error)) << file;
    EXPECT_EQ(error.rfind("TIFF: cannot decode row ", 0), 0u) << file << ": " << error;
  }
}

// Pixels against a reference file (width, height, RGBA rows).
void ExpectReference(const std::string& dib, const std::string& file) {
  const Picture p = Decode(dib);
  const std::string ref = Slurp(FixtureDir() + "/" + file);
  ASSERT_GE(ref.size(), 8u) << file;
  ASSERT_EQ(p.width, static_cast<int>(LE(ref, 0, 4))) << file;
  ASSERT_EQ(p.height, static_cast<int>(LE(ref, 4, 4))) << file;
  int wrong = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::size_t at = 8 + 4 * (static_cast<std::size_t>(y) * p.width + x);
      const Rgba& got = p.At(x, y);
      if ((got.r != LE(ref, at, 1) || got.g != LE(ref, at + 1, 1) || got.b != LE(ref, at + 2, 1)) &&
          wrong++ < 3)
        ADD_FAILURE() << file << " pixel (" << x << ", " << y << ")";
    }
  EXPECT_EQ(wrong, 0) << file;
}

// Without auto-orientation the rows come as stored.
TEST(Orientation, KeptAsStoredWhenAsked) {
  for (int n = 1; n <= 8; ++n)
    for (const std::string kind : {"tiff_orient%d.tif", "jpeg_orient%d.jpg"}) {
      char name[32];
      std::snprintf(name, sizeof name, kind.c_str(), n);
      Options options;
      options.autoOrient = false;
      Block block;
      std::string error;
      ASSERT_TRUE(ReadFixture(name, options, &block, &error)) << name << ": " << error;
      ExpectReference(block.bytes, std::string(name) + ".stored.rgba");
    }
}

// A JPEG of 64 x 64 pixels with a restart marker after each row of blocks and
// an EXIF segment whose directory points past its end.
std::string JpegWithRestarts() {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = c.image_height = 64;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  c.restart_in_rows = 1;
  jpeg_start_compress(&c, TRUE);
  static const unsigned char kExif[] = {'E', 'x', 'i', 'f',  0,    0, 'I',
                                        'I', 42,  0,   0xF0, 0xFF, 0, 0};
  jpeg_write_marker(&c, JPEG_APP0 + 1, kExif, sizeof kExif);
  unsigned char row[64 * 3];
  for (unsigned y = 0; y < 64; ++y) {
    for (unsigned x = 0; x < 64; ++x) {
      row[3 * x] = static_cast<unsigned char>(x * 4);
      row[3 * x + 1] = static_cast<unsigned char>(y * 4);
      row[3 * x + 2] = static_cast<unsigned char>((x ^ y) * 4);
    }
    JSAMPROW r = row;
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return out;
}

// Data that runs out at a restart marker spoils only its own interval (the
// second row of blocks here): the rest of the picture is as decoded from the
// whole file, as other decoders show it, and a damaged EXIF segment changes
// nothing.
TEST(Jpeg, IntervalCutAtARestartMarkerIsRead) {
  const std::string whole = JpegWithRestarts();
  const std::size_t rst1 = whole.find("\xFF\xD1");
  ASSERT_NE(rst1, std::string::npos);
  const std::string cut = whole.substr(0, rst1 - 40) + whole.substr(rst1);
  Block clean, damaged;
  std::string error;
  ASSERT_TRUE(zel::readers::ReadImage(Input::Memory(whole.data(), whole.size()), Options{},
                                      clean.Sink(), &error))
      << error;
  ASSERT_TRUE(zel::readers::ReadImage(Input::Memory(cut.data(), cut.size()), Options{},
                                      damaged.Sink(), &error))
      << error;
  const Picture a = Decode(clean.bytes), b = Decode(damaged.bytes);
  ASSERT_EQ(a.width, 64);
  ASSERT_EQ(b.height, 64);
  int differing = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const Rgba &p = a.At(x, y), &q = b.At(x, y);
      const bool same = p.r == q.r && p.g == q.g && p.b == q.b;
      // Rows 16 to 31; smoothed chroma reaches one row either side.
      if (y < 15 || y > 32) {
        EXPECT_TRUE(same) << "(" << x << ", " << y << ")";
      } else {
        differing += !same;
      }
    }
  EXPECT_GT(differing, 0);  // the cut interval did lose data
}

// A JPEG whose scan stops early is refused, with an end marker after the cut
// or without.
TEST(Refused, JpegCutShort) {
  for (const char* file : {"bad_jpeg_cut_with_eoi.jpg", "bad_jpeg_cut.jpg"}) {
    Block block;
    std::string error;
    EXPECT_FALSE(ReadFixture(file, Options{}, &block, &error)) << file;
    EXPECT_NE(error.find("JPEG: "), std::string::npos) << error;
    EXPECT_NE(error.find("remature end"), std::string::npos) << file << ": " << error;
  }
}

// Every reader checks the pixel limit before it takes a block: 7 x 5 is 35.
TEST(PixelLimit, EveryReaderRefusesBeforeAllocating) {
  const char* const files[] = {"bmp24.bmp",     "bmp8_rle.bmp",    "bmp16_444.bmp", "png_rgb.png",
                               "gif_plain.gif", "tiff_lzw.tif",    "pnm_p6.ppm",    "pnm_p3.ppm",
                               "pcx_rgb.pcx",   "tga_rgb_rle.tga", "ico_bmp.ico",   "ico_png.ico",
                               "cur_bmp.cur"};
  for (const char* file : files) {
    Options options;
    options.maxPixels = 34;
    Block refused;
    std::string error;
    EXPECT_FALSE(ReadFixture(file, options, &refused, &error)) << file;
    EXPECT_NE(error.find("more than the limit of 34"), std::string::npos) << file << ": " << error;
    EXPECT_EQ(refused.calls, 0) << file;
    options.maxPixels = 35;
    Block read;
    const bool ok = ReadFixture(file, options, &read, &error);
    const bool wholeIcon = std::string(file).find(".ico") != std::string::npos ||
                           std::string(file).find(".cur") != std::string::npos;
    EXPECT_TRUE(ok || wholeIcon) << file << ": " << error;
  }
}

// Every cut of a file is either read or refused, never read past its end.
TEST(Truncated, EveryPrefixIsSafe) {
  for (const Case& c : kCases) {
    const std::string data = Slurp(FixtureDir() + "/" + c.file);
    for (std::size_t n = 0; n < data.size(); n += 1 + data.size() / 40) {
      const std::string cut = data.substr(0, n);
      Block block;
      std::string error;
      if (!zel::readers::ReadImage(Input::Memory(cut.data(), cut.size()), Options{}, block.Sink(),
                                   &error)) {
        EXPECT_FALSE(error.empty()) << c.file << " cut at " << n;
      }
    }
  }
}

// A flat 16 x 16 picture, progressive and arithmetic-coded, whose frame
// header then declares width x height: a few hundred bytes that decode to
// any size, as the arithmetic decoder reads zeros past the data.
std::string ArithmeticJpegBomb(unsigned width, unsigned height) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &bytes, &size);
  c.image_width = c.image_height = 16;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  c.arith_code = TRUE;
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  unsigned char row[16 * 3];
  std::fill(std::begin(row), std::end(row), 128);
  JSAMPROW rows[1] = {row};
  while (c.next_scanline < 16) jpeg_write_scanlines(&c, rows, 1);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string jpeg(reinterpret_cast<char*>(bytes), size);
  std::free(bytes);
  const std::size_t frame = jpeg.find("\xFF\xCA");  // progressive, arithmetic
  if (frame == std::string::npos) return std::string();
  jpeg[frame + 5] = static_cast<char>(height >> 8), jpeg[frame + 6] = static_cast<char>(height);
  jpeg[frame + 7] = static_cast<char>(width >> 8), jpeg[frame + 8] = static_cast<char>(width);
  return jpeg;
}

std::string Le16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A one-pixel frame on a screen of width x height, with a two-colour table.
std::string GifScreen(unsigned width, unsigned height) {
  return "GIF89a" + Le16(width) + Le16(height) + std::string("\x80\0\0\0\0\0\xFF\xFF\xFF,", 10) +
         Le16(0) + Le16(0) + Le16(1) + Le16(1) + std::string("\0\x02\x02\x44\x01\0;", 8);
}

std::string PngChunk(const std::string& kind, const std::string& data) {
  const std::string body = kind + data;
  return Be32(static_cast<std::uint32_t>(data.size())) + body +
         Be32(static_cast<std::uint32_t>(
             crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// As libpng's own crasher files (contrib/testpngs/crashers/huge_*_chunk.png):
// a 1 x 1 picture and then a chunk of `kind` that declares a gigabyte.
std::string PngHugeChunk(const std::string& kind) {
  return "\x89PNG\r\n\x1A\n" +
         PngChunk("IHDR", Be32(1) + Be32(1) + std::string("\x01\x03\0\0\0", 5)) + Be32(0x3FFFFFFF) +
         kind + std::string(8, '\0') + PngChunk("IEND", "");
}

// A few bytes that declare a huge picture or chunk: each refused before any
// block is taken, with a message that names the limit.
TEST(Refused, BombsNameTheLimit) {
  Options raisedPixels;
  raisedPixels.maxPixels = std::uint64_t{1} << 30;
  Options oneMegabyte;
  oneMegabyte.maxMemory = 1u << 20;
  const std::string pixelLimit =
      " pixels, more than the limit of 178956970 (raise it with --max-pixels or ZEL_MAX_PIXELS)";
  const std::string memoryLimit = "(raise it with --max-memory or ZEL_MAX_MEMORY)";
  struct Row {
    std::string name, bytes;
    Options options;
    std::string message;
  };
  std::vector<Row> rows = {
      {"arithmetic JPEG", ArithmeticJpegBomb(16384, 16384), Options{},
       "JPEG: declares 16384 x 16384" + pixelLimit},
      // Its 805 MB of pixels fit; its coefficients, 3 x 2 bytes a pixel, do not.
      {"arithmetic JPEG, more pixels allowed", ArithmeticJpegBomb(16384, 16384), raisedPixels,
       "JPEG: needs 1536 MB for its coefficient buffer, more than the memory limit of 1024 MB " +
           memoryLimit},
      {"GIF screen", GifScreen(16384, 16383), Options{},
       "GIF: declares 16384 x 16383" + pixelLimit},
      {"GIF screen, memory", GifScreen(4000, 300), oneMegabyte,
       "GIF: needs 2 MB for its 4000 x 300 pixels, more than the memory limit of 1 MB " +
           memoryLimit},
  };
  for (const char* kind : {"tEXt", "zTXt", "iTXt", "sCAL", "pCAL", "sPLT", "eXIf", "iCCP"})
    rows.push_back({std::string("PNG ") + kind, PngHugeChunk(kind), Options{},
                    std::string("PNG: the ") + kind +
                        " chunk declares more than the 8000000 bytes one chunk may take"});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(r.bytes.empty());
    Block block;
    std::string error;
    EXPECT_FALSE(zel::readers::ReadImage(Input::Memory(r.bytes.data(), r.bytes.size()), r.options,
                                         block.Sink(), &error));
    EXPECT_EQ(error, r.message);
    EXPECT_EQ(block.calls, 0);
  }
}

// A chunk over libpng's limit that nothing keeps is skipped, not refused:
// the picture is read.
TEST(Png, AnUnkeptChunkOverTheLimitIsSkipped) {
  std::string png = "\x89PNG\r\n\x1A\n" +
                    PngChunk("IHDR", Be32(1) + Be32(1) + std::string("\x08\0\0\0\0", 5)) +
                    PngChunk("prVt", std::string(8000001, 'x'));
  // One grey pixel of 0: filter byte 0, sample 0.
  const unsigned char raw[2] = {0, 0};
  std::vector<unsigned char> z(64);
  uLongf zSize = z.size();
  ASSERT_EQ(compress(z.data(), &zSize, raw, sizeof raw), Z_OK);
  png += PngChunk("IDAT", std::string(reinterpret_cast<char*>(z.data()), zSize)) +
         PngChunk("IEND", "");
  Block block;
  std::string error;
  EXPECT_TRUE(zel::readers::ReadImage(Input::Memory(png.data(), png.size()), Options{},
                                      block.Sink(), &error))
      << error;
}

// The format lets a file have no colour table at all: it is read with the
// recommended default, black and white first.
TEST(Gif, WithoutAnyColourTableReadsBlackAndWhite) {
  // A 2 x 1 frame of indices 0 and 1; no table on the screen or the frame.
  const std::string gif = "GIF89a" + Le16(2) + Le16(1) + std::string("\0\0\0,", 4) + Le16(0) +
                          Le16(0) + Le16(2) + Le16(1) + std::string("\0\x02\x02\x44\x0A\0;", 8);
  Block block;
  std::string error;
  ASSERT_TRUE(zel::readers::ReadImage(Input::Memory(gif.data(), gif.size()), Options{},
                                      block.Sink(), &error))
      << error;
  const auto* dib = reinterpret_cast<const unsigned char*>(block.bytes.data());
  ASSERT_EQ(dib[14], 8);  // bits per pixel
  EXPECT_EQ(std::string(block.bytes, 40, 8),
            std::string("\0\0\0\0\xFF\xFF\xFF\0", 8));  // black, white
  EXPECT_EQ(dib[40 + 1024], 0);
  EXPECT_EQ(dib[40 + 1024 + 1], 1);
}

TEST(Detect, UnknownBytesAreNamed) {
  const char text[] = "just some words, not a picture";
  Block block;
  std::string error;
  EXPECT_FALSE(
      zel::readers::ReadImage(Input::Memory(text, sizeof text), Options{}, block.Sink(), &error));
  EXPECT_EQ(error.rfind("not an image file of a known kind", 0), 0u) << error;
}

}  // namespace

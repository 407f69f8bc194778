// True-colour PNG rows get their filters chosen ahead of libpng; the file must
// be the one libpng writes when it searches every filter itself.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/parallel.h"
#include "misc_test_util.h"
#include "support/test_images.h"
#include "writers/png_filters.h"
#include "writers/writers.h"

namespace {

using zeltest::TestDib;

// Rows of every kind, so that each filter wins somewhere: flat, a ramp along
// the row, a copy of the row above, smooth both ways, noise; with `photo`
// every row smooth with a little noise, where the filters' sums run close.
TestDib MixedPicture(int width, int height, unsigned bits, bool withAlpha, bool photo = false) {
  TestDib dib = zeltest::MakeDib(width, height, bits);
  std::uint32_t seed = 12345;
  auto noise = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 24; };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t r, g, b;
      switch (photo ? 5 : y % 5) {
        case 0:
          r = 200, g = 17, b = 90;
          break;
        case 1:
          r = x * 7, g = x * 3 + 40, b = 255 - x * 5;
          break;
        case 2:
          r = zeltest::GetPixel(dib, x, y - 1) >> 16, g = (zeltest::GetPixel(dib, x, y - 1) >> 8),
          b = zeltest::GetPixel(dib, x, y - 1);
          break;
        case 3:
          r = x * 2 + y * 3, g = x * y, b = x + 2 * y + noise() % 3;
          break;
        case 4:
          r = noise(), g = noise(), b = noise();
          break;
        default:
          r = (x + y) / 2 + noise() % 5, g = x ^ y, b = 3 * x - y + noise() % 3;
          break;
      }
      const std::uint32_t a = withAlpha ? (x * 11 + y * 5 + noise() % 2) & 0xff : 0;
      zeltest::SetPixel(dib, x, y, a << 24 | (r & 0xff) << 16 | (g & 0xff) << 8 | (b & 0xff));
    }
  return dib;
}

void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), size);
}
void NoFlush(png_structp) {}

// libpng left to itself: every filter tried on every row.
std::string PlainLibpng(const TestDib& dib, int level, bool invertAlpha) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  const bool rgba = dib->biBitCount == 32;
  png_set_IHDR(png, info, dib->biWidth, dib->biHeight, 8,
               rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  png_set_bgr(png);
  if (invertAlpha) png_set_invert_alpha(png);
  for (int y = 0; y < dib->biHeight; ++y) png_write_row(png, dib.Row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct FilterCase {
  const char* name;
  int width, height;
  unsigned bits;
  bool withAlpha;  // 32 bits: an alpha channel, else fourth bytes of zero (written opaque)
  bool photo;
};

class PngFilterChoice : public ::testing::TestWithParam<FilterCase> {};

TEST_P(PngFilterChoice, FileIsTheOneLibpngWritesSearchingItself) {
  const FilterCase c = GetParam();
  TestDib dib = MixedPicture(c.width, c.height, c.bits, c.withAlpha, c.photo);
  const std::string dir = zeltest::TempDir(std::string("png-filters-") + c.name);
  for (unsigned threads : {1u, 3u}) {
    zel::testhook::SetTransformThreads(threads);
    for (int level : {0, 6, 9}) {
      const std::string path = dir + "/out.png";
      ASSERT_EQ(zeltest::WriteToFile(zel::WritePngFile, path.c_str(), dib.get(), 0, level, threads),
                zel::Result::Ok);
      const std::string expected = PlainLibpng(dib, level, c.bits == 32 && !c.withAlpha);
      ASSERT_FALSE(expected.empty());
      EXPECT_TRUE(zeltest::ReadFileBytes(path) == expected)
          << "level " << level << ", " << threads << " threads";
    }
  }
  zel::testhook::SetTransformThreads(0);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngFilterChoice,
                         ::testing::Values(FilterCase{"rgb", 67, 41, 24, false, false},
                                           FilterCase{"rgba", 53, 30, 32, true, false},
                                           FilterCase{"opaque32", 45, 26, 32, false, false},
                                           FilterCase{"photo", 160, 90, 24, false, true},
                                           FilterCase{"two_by_two", 2, 2, 24, false, false},
                                           FilterCase{"two_wide", 2, 23, 32, true, false}),
                         [](const ::testing::TestParamInfo<FilterCase>& i) {
                           return i.param.name;
                         });

// The picture above is only a proof if its rows call for every filter.
TEST(PngFilterChoice, MixedPictureCallsForEveryFilter) {
  TestDib dib = MixedPicture(67, 41, 24, false);
  std::vector<const std::uint8_t*> rows;
  for (int y = 0; y < dib->biHeight; ++y) rows.push_back(dib.Row(y));
  std::vector<std::uint8_t> filters(rows.size());
  zel::ChoosePngFilters(rows.data(), dib->biWidth, dib->biHeight, 3, false, 0, filters.data());
  EXPECT_EQ(std::set<std::uint8_t>(filters.begin(), filters.end()),
            (std::set<std::uint8_t>{0, 1, 2, 3, 4}));
}

}  // namespace

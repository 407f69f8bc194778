// Reading files by path as zelexport does: the pixel limit from the option
// or the environment, and failures that name their cause.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image_files.h"

namespace {

// A 3 x 2 24-bit BMP the model holds as it is.
std::string SmallBmp() {
  std::string f = "BM";
  auto put = [&f](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
  };
  put(14 + 40 + 24, 4), put(0, 4), put(54, 4);
  put(40, 4), put(3, 4), put(2, 4), put(1, 2), put(24, 2), put(0, 4), put(24, 4);
  put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  f.append(24, '\x40');
  return f;
}

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = testing::TempDir() + "zel_image_files_test.bmp";
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string bmp = SmallBmp();
    ASSERT_EQ(std::fwrite(bmp.data(), 1, bmp.size(), f), bmp.size());
    std::fclose(f);
    unsetenv("ZEL_MAX_PIXELS");
    zel::SetMaxInputPixels(0);
  }
  void TearDown() override {
    std::remove(path_.c_str());
    unsetenv("ZEL_MAX_PIXELS");
    zel::SetMaxInputPixels(0);
  }
  bool Load(std::string* error) {
    std::string packed;
    const bool ok = zel::LoadImageAsPackedDIB(path_.c_str(), &packed, error);
    if (ok) {
      EXPECT_EQ(packed, SmallBmp().substr(14));
    } else {
      EXPECT_TRUE(packed.empty());
    }
    return ok;
  }
  std::string path_;
};

TEST_F(ImageFiles, TheLimitComesFromTheOptionThenTheEnvironment) {
  struct Row {
    const char* environment;  // null: unset
    std::uint64_t option;     // 0: not given
    std::uint64_t limit;
  };
  const Row rows[] = {
      {nullptr, 0, std::uint64_t{1} << 28},
      {"6", 0, 6},
      {"5", 0, 5},
      {"5", 6, 6},
      {"not a number", 0, std::uint64_t{1} << 28},
      {"0", 0, std::uint64_t{1} << 28},
      {"-3", 7, 7},
  };
  for (const Row& r : rows) {
    if (r.environment) setenv("ZEL_MAX_PIXELS", r.environment, 1);
    else unsetenv("ZEL_MAX_PIXELS");
    zel::SetMaxInputPixels(r.option);
    EXPECT_EQ(zel::MaxInputPixels(), r.limit) << (r.environment ? r.environment : "unset") << " " << r.option;
    std::string error;
    EXPECT_EQ(Load(&error), r.limit >= 6) << error;
    if (r.limit < 6) {
      EXPECT_EQ(error, "BMP: declares 3 x 2 pixels, more than the limit of " + std::to_string(r.limit) +
                           " (ZEL_MAX_PIXELS, --max-pixels)");
    }
  }
}

TEST_F(ImageFiles, PixelCountsParseAsPositiveDecimals) {
  std::uint64_t n = 0;
  EXPECT_TRUE(zel::ParsePixelCount("268435456", &n));
  EXPECT_EQ(n, 268435456u);
  for (const char* bad : {"", "0", "-1", "12x", " 5", "99999999999999999999999"})
    EXPECT_FALSE(zel::ParsePixelCount(bad, &n)) << bad;
}

TEST_F(ImageFiles, FailuresNameTheirCause) {
  std::string packed, error;
  EXPECT_FALSE(zel::LoadImageAsPackedDIB((path_ + ".missing").c_str(), &packed, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(zel::LoadImageAsPackedDIB(testing::TempDir().c_str(), &packed, &error));
  EXPECT_EQ(error, "not a regular file");
}

}  // namespace

// Reading files by path as zelexport does: the pixel limit from the option
// or the environment, and failures that name their cause.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image_files.h"

namespace {

// A 24-bit BMP the model holds as it is, its pixel bytes counting up.
std::string Bmp24(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
  std::string f = "BM";
  auto put = [&f](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
  };
  put(14 + 40 + stride * height, 4), put(0, 4), put(54, 4);
  put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(24, 2), put(0, 4),
      put(stride * height, 4);
  put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  for (std::uint32_t i = 0; i < stride * height; ++i) f.push_back(static_cast<char>(i * 7 + 1));
  return f;
}

std::string SmallBmp() { return Bmp24(3, 2); }

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file per case: the cases run as processes side by side.
    path_ = testing::TempDir() + "zel_image_files_" +
            testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp";
    ASSERT_TRUE(WriteFile(path_, SmallBmp()));
    unsetenv("ZEL_MAX_PIXELS");
    zel::SetMaxInputPixels(0);
  }
  void TearDown() override {
    std::remove(path_.c_str());
    unsetenv("ZEL_MAX_PIXELS");
    zel::SetMaxInputPixels(0);
  }
  bool Load(std::string* error) {
    zel::ImageBlock block;
    const bool ok = zel::LoadImageBlock(path_.c_str(), false, &block, error);
    if (ok) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), block.size()),
                SmallBmp().substr(14));
    } else {
      EXPECT_TRUE(block.empty());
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
    if (r.environment)
      setenv("ZEL_MAX_PIXELS", r.environment, 1);
    else
      unsetenv("ZEL_MAX_PIXELS");
    zel::SetMaxInputPixels(r.option);
    EXPECT_EQ(zel::MaxInputPixels(), r.limit)
        << (r.environment ? r.environment : "unset") << " " << r.option;
    std::string error;
    EXPECT_EQ(Load(&error), r.limit >= 6) << error;
    if (r.limit < 6) {
      EXPECT_EQ(error, "BMP: declares 3 x 2 pixels, more than the limit of " +
                           std::to_string(r.limit) + " (ZEL_MAX_PIXELS, --max-pixels)");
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
  zel::ImageBlock block;
  std::string error;
  EXPECT_FALSE(zel::LoadImageBlock((path_ + ".missing").c_str(), false, &block, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(zel::LoadImageBlock(testing::TempDir().c_str(), false, &block, &error));
  EXPECT_EQ(error, "not a regular file");
}

// The block a member keeps is read straight from the file: it must hold the
// same bytes as the copying load, then zeros to the end of the next whole
// word (whole-word readers of the last row stay inside), small or large
// enough for huge pages, with an odd-sized picture among them.
TEST_F(ImageFiles, BlocksHoldThePictureThenAZeroWord) {
  struct Row {
    std::uint32_t width, height;
  };
  for (const Row r : {Row{3, 2}, Row{1, 1}, Row{1024, 1024}, Row{1001, 999}}) {
    const std::string file = Bmp24(r.width, r.height);
    ASSERT_TRUE(WriteFile(path_, file));
    for (const bool keep : {false, true}) {
      zel::ImageBlock block;
      std::string error;
      ASSERT_TRUE(zel::LoadImageBlock(path_.c_str(), keep, &block, &error)) << error;
      ASSERT_EQ(block.size(), file.size() - 14) << r.width << " x " << r.height;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % 4, 0u);
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(block.data()), block.size()) ==
                  file.substr(14))
          << r.width << " x " << r.height;
      const std::uint32_t end = (block.size() + 3) / 4 * 4 + 4;
      for (std::uint32_t i = block.size(); i < end; ++i)
        EXPECT_EQ(block.data()[i], 0) << r.width << " x " << r.height << " at " << i;
      block.MakeReadOnly();
      zel::ImageBlock moved = std::move(block);
      EXPECT_TRUE(block.empty());
      EXPECT_EQ(moved.data()[0], 40);
    }
  }
}

TEST_F(ImageFiles, AFailedBlockLoadLeavesNothing) {
  zel::ImageBlock block;
  std::string error;
  ASSERT_TRUE(zel::LoadImageBlock(path_.c_str(), false, &block, &error)) << error;
  ASSERT_FALSE(block.empty());
  EXPECT_FALSE(zel::LoadImageBlock((path_ + ".missing").c_str(), false, &block, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_TRUE(block.empty());
  EXPECT_EQ(block.data(), nullptr);
  zel::SetMaxInputPixels(5);
  EXPECT_FALSE(zel::LoadImageBlock(path_.c_str(), false, &block, &error));
  EXPECT_TRUE(block.empty());
}

}  // namespace

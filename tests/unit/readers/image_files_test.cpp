// Reading files by path as zelexport does: the limits from the options or
// the environment, and failures that name their cause.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image_files.h"

namespace {

// A 24-bit BMP the model holds as it is, its pixel bytes counting up.
std::string Bmp24(std::uint32_t width, std::uint32_t height) {
  // Rows are padded to 4 bytes: width 3 needs 9 bytes, so the stride is 12.
  const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
  std::string f = "BM";
  auto put = [&f](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
  };
  // The 14-byte file header: the total size, two reserved 16-bit fields written as one zero, and
  // the pixel offset 54 (14 + 40).
  put(14 + 40 + stride * height, 4), put(0, 4), put(54, 4);
  // The 40-byte info header: width, a positive height (rows bottom-up), one plane, 24 bits, no
  // compression, then the image size.
  put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(24, 2), put(0, 4),
      put(stride * height, 4);
  put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  // Pixel bytes follow a pattern, so a shifted or missing byte shows in comparisons.
  for (std::uint32_t i = 0; i < stride * height; ++i) f.push_back(static_cast<char>(i * 7 + 1));
  return f;
}

// 3 x 2 is 6 pixels, the count the limit cases compare against.
std::string SmallBmp() { return Bmp24(3, 2); }

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is checked as well, since buffered bytes may fail to reach the file only there.
  return std::fclose(f) == 0 && ok;
}

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file per case: the cases run as processes side by side.
    path_ = testing::TempDir() + "zel_image_files_" +
            testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp";
    ASSERT_TRUE(WriteFile(path_, SmallBmp()));
    ResetLimits();
  }
  void TearDown() override {
    std::remove(path_.c_str());
    ResetLimits();
  }
  // Clears both variables and then applies empty options. SetLimits reads the environment, so
  // unsetting first is what brings back the defaults.
  static void ResetLimits() {
    unsetenv("ZEL_MAX_PIXELS");
    unsetenv("ZEL_MAX_MEMORY");
    std::string error;
    ASSERT_TRUE(zel::SetLimits("", "", &error)) << error;
  }
  // Loads path_ without keeping. On success the block must be the file less its 14-byte file
  // header; on failure it must be empty.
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

TEST_F(ImageFiles, TheLimitsComeFromTheOptionsThenTheEnvironment) {
  struct Row {
    const char* environment;  // ZEL_MAX_PIXELS; null: unset
    const char* option;       // --max-pixels; empty: not given
    std::uint64_t limit;      // 0: refused as bad usage
    const char* refusal;
  };
  // The option beats the environment, and an empty value counts as unset. A bad option is refused
  // even over a good environment, while a bad environment value under a good option is never read
  // ("-3" with "7").
  const Row rows[] = {
      {nullptr, "", 178956970, ""},
      {"", "", 178956970, ""},
      {"6", "", 6, ""},
      {"5", "", 5, ""},
      {"5", "6", 6, ""},
      {"-3", "7", 7, ""},
      {"abc", "", 0, "ZEL_MAX_PIXELS needs a number of at least 1, not abc"},
      {"0", "", 0, "ZEL_MAX_PIXELS needs a number of at least 1, not 0"},
      {"6", "lots", 0, "--max-pixels needs a number of at least 1, not lots"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.environment ? r.environment : "unset") + " " + r.option);
    ResetLimits();
    if (r.environment) setenv("ZEL_MAX_PIXELS", r.environment, 1);
    std::string error;
    ASSERT_EQ(zel::SetLimits(r.option, "", &error), r.limit != 0);
    if (r.limit == 0) {
      EXPECT_EQ(error, r.refusal);
      // A refused setting leaves the limits as ResetLimits left them, at the default.
      EXPECT_EQ(zel::CurrentLimits().maxPixels, 178956970u) << "unchanged";
      continue;
    }
    EXPECT_EQ(zel::CurrentLimits().maxPixels, r.limit);
    // given is true only when a non-empty option or environment value set the limit.
    EXPECT_EQ(zel::CurrentLimits().given, (r.environment && *r.environment) || *r.option);
    // The file holds 3 x 2 = 6 pixels, so any limit below 6 refuses it with a message naming both
    // numbers.
    EXPECT_EQ(Load(&error), r.limit >= 6) << error;
    if (r.limit < 6) {
      EXPECT_EQ(error, "BMP: declares 3 x 2 pixels, more than the limit of " +
                           std::to_string(r.limit) +
                           " (raise it with --max-pixels or ZEL_MAX_PIXELS)");
    }
  }
}

TEST_F(ImageFiles, TheMemoryLimitBoundsTheBlock) {
  // 4000 x 300 pixels of 24 bits: a block of 3.4 MB.
  ASSERT_TRUE(WriteFile(path_, Bmp24(4000, 300)));
  std::string error;
  setenv("ZEL_MAX_MEMORY", "3", 1);
  ASSERT_TRUE(zel::SetLimits("", "", &error)) << error;
  // Memory limits are in megabytes: "3" becomes 3 << 20 bytes.
  EXPECT_EQ(zel::CurrentLimits().maxMemory, 3u << 20);
  zel::ImageBlock block;
  EXPECT_FALSE(zel::LoadImageBlock(path_.c_str(), false, &block, &error));
  // The needed size is rounded up to whole megabytes: 40 + 12000 x 300 = 3600040 bytes shows as 4.
  EXPECT_EQ(error,
            "BMP: needs 4 MB for its 4000 x 300 pixels, more than the memory limit of 3 MB "
            "(raise it with --max-memory or ZEL_MAX_MEMORY)");
  // The option overrides the environment's 3, and 4 MB admits the block.
  ASSERT_TRUE(zel::SetLimits("", "4", &error)) << error;
  EXPECT_TRUE(zel::LoadImageBlock(path_.c_str(), false, &block, &error)) << error;
  // Only no suffix, M or G is accepted, so 2T is refused and SetLimits fails.
  setenv("ZEL_MAX_MEMORY", "2T", 1);
  EXPECT_FALSE(zel::SetLimits("", "", &error));
  EXPECT_EQ(
      error,
      "ZEL_MAX_MEMORY needs megabytes (a number of at least 1, or with G: gigabytes), not 2T");
}

TEST_F(ImageFiles, CountsParseAsPositiveDecimals) {
  std::uint64_t n = 0;
  EXPECT_TRUE(zel::ParsePixelCount("268435456", &n));
  EXPECT_EQ(n, 268435456u);
  // Refused: empty, zero, a sign, characters before or after the digits, and a value past 64 bits.
  for (const char* bad : {"", "0", "-1", "12x", " 5", "99999999999999999999999"})
    EXPECT_FALSE(zel::ParsePixelCount(bad, &n)) << bad;
  struct Size {
    const char* text;
    std::uint64_t bytes;
  };
  // No suffix and M both mean megabytes; G means gigabytes, in either case.
  for (const Size& s : {Size{"512", 512u << 20}, Size{"512M", 512u << 20}, Size{"3g", 3ull << 30},
                        Size{"1G", 1ull << 30}}) {
    EXPECT_TRUE(zel::ParseMemorySize(s.text, &n)) << s.text;
    EXPECT_EQ(n, s.bytes) << s.text;
  }
  // 17179869184G is 2^34 gigabytes, 2^64 bytes, which overflows 64 bits and is refused.
  for (const char* bad : {"", "G", "0", "0G", "-1", "1.5G", "2T", "1 G", "17179869184G"})
    EXPECT_FALSE(zel::ParseMemorySize(bad, &n)) << bad;
}

TEST_F(ImageFiles, FailuresNameTheirCause) {
  zel::ImageBlock block;
  std::string error;
  // A missing file reports the system's error text, and a directory reports the loader's own.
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
  // From one pixel to a block of about 3 MB, with width 1001, whose 3003-byte rows pad to 3004.
  for (const Row r : {Row{3, 2}, Row{1, 1}, Row{1024, 1024}, Row{1001, 999}}) {
    const std::string file = Bmp24(r.width, r.height);
    ASSERT_TRUE(WriteFile(path_, file));
    // Both ways of loading must give the same bytes; keep true gives the block a member keeps.
    for (const bool keep : {false, true}) {
      zel::ImageBlock block;
      std::string error;
      ASSERT_TRUE(zel::LoadImageBlock(path_.c_str(), keep, &block, &error)) << error;
      ASSERT_EQ(block.size(), file.size() - 14) << r.width << " x " << r.height;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % 4, 0u);
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(block.data()), block.size()) ==
                  file.substr(14))
          << r.width << " x " << r.height;
      // The bytes from size to the next multiple of 4, plus one more word, must be zero: the 3 x 2
      // block is 64 bytes, so bytes 64 to 67 are checked.
      const std::uint32_t end = (block.size() + 3) / 4 * 4 + 4;
      for (std::uint32_t i = block.size(); i < end; ++i)
        EXPECT_EQ(block.data()[i], 0) << r.width << " x " << r.height << " at " << i;
      // After MakeReadOnly the block still reads and moves, and the moved-from block is left
      // empty.
      block.MakeReadOnly();
      zel::ImageBlock moved = std::move(block);
      EXPECT_TRUE(block.empty());
      // The first byte of the block is the info header's size, 40.
      EXPECT_EQ(moved.data()[0], 40);
    }
  }
}

// A failed load empties a block that held data, both for a missing file and for a pixel limit of
// 5, below the file's 6.
TEST_F(ImageFiles, AFailedBlockLoadLeavesNothing) {
  zel::ImageBlock block;
  std::string error;
  ASSERT_TRUE(zel::LoadImageBlock(path_.c_str(), false, &block, &error)) << error;
  ASSERT_FALSE(block.empty());
  EXPECT_FALSE(zel::LoadImageBlock((path_ + ".missing").c_str(), false, &block, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_TRUE(block.empty());
  EXPECT_EQ(block.data(), nullptr);
  ASSERT_TRUE(zel::SetLimits("5", "", &error)) << error;
  EXPECT_FALSE(zel::LoadImageBlock(path_.c_str(), false, &block, &error));
  EXPECT_TRUE(block.empty());
}

}  // namespace

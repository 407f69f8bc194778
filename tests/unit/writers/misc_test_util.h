// Helpers shared by the writer tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/memory.h"
#include "support/packed_dib.h"
#include "support/reference_decoder.h"
#include "support/test_images.h"
#include "writers/options.h"
#include "writers/out_file.h"

namespace zeltest {

// A writer called as a save calls it, on the file at path itself rather than
// a temporary one: the output opened with the given access, the writer, the
// output finished. What a failed writer leaves in the file stays there.
template <class Writer, class... Args>
zel::Result WriteToFileAs(zel::FileAccess access, Writer write, const char* path, Args&&... args) {
  zel::OutFile out;
  out.Open(path, access);
  return out.Finish(write(out, std::forward<Args>(args)...));
}
template <class Writer, class... Args>
zel::Result WriteToFile(Writer write, const char* path, Args&&... args) {
  return WriteToFileAs(zel::FileAccess::Write, write, path, std::forward<Args>(args)...);
}

// The options a fresh instance starts with.
inline zel::ExportOptions DefaultOptions() {
  zel::ExportOptions o;
  zel::ResetExportOptions(&o);
  return o;
}

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

inline unsigned U8At(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s.at(at));
}
inline unsigned U16At(const std::string& s, std::size_t at) {
  return U8At(s, at) | (U8At(s, at + 1) << 8);
}
inline std::uint32_t U32At(const std::string& s, std::size_t at) {
  return U16At(s, at) | (static_cast<std::uint32_t>(U16At(s, at + 2)) << 16);
}

// Names of the files in dir, sorted.
inline std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

constexpr std::uint32_t kOpaqueRed = 0xFFFF0000;
constexpr std::uint32_t kOpaqueBlue = 0xFF0000FF;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000;
constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFF;

// Every pixel of the decoded fixture: red where the F is, `other` elsewhere.
inline void ExpectFixtureF(const RefImage& ref, std::uint32_t red = kOpaqueRed,
                           std::uint32_t other = kOpaqueBlue) {
  ASSERT_TRUE(ref.ok) << ref.error;
  ASSERT_EQ(ref.width, kFixtureWidth);
  ASSERT_EQ(ref.height, kFixtureHeight);
  for (int y = 0; y < kFixtureHeight; ++y)
    for (int x = 0; x < kFixtureWidth; ++x)
      EXPECT_EQ(ref.Argb(x, y), FixtureFIsRed(x, y) ? red : other)
          << "pixel (" << x << ", " << y << ") of a " << ref.format << " " << ref.mode;
}

// Disarms every fault at the end of a test, whatever happened in it.
class FaultReset : public ::testing::Test {
 protected:
  void TearDown() override { zel::DisarmAllFaults(); }
};

}  // namespace zeltest

// A small host for the stage and outside sources: a movie whose stage is a
// graphics context of either surface kind, counted references, and images
// read back from the clipboard, where the saves of these tests deliver.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "save/save_context.h"
#include "image/clipboard.h"
#include "image/dib.h"
#include "platform/clipboard.h"
#include "interface/desktop_table.h"
#include "platform/graphics.h"
#include "support/test_images.h"

namespace sourcetest {

// A graphics context whose surface description the test sets.
struct FakeContext {
  zel::GraphicsContext iface;
  zel::SurfaceInfo surface{};
  int refs = 0;
  FakeContext();
};

struct FakeStageHost {
  zel::MovieService movieService;
  zel::Movie movie;
  FakeContext stage;
  bool noCurrentMovie = false;
  bool noStage = false;
  int movieRefs = 0;
  FakeStageHost();
};

// 24 bits, width x height, pixel (x, y) of colour PatternColour(x, y): every
// pixel tells where it came from.
zeltest::TestDib MakePattern(int width, int height);
inline std::uint32_t PatternColour(int x, int y) {
  return (std::uint32_t(x * 4) << 16) | (std::uint32_t(y * 6) << 8) | 0x55;
}

// The colour 0x00RRGGBB of pixel (x, y) at any depth (indexed through the
// table, 16 bits as 5-5-5 scaled up by 255 / 31).
std::uint32_t ColourAt(const zeltest::TestDib& dib, int x, int y);

// A memory context like the screen with a bitmap holding the image selected.
struct DrawnContext {
  zel::DeviceContext dc = nullptr;
  zel::BitmapHandle bitmap = nullptr;
  explicit DrawnContext(const zeltest::TestDib& picture);
  ~DrawnContext();
  DrawnContext(const DrawnContext&) = delete;
  DrawnContext& operator=(const DrawnContext&) = delete;
};

class SourceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The image the last save put on the clipboard (empty when none).
  zeltest::TestDib Delivered();
  // The whole packed image as bytes.
  static std::string Packed(const zel::BitmapInfoHeader* h) {
    return std::string(reinterpret_cast<const char*>(h), zel::DIBPackedSize(h));
  }
  void ExpectAllReturned();

 public:  // for the tables of arrangements
  FakeStageHost host_;
  // The result of an outcome, keeping its error number in lastError_.
  zel::Result Run(zel::SaveOutcome outcome) {
    lastError_ = outcome.error;
    return outcome.result;
  }
  zel::ExportOptions options_{};
  zel::SaveContext ctx_{};
  std::int32_t lastError_ = 0;
};

}  // namespace sourcetest

// The stage source over both surface kinds: the capture area of every kind
// of rectangle, sizes applied after the capture, and the refusals, each with
// the host's objects given back.
#include "save/sources.h"

#include "support/source_host.h"

namespace sourcetest {
namespace {

using zel::Rect;
using zeltest::TestDib;

// The pattern's size; the area cases clip against it, so a far edge of 60 or 40 lies one past the
// last column or row.
constexpr int kStageWidth = 60, kStageHeight = 40;

class StageSource : public SourceTest {
 protected:
  // Every test starts with an offscreen stage holding the pattern; the device-context tests
  // replace the surface afterwards, and Refusals calls this again between cases to point the
  // surface back at a fresh pattern.
  void SetUp() override {
    SourceTest::SetUp();
    stage_ = MakePattern(kStageWidth, kStageHeight);
    UseOffscreenStage();
  }
  void UseOffscreenStage() {
    host_.stage.surface = {zel::kSurfaceOffscreenDIB, nullptr, stage_.get(),
                           zel::DIBBits(stage_.get()), 0};
  }
  // Each pattern pixel encodes its own position, so matching the size and three corners against
  // the stage colours at offset (x0, y0) shows exactly which area was captured.
  void ExpectArea(int x0, int y0, int width, int height) {
    TestDib got = Delivered();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->biWidth, width);
    ASSERT_EQ(got->biHeight, height);
    EXPECT_EQ(ColourAt(got, 0, 0), PatternColour(x0, y0));
    EXPECT_EQ(ColourAt(got, width - 1, 0), PatternColour(x0 + width - 1, y0));
    EXPECT_EQ(ColourAt(got, width - 1, height - 1), PatternColour(x0 + width - 1, y0 + height - 1));
  }

  TestDib stage_;
};

struct AreaCase {
  const char* what;
  Rect rect;  // left, top, right, bottom (inclusive)
  int x, y, width, height;
};
// Corners are inclusive: "inside" spans 14 - 5 + 1 = 10 columns and 8 - 6 + 1 = 3 rows, "past the
// far edges" clips to 60 - 50 = 10 by 40 - 30 = 10, and "negative corner" clips to 0..9. No
// rectangle, swapped corners and coinciding corners each give the whole stage, and {0, 0, 60, 40}
// clips to the whole 60 x 40.
const AreaCase kAreas[] = {
    {"no rectangle", {0, 0, 0, 0}, 0, 0, kStageWidth, kStageHeight},
    {"edges on the stage's size",
     {0, 0, kStageWidth, kStageHeight},
     0,
     0,
     kStageWidth,
     kStageHeight},
    {"negative corner", {-10, -10, 9, 9}, 0, 0, 10, 10},
    {"corners swapped: empty", {30, 20, 10, 5}, 0, 0, kStageWidth, kStageHeight},
    {"past the far edges", {50, 30, 100, 100}, 50, 30, 10, 10},
    {"one pixel", {7, 3, 7, 3}, 0, 0, kStageWidth, kStageHeight},
    {"inside", {5, 6, 14, 8}, 5, 6, 10, 3},
};

TEST_F(StageSource, CapturesTheRequestedAreaOfAnOffscreenStage) {
  for (const AreaCase& c : kAreas) {
    SCOPED_TRACE(c.what);
    // Zero depth and size leave the captured area at its own size.
    ASSERT_EQ(Run(zel::SaveStageArea(ctx_, "CLIPBOARD", 0, 0, 0, 0, c.rect)), zel::Result::Ok);
    EXPECT_EQ(lastError_, 0);
    ExpectArea(c.x, c.y, c.width, c.height);
    ExpectAllReturned();
  }
}

TEST_F(StageSource, CapturesTheRequestedAreaOfADeviceContextStage) {
  // The same pattern drawn into a device context, so the same cases and expected areas hold for a
  // surface with no header or bits.
  DrawnContext drawn(stage_);
  host_.stage.surface = {zel::kSurfaceDeviceContext, drawn.dc, nullptr, nullptr, 0};
  for (const AreaCase& c : kAreas) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Run(zel::SaveStageArea(ctx_, "CLIPBOARD", 0, 0, 0, 0, c.rect)), zel::Result::Ok);
    ExpectArea(c.x, c.y, c.width, c.height);
    ExpectAllReturned();
  }
}

// A device-context stage whose copy leaves no image (no block to hold it):
// Lock, reported as 13 (a script's context reports the same as 14), and
// nothing is left held.
TEST_F(StageSource, ADeviceContextCopyThatLeavesNoImage) {
  DrawnContext drawn(stage_);
  host_.stage.surface = {zel::kSurfaceDeviceContext, drawn.dc, nullptr, nullptr, 0};
  // Counted before the save so the check below shows the failed copy left no block held.
  const std::uint32_t blocks = zel::MemLiveBlockCount();
  zel::InjectFault(zel::Fault::MemAlloc, 0);
  EXPECT_EQ(Run(zel::SaveStageArea(ctx_, "CLIPBOARD", 0, 0, 0, 0, Rect{})), zel::Result::Lock);
  zel::InjectFault(zel::Fault::MemAlloc, -1);
  EXPECT_EQ(lastError_, 13);
  EXPECT_EQ(zel::MemLiveBlockCount(), blocks);
  EXPECT_FALSE(zel::ClipboardHasFormat(zel::kClipboardDIB));
  ExpectAllReturned();
}

TEST_F(StageSource, SizeAndDepthApplyAfterTheCapture) {
  // Depth 8 and size 5 x 5 are applied to the inclusive 20 x 20 corner area.
  ASSERT_EQ(Run(zel::SaveStageArea(ctx_, "CLIPBOARD", 0, 8, 5, 5, Rect{0, 0, 19, 19})),
            zel::Result::Ok);
  TestDib got = Delivered();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->biWidth, 5);
  EXPECT_EQ(got->biHeight, 5);
  EXPECT_EQ(got->biBitCount, 8);
  // Scaled from the 20 x 20 area at the corner, not from the whole stage:
  // the far corner is nowhere near the stage's (59, 39).
  const std::uint32_t far = ColourAt(got, 4, 4);
  // Red in the pattern is x * 4: the area's far column 19 gives 76, the stage's column 59 gives
  // 236, and 120 lies between them.
  EXPECT_LT(far >> 16, 4u * 30);
  ExpectAllReturned();
}

TEST_F(StageSource, Refusals) {
  struct Case {
    const char* what;
    void (*arrange)(StageSource&);
    Rect rect;
    int error;
  };
  const Case cases[] = {
      {"no movie service", [](StageSource& t) { t.ctx_.movieService = nullptr; }, {}, 2},
      {"no current movie", [](StageSource& t) { t.host_.noCurrentMovie = true; }, {}, 2},
      {"no stage context", [](StageSource& t) { t.host_.noStage = true; }, {}, 2},
      {"offscreen without a header",
       [](StageSource& t) { t.host_.stage.surface.header = nullptr; },
       {},
       2},
      {"device context without a bitmap",
       [](StageSource& t) {
         t.host_.stage.surface = {zel::kSurfaceDeviceContext, nullptr, nullptr, nullptr, 0};
       },
       {},
       2},
      {"a kind it cannot capture", [](StageSource& t) { t.host_.stage.surface.kind = 7; }, {}, 14},
      {"rectangle right of the stage",
       [](StageSource&) {},
       {kStageWidth, 0, kStageWidth + 20, 10},
       14},
      {"rectangle below the stage", [](StageSource&) {}, {0, 45, 10, 50}, 14},
      {"rectangle left of the stage", [](StageSource&) {}, {-20, 0, -5, 10}, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilds the pattern and points the offscreen surface back at it, undoing the previous
    // case's surface arrangement.
    SetUp();
    c.arrange(*this);
    const std::uint32_t blocks = zel::MemLiveBlockCount();
    EXPECT_NE(Run(zel::SaveStageArea(ctx_, "CLIPBOARD", 0, 0, 0, 0, c.rect)), zel::Result::Ok);
    EXPECT_EQ(lastError_, c.error);
    EXPECT_EQ(zel::MemLiveBlockCount(), blocks);
    EXPECT_FALSE(zel::ClipboardHasFormat(zel::kClipboardDIB));
    ExpectAllReturned();
  }
}

}  // namespace
}  // namespace sourcetest

// The save pipeline: cropping, the order of depth change and scaling, the
// clipboard and file destinations, and its failures, each leaving no image
// of its own behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "image/clipboard.h"
#include "save/pipeline.h"
#include "platform/clipboard.h"
#include "platform/parallel.h"
#include "support/test_images.h"
#include "transforms/transforms.h"
#include "writers/format_table.h"

namespace {

using namespace zel;
using zeltest::GetPixel;
using zeltest::MakeDib;
using zeltest::PackedBytes;
using zeltest::SetPixel;
using zeltest::TestDib;

constexpr Rect kNoRect{0, 0, 0, 0};

// Pixel (x, y) of the coordinate image: red x, green y, blue 0x40.
std::uint32_t CoordColour(int x, int y) {
  return (std::uint32_t(x) << 16) | (std::uint32_t(y) << 8) | 0x40;
}

TestDib MakeCoordImage(int width, int height) {
  TestDib d = MakeDib(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(d, x, y, CoordColour(x, y));
  return d;
}

// A 16-bit BI_BITFIELDS image in the 5-6-5 layout, all one pixel value.
TestDib Make565(int width, int height, std::uint16_t pixel) {
  TestDib d = zeltest::MakeRgb565(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(d, x, y, pixel);
  return d;
}

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExportOptions(&options_);
    context_ = SaveContext{nullptr, nullptr, nullptr, nullptr, &options_, 2, 0, kModelLimits};
    lastError_ = 0;
    EmptyTheClipboard();
  }
  static void EmptyTheClipboard() {
    ASSERT_TRUE(ClipboardOpen());
    ClipboardEmpty();
    ClipboardClose();
  }
  void TearDown() override { InjectFault(Fault::MemAlloc, -1); }

  // The clipboard's image; empty when it holds none.
  TestDib Clipboard() {
    zel::Image image = zel::GetImageFromClipboard(zel::kModelLimits);
    // An empty clipboard is an answer; any other failure is not.
    if (image.result() != zel::Result::ClipboardEmpty) {
      EXPECT_EQ(image.result(), zel::Result::Ok);
    }
    return zeltest::TestDib(std::move(image));
  }

  Result Deliver(const BitmapInfoHeader* src, const char* name, int depth, int w, int h,
                 Rect rect = kNoRect, std::int32_t format = 0) {
    const SaveOutcome outcome = CropAndDeliver(context_, name, src, format, depth, w, h, rect);
    lastError_ = outcome.error;
    return outcome.result;
  }

  ExportOptions options_{};
  SaveContext context_{};
  std::int32_t lastError_ = 0;  // the error number of the latest outcome
};

TEST_F(Pipeline, CropEdgesAreInclusiveAndLimitedToThePicture) {
  const int W = 9, H = 7;
  TestDib src = MakeCoordImage(W, H);
  struct Case {
    Rect rect;
    int x0, y0, width, height;
  };
  const Case cases[] = {
      {{1, 1, 3, 2}, 1, 1, 3, 2},              // right and bottom included
      {{-5, -5, 2, 2}, 0, 0, 3, 3},            // negative corner moves to 0
      {{5, 4, 100, 100}, 5, 4, W - 5, H - 4},  // edges beyond the picture
      {{4, 3, 1, 1}, 0, 0, W, H},              // corners swapped: whole image
      {{2, 2, 2, 5}, 0, 0, W, H},              // zero width: empty, whole image
      {{W - 1, H - 1, W + 3, H + 3}, W - 1, H - 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rect " << c.rect.left << "," << c.rect.top << ","
                                    << c.rect.right << "," << c.rect.bottom);
    EmptyTheClipboard();
    const std::uint32_t live = MemLiveBlockCount();
    ASSERT_EQ(Deliver(src.get(), "CLIPBOARD", 0, 0, 0, c.rect), zel::Result::Ok);
    EXPECT_EQ(lastError_, 0);
    TestDib got = Clipboard();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->biWidth, c.width);
    ASSERT_EQ(got->biHeight, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(GetPixel(got, x, y), CoordColour(c.x0 + x, c.y0 + y)) << x << "," << y;
    got = TestDib();
    EXPECT_EQ(MemLiveBlockCount(), live + 1);  // only the clipboard's copy remains
  }
  // The source itself is never touched.
  TestDib fresh = MakeCoordImage(W, H);
  EXPECT_EQ(PackedBytes(src.get()), PackedBytes(fresh.get()));
}

TEST_F(Pipeline, RectangleLeavingNothingFailsWithoutAllocating) {
  const int W = 8, H = 6;
  TestDib src = MakeCoordImage(W, H);
  const Rect rects[] = {
      {W, 0, W + 4, 3},      // right of the picture
      {0, H + 1, 3, H + 9},  // below it
      {-9, 0, -2, 3},        // left of it
      {0, -9, 3, -1},        // above it
  };
  for (const Rect& r : rects) {
    SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
    lastError_ = 0;
    InjectFault(Fault::MemAlloc, 0);  // any allocation would fail and tell
    const zel::Result result = Deliver(src.get(), "CLIPBOARD", 0, 0, 0, r);
    EXPECT_TRUE(FaultFires(Fault::MemAlloc)) << "something was allocated";
    InjectFault(Fault::MemAlloc, -1);
    EXPECT_NE(result, zel::Result::Ok);
    EXPECT_EQ(lastError_, 14);
    EXPECT_FALSE(Clipboard());
  }
}

TEST_F(Pipeline, IndexedCropKeepsColoursAndOddColumns) {
  TestDib src = zeltest::MakeFixtureF(4);
  ASSERT_EQ(Deliver(src.get(), "clipboard", 0, 0, 0, Rect{1, 0, 4, 3}), zel::Result::Ok);
  TestDib got = Clipboard();
  ASSERT_TRUE(got);
  ASSERT_EQ(got->biBitCount, 4);
  ASSERT_EQ(got->biWidth, 4);
  ASSERT_EQ(got->biHeight, 4);
  EXPECT_EQ(std::memcmp(got.Palette(), src.Palette(), 2 * sizeof(RgbQuad)), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(GetPixel(got, x, y), zeltest::FixtureFIsRed(x + 1, y) ? 1u : 0u) << x << "," << y;
}

TEST_F(Pipeline, FiveSixFiveImagesKeepTheirLayout) {
  // Yellow in 5-6-5; read as 5-5-5 it would be another colour altogether.
  const std::uint16_t yellow = 0xFFE0;
  TestDib src = Make565(8, 8, yellow);
  const std::uint32_t* srcMasks = DIBMaskWords(src.get());
  ASSERT_NE(srcMasks, nullptr);

  struct Case {
    const char* name;
    Rect rect;
    int depth, width, height;
  };
  const Case cases[] = {
      {"cropped", {2, 2, 5, 5}, 0, 0, 0},
      {"scaled at 16 bits", kNoRect, 0, 4, 4},
      {"cropped and scaled", {0, 0, 3, 3}, 16, 2, 2},
      {"widened to 24 bits", kNoRect, 24, 4, 4},
      {"reduced to 8 bits", kNoRect, 8, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Deliver(src.get(), "CLIPBOARD", c.depth, c.width, c.height, c.rect), zel::Result::Ok);
    TestDib got = Clipboard();
    ASSERT_TRUE(got);
    const int w = got->biWidth, h = got->biHeight;
    if (got->biBitCount == 16) {
      const std::uint32_t* masks = DIBMaskWords(got.get());
      ASSERT_NE(masks, nullptr);
      EXPECT_EQ(std::memcmp(masks, srcMasks, 12), 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(GetPixel(got, x, y), yellow) << x << "," << y;
    } else if (got->biBitCount == 24) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(GetPixel(got, x, y), 0xFFFF00u) << x << "," << y;
    } else {
      ASSERT_EQ(got->biBitCount, 8);
      const RgbQuad e = got.Palette()[GetPixel(got, 0, 0)];
      EXPECT_EQ(e.rgbRed, 255);
      EXPECT_EQ(e.rgbGreen, 255);
      EXPECT_EQ(e.rgbBlue, 0);
    }
  }
}

// What each order of the two steps gives, built from the transforms alone.
TestDib ScaleThenConvert(const BitmapInfoHeader* src, unsigned depth, int w, int h) {
  TestDib scaled = MakeDib(w, h, src->biBitCount);
  if (src->biBitCount <= 8) {
    EXPECT_EQ(CopyColourTable(scaled.get(), src), Result::Ok);
  }
  EXPECT_EQ(ScaleDIB(scaled.get(), src, w, h, 2), zel::Result::Ok);
  TestDib out = MakeDib(w, h, depth);
  EXPECT_EQ(ConvertImageDepth(out.get(), scaled.get()), zel::Result::Ok);
  return out;
}
TestDib ConvertThenScale(const BitmapInfoHeader* src, unsigned depth, int w, int h) {
  TestDib wide = MakeDib(src->biWidth, src->biHeight, depth);
  EXPECT_EQ(ConvertImageDepth(wide.get(), src), zel::Result::Ok);
  TestDib out = MakeDib(w, h, depth);
  if (depth <= 8) {
    EXPECT_EQ(CopyColourTable(out.get(), wide.get()), Result::Ok);
  }
  EXPECT_EQ(ScaleDIB(out.get(), wide.get(), w, h, 2), zel::Result::Ok);
  return out;
}

TEST_F(Pipeline, ScalesAtTheHigherDepth) {
  struct Case {
    unsigned srcBits, depth;
    int w, h;
    bool reduce;  // fewer bits: scale first, then reduce
  };
  const Case cases[] = {
      {24, 8, 4, 3, true},
      {32, 4, 9, 7, true},
      {4, 24, 12, 10, false},
      {1, 32, 5, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.srcBits << " -> " << c.depth);
    TestDib src = zeltest::MakeFixtureF(c.srcBits);
    TestDib want = c.reduce ? ScaleThenConvert(src.get(), c.depth, c.w, c.h)
                            : ConvertThenScale(src.get(), c.depth, c.w, c.h);
    TestDib other = c.reduce ? ConvertThenScale(src.get(), c.depth, c.w, c.h)
                             : ScaleThenConvert(src.get(), c.depth, c.w, c.h);
    ASSERT_NE(PackedBytes(want.get()), PackedBytes(other.get()))
        << "the fixture cannot tell the orders apart";
    EmptyTheClipboard();
    const std::uint32_t live = MemLiveBlockCount();
    ASSERT_EQ(Deliver(src.get(), "Clipboard1", c.depth, c.w, c.h), zel::Result::Ok);
    EXPECT_EQ(MemLiveBlockCount(), live + 1);
    TestDib got = Clipboard();
    ASSERT_TRUE(got);
    EXPECT_EQ(PackedBytes(got.get()), PackedBytes(want.get()));
  }
}

TEST_F(Pipeline, DepthOnlyAndSizeOnly) {
  TestDib src = zeltest::MakeFixtureF(32);
  // A depth alone converts at the source's size.
  ASSERT_EQ(Deliver(src.get(), "CLIPBOARD", 8, 0, 0), zel::Result::Ok);
  TestDib got = Clipboard();
  ASSERT_TRUE(got);
  TestDib want = MakeDib(zeltest::kFixtureWidth, zeltest::kFixtureHeight, 8);
  ASSERT_EQ(ConvertImageDepth(want.get(), src.get()), zel::Result::Ok);
  EXPECT_EQ(PackedBytes(got.get()), PackedBytes(want.get()));

  // A size alone (or with the source's own depth) scales at the source's depth,
  // indexed images keeping their colour table.
  TestDib indexed = zeltest::MakeFixtureF(8);
  for (int depth : {0, 8}) {
    ASSERT_EQ(Deliver(indexed.get(), "CLIPBOARD", depth, 12, 10), zel::Result::Ok);
    TestDib scaled = Clipboard();
    ASSERT_TRUE(scaled);
    TestDib expect = MakeDib(12, 10, 8);
    ASSERT_EQ(CopyColourTable(expect.get(), indexed.get()), Result::Ok);
    ASSERT_EQ(ScaleDIB(expect.get(), indexed.get(), 12, 10, 2), zel::Result::Ok);
    EXPECT_EQ(PackedBytes(scaled.get()), PackedBytes(expect.get()));
  }
}

TEST_F(Pipeline, UnchangedDeliveryPutsACopyOfTheSourceOnTheClipboard) {
  TestDib src = zeltest::MakeFixtureF(24);
  for (int depth : {0, 24}) {
    const std::uint32_t live = MemLiveBlockCount();
    ASSERT_EQ(Deliver(src.get(), "clipBOARD", depth, 0, 0), zel::Result::Ok);
    EXPECT_EQ(MemLiveBlockCount(), live + 1);  // the clipboard's copy, nothing else
    TestDib got = Clipboard();
    ASSERT_TRUE(got);
    EXPECT_EQ(PackedBytes(got.get()), PackedBytes(src.get()));
    EXPECT_NE(got.handle(), src.handle());
    got = TestDib();
    EmptyTheClipboard();
  }
}

TEST_F(Pipeline, ClipboardNamesAndFileNames) {
  TestDib src = zeltest::MakeFixtureF(24);
  const std::string dir = zeltest::TempDir("pipeline-names");
  struct Case {
    const char* name;
    bool clipboard;
  };
  const Case cases[] = {
      {"CLIPBOARD", true}, {"clipboard.bmp", true}, {"Clipboard1", true},  {"cLiPbOaRd", true},
      {"CLIP", false},     {"clipboar", false},     {"xclipboard", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyTheClipboard();
    lastError_ = 0;
    // Relative names with no extension: a file name selects no format.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const zel::Result result = Deliver(src.get(), c.name, 0, 0, 0);
    std::filesystem::current_path(cwd);
    if (c.clipboard) {
      EXPECT_EQ(result, zel::Result::Ok);
      EXPECT_TRUE(Clipboard());
    } else {
      EXPECT_EQ(result, zel::Result::UnknownExtension);
      EXPECT_EQ(lastError_, 10);
      EXPECT_FALSE(Clipboard());
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(Pipeline, FileDestination) {
  TestDib src = zeltest::MakeFixtureF(24);
  const std::string dir = zeltest::TempDir("pipeline-files");

  // The extension names no format: error 10 and no file.
  EXPECT_EQ(Deliver(src.get(), (dir + "/photo.xyz").c_str(), 0, 0, 0),
            zel::Result::UnknownExtension);
  EXPECT_EQ(lastError_, 10);
  EXPECT_FALSE(std::filesystem::exists(dir + "/photo.xyz"));

  // A format code overrides the extension.
  lastError_ = 0;
  ASSERT_EQ(Deliver(src.get(), (dir + "/photo.xyz").c_str(), 0, 0, 0, kNoRect, kFormatBmp),
            zel::Result::Ok);
  EXPECT_EQ(lastError_, 0);
  EXPECT_EQ(zeltest::ReadFileBytes(dir + "/photo.xyz").substr(0, 2), "BM");

  // A format without a writer is the writer's failure; no number of its own.
  const std::uint32_t live = MemLiveBlockCount();
  EXPECT_EQ(Deliver(src.get(), (dir + "/photo.gif").c_str(), 8, 3, 3), zel::Result::NoWriter);
  EXPECT_EQ(lastError_, 0);
  EXPECT_EQ(MemLiveBlockCount(), live);
}

// A save's zelThreads is carried to every step that works in row bands:
// scaling, the reductions, PNG's row filters and PCX's lines. At 1 none of
// them falls back to one thread per core; the bytes are the same at any count.
TEST_F(Pipeline, TheSavesThreadCountReachesItsRowBands) {
  TestDib src = MakeCoordImage(40, 30);
  const std::string dir = zeltest::TempDir("pipeline-threads");
  struct Case {
    const char* name;
    int depth;
  };
  for (const Case& c : {Case{"a.png", 0}, Case{"a.pcx", 0}, Case{"a8.bmp", 8}, Case{"a16.bmp", 16},
                        Case{"a.tga", 32}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    std::string first;
    for (unsigned threads : {1u, 3u, 2u}) {
      options_.zelThreads = static_cast<std::int32_t>(threads);
      testhook::ResetMostBands();
      ASSERT_EQ(Deliver(src.get(), path.c_str(), c.depth, 800, 600), Result::Ok);
      EXPECT_EQ(testhook::MostBands(), threads);
      const std::string bytes = zeltest::ReadFileBytes(path);
      if (first.empty()) first = bytes;
      EXPECT_TRUE(bytes == first) << threads << " threads";
    }
  }
}

// An image the pipeline made goes to the clipboard itself: no second block
// is asked for (so failing it changes nothing) and nothing else stays live.
TEST_F(Pipeline, ItsOwnImageIsHandedToTheClipboardUncopied) {
  TestDib src = zeltest::MakeFixtureF(24);
  const std::uint32_t live = MemLiveBlockCount();
  InjectFault(Fault::MemAlloc, 1);
  ASSERT_EQ(Deliver(src.get(), "CLIPBOARD", 8, 0, 0), zel::Result::Ok);
  InjectFault(Fault::MemAlloc, -1);
  EXPECT_EQ(MemLiveBlockCount(), live + 1);
  TestDib got = Clipboard();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->biBitCount, 8);
  got = TestDib();
  EmptyTheClipboard();
}

TEST_F(Pipeline, FailuresFreeEveryImage) {
  TestDib src24 = zeltest::MakeFixtureF(24);
  TestDib src4 = zeltest::MakeFixtureF(4);
  struct Case {
    const char* name;
    const BitmapInfoHeader* src;
    int depth, w, h;
    Rect rect;
    int failAlloc;  // which allocation fails; -1 none
    bool holdClipboard;
    zel::Result result;
    std::int32_t error;
  };
  const Case cases[] = {
      {"crop image", src24.get(), 0, 0, 0, {1, 1, 3, 3}, 0, false, zel::Result::Lock, 13},
      {"scaled image of a reduction", src24.get(), 8, 4, 4, kNoRect, 0, false,
       zel::Result::AllocImage, 14},
      {"reduced image", src24.get(), 8, 4, 4, kNoRect, 1, false, zel::Result::AllocImage, 14},
      {"reduced image after a crop",
       src24.get(),
       8,
       0,
       0,
       {1, 1, 3, 3},
       1,
       false,
       zel::Result::AllocImage,
       14},
      {"widened image", src4.get(), 24, 9, 9, kNoRect, 0, false, zel::Result::AllocImage, 14},
      {"scaled image of a widening", src4.get(), 24, 9, 9, kNoRect, 1, false,
       zel::Result::AllocImage, 14},
      {"scaled image at the same depth", src24.get(), 0, 9, 9, kNoRect, 0, false,
       zel::Result::AllocImage, 14},
      {"copy of the unchanged source", src24.get(), 0, 0, 0, kNoRect, 0, false,
       zel::Result::ClipboardCopy, 0},
      {"clipboard held open", src24.get(), 8, 3, 3, kNoRect, -1, true, zel::Result::Failed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lastError_ = 0;
    const std::uint32_t live = MemLiveBlockCount();
    if (c.holdClipboard) {
      ASSERT_TRUE(ClipboardOpen());
    }
    InjectFault(Fault::MemAlloc, c.failAlloc);
    EXPECT_EQ(Deliver(c.src, "CLIPBOARD", c.depth, c.w, c.h, c.rect), c.result);
    InjectFault(Fault::MemAlloc, -1);
    if (c.holdClipboard) ClipboardClose();
    EXPECT_EQ(lastError_, c.error);
    EXPECT_EQ(MemLiveBlockCount(), live);
    EXPECT_FALSE(Clipboard());
  }
}

// A picture asked at a size over the instance's limits is refused before
// any image is made (the allocation, made to fail, is never reached), with
// error 3 and the limit as the cause.
TEST_F(Pipeline, SizesOverTheLimitsAreRefusedUnmade) {
  TestDib src = MakeCoordImage(10, 10);
  struct Case {
    const char* why;
    ImageLimits limits;
    int depth, width, height;
    Rect rect;
    Result result;
  };
  const Case cases[] = {
      // The creation values: 32000 x 33000 at 24 bits takes 3 GB.
      {"a scale past zelMaxMemory",
       {0x7FFFFFFF, 2048ull << 20},
       0,
       32000,
       33000,
       kNoRect,
       Result::MemoryLimit},
      {"a scale past zelMaxPixels", {1000, ~0ull}, 0, 40, 30, kNoRect, Result::PixelLimit},
      {"a reduction's scaled picture", {1000, ~0ull}, 8, 40, 30, kNoRect, Result::PixelLimit},
      // Widened at its own size first: 10 x 10 at 32 bits is 440 bytes.
      {"a widening", {~0ull, 439}, 32, 0, 0, kNoRect, Result::MemoryLimit},
      {"a crop", {24, ~0ull}, 0, 0, 0, {0, 0, 4, 4}, Result::PixelLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    context_.limits = c.limits;
    const std::uint32_t live = MemLiveBlockCount();
    InjectFault(Fault::MemAlloc, 0);
    EXPECT_EQ(Deliver(src.get(), "CLIPBOARD", c.depth, c.width, c.height, c.rect), c.result);
    InjectFault(Fault::MemAlloc, -1);
    EXPECT_EQ(lastError_, kLingoNoMemory);
    EXPECT_EQ(MemLiveBlockCount(), live);
    EXPECT_FALSE(Clipboard());
  }
}

TEST_F(Pipeline, WidthWithoutHeightIsRefused) {
  TestDib src = zeltest::MakeFixtureF(24);
  for (int depth : {0, 8, 32}) {
    SCOPED_TRACE(depth);
    lastError_ = 0;
    const std::uint32_t live = MemLiveBlockCount();
    EXPECT_NE(Deliver(src.get(), "CLIPBOARD", depth, 100, 0), zel::Result::Ok);
    EXPECT_EQ(lastError_, 14);
    EXPECT_EQ(MemLiveBlockCount(), live);
    EXPECT_FALSE(Clipboard());
  }
}

}  // namespace

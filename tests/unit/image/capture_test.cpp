// Capturing drawing surfaces: straight out of an offscreen DIB and through a
// device context at every screen depth, and the colour tables of indexed
// captures on displays with and without a palette.
#include "image/capture.h"
#include "image/system_palette.h"

#include "support/source_host.h"

namespace sourcetest {
namespace {

using zeltest::FixtureFIsRed;
using zeltest::TestDib;

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

std::uint32_t FColour(int x, int y) { return FixtureFIsRed(x, y) ? kRed : kBlue; }

TEST(OffscreenCapture, CopiesTheAreaAtTheSurfacesDepth) {
  struct Area {
    int x, y, width, height;
  };
  const Area areas[] = {{0, 0, 6, 5}, {1, 0, 3, 3}, {2, 2, 4, 3}};
  for (unsigned bits : {1u, 4u, 8u, 16u, 24u, 32u}) {
    TestDib surface = zeltest::MakeFixtureF(bits);
    for (const Area& a : areas) {
      SCOPED_TRACE(testing::Message() << bits << " bits, area at " << a.x << "," << a.y);
      TestDib got(zel::CaptureOffscreenDIB(surface.get(), zel::DIBBits(surface.get()), nullptr, a.x,
                                           a.y, a.width, a.height, zel::kModelLimits));
      ASSERT_EQ(got.image().result(), zel::Result::Ok);
      EXPECT_EQ(got->biBitCount, bits);
      ASSERT_EQ(got->biWidth, a.width);
      ASSERT_EQ(got->biHeight, a.height);
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
          ASSERT_EQ(ColourAt(got, x, y), ColourAt(surface, a.x + x, a.y + y)) << x << "," << y;
    }
  }
}

// A 5-6-5 surface: the capture carries its masks, so the pixel values keep
// their meaning (read as 5-5-5 they would turn red into a dim purple).
TEST(OffscreenCapture, KeepsTheSurfacesColourMasks) {
  struct {
    zel::BitmapInfoHeader header;
    std::uint32_t masks[3];
  } model = {{40, 1, 1, 1, 16, zel::kBiBitfields, 0, 0, 0, 0, 0}, {0xF800, 0x07E0, 0x001F}};
  TestDib surface(zel::AllocImageLike(6, 5, &model.header, zel::kModelLimits));
  ASSERT_TRUE(surface);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      zeltest::SetPixel(surface, x, y, FixtureFIsRed(x, y) ? 0xF800 : 0x001F);
  TestDib got(
      zel::CaptureOffscreenDIB(surface.get(), zel::DIBBits(surface.get()), nullptr, 1, 0, 4, 3, zel::kModelLimits));
  ASSERT_EQ(got.image().result(), zel::Result::Ok);
  EXPECT_EQ(got->biCompression, zel::kBiBitfields);
  const std::uint32_t* masks = zel::DIBBitfieldMasks(got.get());
  ASSERT_NE(masks, nullptr);
  EXPECT_EQ(masks[0], 0xF800u);
  EXPECT_EQ(masks[1], 0x07E0u);
  EXPECT_EQ(masks[2], 0x001Fu);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(zeltest::GetPixel(got, x, y), zeltest::GetPixel(surface, x + 1, y))
          << x << "," << y;
}

TEST(OffscreenCapture, IndexedColoursOnDisplaysWithAndWithoutPalette) {
  TestDib surface = zeltest::MakeFixtureF(8);
  surface.Palette()[2] = zel::RgbQuad{1, 2, 3, 0};
  {
    // No palette to take colours from: the surface's own give the indices
    // their meaning, so the red F stays red on blue.
    TestDib got(
        zel::CaptureOffscreenDIB(surface.get(), zel::DIBBits(surface.get()), nullptr, 0, 0, 6, 5, zel::kModelLimits));
    ASSERT_EQ(got.image().result(), zel::Result::Ok);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(ColourAt(got, x, y), FColour(x, y));
    EXPECT_EQ(got.Palette()[2].rgbRed, 3);
  }
  {
    // A palette display supplies its entries red first with a flags byte;
    // the table gets them blue first, and keeps what the palette lacks.
    const zel::PaletteEntry system[2] = {{10, 20, 30, 4}, {40, 50, 60, 0}};
    zel::SetSystemPalette(system, 2);
    zel::DeviceContext dc = zel::CreateMemoryDC(nullptr);
    TestDib got(
        zel::CaptureOffscreenDIB(surface.get(), zel::DIBBits(surface.get()), dc, 0, 0, 6, 5, zel::kModelLimits));
    ASSERT_EQ(got.image().result(), zel::Result::Ok);
    const zel::RgbQuad* t = got.Palette();
    EXPECT_EQ((t[0].rgbBlue << 24) | (t[0].rgbGreen << 16) | (t[0].rgbRed << 8) | t[0].rgbReserved,
              (30u << 24) | (20u << 16) | (10u << 8) | 4u);
    EXPECT_EQ(t[1].rgbBlue, 60);
    EXPECT_EQ(t[1].rgbRed, 40);
    EXPECT_EQ(t[2].rgbBlue, 1);  // beyond the palette: the surface's entry
    EXPECT_EQ(t[2].rgbRed, 3);
    zel::DeleteMemoryDC(dc);
    zel::SetSystemPalette(nullptr, 0);
  }
}

// Every failure is an answer with its cause, and leaves no block behind.
TEST(OffscreenCapture, FailuresAnswerTheirCause) {
  TestDib surface = zeltest::MakeFixtureF(8);
  struct Case {
    const char* what;
    int x, y, width, height;
    bool failAlloc;
    zel::Result result;
  };
  const Case cases[] = {
      {"no columns", 0, 0, 0, 3, false, zel::Result::AllocImage},
      {"no rows", 0, 0, 3, 0, false, zel::Result::AllocImage},
      {"allocation fails", 0, 0, 3, 3, true, zel::Result::AllocImage},
      {"area right of the surface", 6, 0, 3, 3, false, zel::Result::NothingWidth},
      {"area below the surface", 0, 9, 3, 3, false, zel::Result::NothingHeight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint32_t live = zel::MemLiveBlockCount();
    if (c.failAlloc) zel::InjectFault(zel::Fault::MemAlloc, 0);
    const zel::Image got = zel::CaptureOffscreenDIB(surface.get(), zel::DIBBits(surface.get()),
                                                    nullptr, c.x, c.y, c.width, c.height, zel::kModelLimits);
    zel::InjectFault(zel::Fault::MemAlloc, -1);
    EXPECT_FALSE(got);
    EXPECT_EQ(got.result(), c.result);
    EXPECT_EQ(zel::MemLiveBlockCount(), live);
  }
}

TEST(ColourTableFromSystem, DeeperImagesAndDisplaysWithoutPalette) {
  TestDib deep = zeltest::MakeDib(2, 2, 24);
  zel::DeviceContext dc = zel::CreateMemoryDC(nullptr);
  EXPECT_EQ(zel::ColourTableFromSystem(deep.get(), dc), zel::Result::Depth);
  TestDib indexed = zeltest::MakeFixtureF(4);
  const std::string before(reinterpret_cast<const char*>(indexed.Palette()), 64);
  EXPECT_EQ(zel::ColourTableFromSystem(indexed.get(), dc), zel::Result::Ok);
  // Nothing supplied, nothing turned round: blue stays blue.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(indexed.Palette()), 64), before);
  zel::DeleteMemoryDC(dc);
}

TEST(DeviceCapture, ReadsTheAreaBackAtTheScreensDepth) {
  TestDib picture = zeltest::MakeFixtureF(24);
  for (int depth : {32, 24, 16, 8, 4}) {
    SCOPED_TRACE(testing::Message() << "screen depth " << depth);
    ASSERT_TRUE(zel::SetScreenDepth(depth));
    DrawnContext source(picture);
    // From (1, 1), 4 x 5: the last two rows lie below the source and stay black.
    TestDib got(zel::CaptureWindowDC(source.dc, 1, 1, 4, 5, zel::kModelLimits));
    ASSERT_EQ(got.image().result(), zel::Result::Ok);
    EXPECT_EQ(got->biBitCount, depth);
    ASSERT_EQ(got->biWidth, 4);
    ASSERT_EQ(got->biHeight, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 4; ++x)
        ASSERT_EQ(ColourAt(got, x, y), y + 1 < 5 ? FColour(x + 1, y + 1) : 0u) << x << "," << y;
  }
  zel::SetScreenDepth(32);
}

// No bitmap, or no block for its pixels: no image, and a cause of its own
// (Lock, which the stage reports as a bad handle), nothing left allocated.
TEST(DeviceCapture, NoImageWhenNothingCanBeMade) {
  EXPECT_EQ(zel::CaptureWindowDC(zel::GetScreenDC(), 0, 0, 0, 5, zel::kModelLimits).result(), zel::Result::Lock);
  TestDib picture = zeltest::MakeFixtureF(24);
  DrawnContext source(picture);
  const std::uint32_t withPicture = zel::MemLiveBlockCount();
  zel::InjectFault(zel::Fault::MemAlloc, 0);
  EXPECT_EQ(zel::CaptureWindowDC(source.dc, 0, 0, 4, 5, zel::kModelLimits).result(), zel::Result::Lock);
  zel::InjectFault(zel::Fault::MemAlloc, -1);
  EXPECT_EQ(zel::MemLiveBlockCount(), withPicture);
  EXPECT_EQ(zel::BitmapToDIB(nullptr, zel::kModelLimits).result(), zel::Result::CaptureFailed);
}

TEST(CaptureSurface, ByKindOfSurface) {
  TestDib picture = zeltest::MakeFixtureF(24);
  DrawnContext drawn(picture);
  TestDib twoBits = zeltest::MakeFixtureF(8);
  twoBits->biBitCount = 2;  // a header the module cannot read
  struct Case {
    const char* what;
    zel::SurfaceInfo surface;
    zel::Result result;
  };
  const Case cases[] = {
      {"offscreen",
       {zel::kSurfaceOffscreenDIB, nullptr, picture.get(), zel::DIBBits(picture.get()), 0},
       zel::Result::Ok},
      {"device context",
       {zel::kSurfaceDeviceContext, drawn.dc, nullptr, nullptr, 0},
       zel::Result::Ok},
      {"another kind",
       {5, drawn.dc, picture.get(), zel::DIBBits(picture.get()), 0},
       zel::Result::CaptureFailed},
      {"offscreen without rows",
       {zel::kSurfaceOffscreenDIB, nullptr, picture.get(), nullptr, 0},
       zel::Result::CaptureFailed},
      {"offscreen of 2 bits",
       {zel::kSurfaceOffscreenDIB, nullptr, twoBits.get(), zel::DIBBits(twoBits.get()), 0},
       zel::Result::CaptureFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeContext context;
    context.surface = c.surface;
    TestDib got(zel::CaptureSurface(&context.iface, {1, 0, 3, 2}, zel::kModelLimits));
    ASSERT_EQ(got.image().result(), c.result);
    EXPECT_EQ(static_cast<bool>(got), c.result == zel::Result::Ok);
    if (got) {
      EXPECT_EQ(ColourAt(got, 0, 0), kRed);
      EXPECT_EQ(ColourAt(got, 1, 1), kBlue);
    }
  }
  EXPECT_EQ(zel::CaptureSurface(nullptr, {0, 0, 1, 1}, zel::kModelLimits).result(), zel::Result::CaptureFailed);
}

}  // namespace
}  // namespace sourcetest

/*
 * Supplies the fake host that the save tests drive. Const tables of function pointers stand in for
 * the host's graphics context, movie service and movie. Their captureless lambdas reach the active
 * fixture's FakeStageHost through a file-scope pointer that SetUp sets and TearDown clears. Each
 * getter that hands out the movie or the stage counts a reference, ExpectAllReturned checks that
 * both counts are back at zero, and flags on the host make those getters fail. The fixture also
 * clears the clipboard around each test and restores screen depth and system palette afterwards,
 * and helpers draw a picture into a memory device context or read a pixel back as 0xRRGGBB.
 */
#include "support/source_host.h"

#include "writers/options.h"

namespace sourcetest {

namespace {

// The table lambdas reach the host only through this pointer, because a lambda must stay
// captureless to convert to a function pointer; it is valid only between SetUp and TearDown.
FakeStageHost* g_host = nullptr;

template <typename T>
zel::HostStatus NoInterface(T*, const zel::InterfaceId*, void**) {
  return zel::kStatusNoInterface;
}

const zel::GraphicsContextOps kContextOps = {
    NoInterface<zel::GraphicsContext>,
    [](zel::GraphicsContext* self) -> std::uint32_t {
      return ++reinterpret_cast<FakeContext*>(self)->refs;
    },
    [](zel::GraphicsContext* self) -> std::uint32_t {
      return --reinterpret_cast<FakeContext*>(self)->refs;
    },
    [](zel::GraphicsContext* self, zel::SurfaceInfo* out) -> zel::HostStatus {
      // The caller's record is expected cleared: only the host's fields change.
      const zel::SurfaceInfo& s = reinterpret_cast<FakeContext*>(self)->surface;
      out->kind = s.kind;
      out->deviceContext = s.deviceContext;
      out->header = s.header;
      out->bits = s.bits;
      return zel::kStatusOk;
    }};

const zel::MovieServiceOps kMovieServiceOps = {
    NoInterface<zel::MovieService>, [](zel::MovieService*) -> std::uint32_t { return 1; },
    [](zel::MovieService*) -> std::uint32_t { return 1; },
    [](zel::MovieService*, zel::Movie** out) -> zel::HostStatus {
      // On failure *out is left unwritten and no reference is counted.
      if (g_host->noCurrentMovie) return zel::kStatusFailed;
      ++g_host->movieRefs;
      *out = &g_host->movie;
      return zel::kStatusOk;
    }};

const zel::MovieOps kMovieOps = {NoInterface<zel::Movie>,
                                 [](zel::Movie*) -> std::uint32_t { return ++g_host->movieRefs; },
                                 [](zel::Movie*) -> std::uint32_t { return --g_host->movieRefs; },
                                 nullptr,
                                 nullptr,
                                 [](zel::Movie*, zel::GraphicsContext** out) -> zel::HostStatus {
                                   *out = nullptr;
                                   // *out is cleared before the check, so a failed call still
                                   // leaves the caller a null context.
                                   if (g_host->noStage) return zel::kStatusFailed;
                                   ++g_host->stage.refs;
                                   *out = &g_host->stage.iface;
                                   return zel::kStatusOk;
                                 },
                                 nullptr};

}  // namespace

FakeContext::FakeContext() { iface.ops = &kContextOps; }

FakeStageHost::FakeStageHost() {
  movieService.ops = &kMovieServiceOps;
  movie.ops = &kMovieOps;
}

zeltest::TestDib MakePattern(int width, int height) {
  zeltest::TestDib dib = zeltest::MakeDib(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) zeltest::SetPixel(dib, x, y, PatternColour(x, y));
  return dib;
}

std::uint32_t ColourAt(const zeltest::TestDib& dib, int x, int y) {
  const std::uint32_t v = zeltest::GetPixel(dib, x, y);
  switch (dib->biBitCount) {
    case 1:
    case 4:
    case 8: {
      const zel::RgbQuad q = dib.Palette()[v];
      return (std::uint32_t(q.rgbRed) << 16) | (std::uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
    }
    case 16: {
      // Reads the word as 5-5-5 whatever masks the image carries, and widens each 5-bit field to 8
      // bits: 31 gives 255, and 16 gives 4080 / 31 = 131.
      auto up = [](std::uint32_t c) { return c * 255 / 31; };
      return (up((v >> 10) & 31) << 16) | (up((v >> 5) & 31) << 8) | up(v & 31);
    }
    default:
      // 24 and 32 bits: the top byte, alpha at 32 bits, is dropped.
      return v & 0xFFFFFF;
  }
}

DrawnContext::DrawnContext(const zeltest::TestDib& picture) {
  dc = zel::CreateMemoryDC(nullptr);
  bitmap = zel::CreateCompatibleBitmapFor(nullptr, picture->biWidth, picture->biHeight);
  EXPECT_NE(zel::SelectBitmap(dc, bitmap), nullptr);
  // Writes every row of the picture, and the count returned must equal its height.
  EXPECT_EQ(zel::WriteBitmapBits(dc, bitmap, 0, std::uint32_t(picture->biHeight),
                                 zel::DIBBits(picture.get()), picture.get()),
            picture->biHeight);
}

DrawnContext::~DrawnContext() {
  EXPECT_TRUE(zel::DeleteMemoryDC(dc));
  EXPECT_TRUE(zel::DeleteBitmap(bitmap));
}

void SourceTest::SetUp() {
  g_host = &host_;
  host_.noCurrentMovie = host_.noStage = false;
  host_.movieRefs = host_.stage.refs = 0;
  zel::ResetExportOptions(&options_);
  ctx_ = zel::SaveContext{&host_.movieService, nullptr, nullptr, nullptr,
                          &options_,           2,       0,       zel::kModelLimits};
  lastError_ = 0;
  // Each test starts with an empty clipboard, so Delivered sees only what the code under test put
  // there.
  ASSERT_TRUE(zel::ClipboardOpen());
  zel::ClipboardEmpty();
  zel::ClipboardClose();
}

void SourceTest::TearDown() {
  // Undoes the screen depth and system palette that capture tests change, so the next test starts
  // at 32 bits with no palette.
  zel::SetScreenDepth(32);
  zel::SetSystemPalette(nullptr, 0);
  ASSERT_TRUE(zel::ClipboardOpen());
  zel::ClipboardEmpty();
  zel::ClipboardClose();
  g_host = nullptr;
}

zeltest::TestDib SourceTest::Delivered() {
  zel::Image image = zel::GetImageFromClipboard(zel::kModelLimits);
  // An empty clipboard is an answer; any other failure is not.
  if (image.result() != zel::Result::ClipboardEmpty) {
    EXPECT_EQ(image.result(), zel::Result::Ok);
  }
  // Wraps the image whatever its result, so an empty clipboard gives a TestDib that tests false.
  return zeltest::TestDib(std::move(image));
}

void SourceTest::ExpectAllReturned() {
  EXPECT_EQ(host_.movieRefs, 0);
  EXPECT_EQ(host_.stage.refs, 0);
}

}  // namespace sourcetest

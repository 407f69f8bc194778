// Rectangle copies between images: clipping and every pixel layout,
// misaligned 1-bit and 4-bit runs included.
#include <gtest/gtest.h>

#include "image/dib.h"
#include "support/test_images.h"

namespace zel {
namespace {

using zeltest::FixtureFIsRed;
using zeltest::GetPixel;
using zeltest::MakeDib;
using zeltest::MakeFixtureF;
using zeltest::SetPixel;
using zeltest::TestDib;

// A row of the clipping table holds the rectangle passed in, the expected result and, for Ok, the
// six values expected after clipping.
struct ClipCase {
  const char* what;
  std::int32_t dx, dy, w, h, sx, sy;
  zel::Result result;
  std::int32_t odx = 0, ody = 0, ow = 0, oh = 0, osx = 0, osy = 0;  // checked only on success
};

TEST(ClipCopyRect, ShiftsNegativeStartsAndLimitsToBothImages) {
  TestDib dst = MakeDib(10, 8, 8);
  TestDib src = MakeDib(6, 5, 8);
  // A negative start moves the other image's start by the same amount but leaves the width alone,
  // and only the image edges cut it. For example, dx -2 becomes 0, sx 1 becomes 3, and width 4 is
  // then cut to 6 - 3 = 3 by the source. A start strictly past an image edge gives NothingHeight,
  // while a start exactly at the edge gives NothingWidth.
  const ClipCase cases[] = {
      {"negative source x moves the destination right", 0, 0, 3, 2, -1, 0, zel::Result::Ok, 1, 0, 3,
       2, 0, 0},
      {"negative destination x moves the source right", -2, 0, 4, 1, 1, 0, zel::Result::Ok, 0, 0, 3,
       1, 3, 0},
      {"both negative, source first", -3, 0, 4, 1, -1, 0, zel::Result::Ok, 0, 0, 4, 1, 2, 0},
      {"negative y", 0, -1, 2, 3, 0, 0, zel::Result::Ok, 0, 0, 2, 3, 0, 1},
      {"negative extents taken as magnitudes", 0, 0, -3, -2, 0, 0, zel::Result::Ok, 0, 0, 3, 2, 0,
       0},
      {"limited by the destination", 8, 6, 5, 5, 0, 0, zel::Result::Ok, 8, 6, 2, 2, 0, 0},
      {"limited by the source", 0, 0, 50, 50, 4, 1, zel::Result::Ok, 0, 0, 2, 4, 4, 1},
      {"destination x beyond the image", 11, 0, 2, 2, 0, 0, zel::Result::NothingHeight},
      {"destination x at the edge leaves no width", 10, 0, 2, 2, 0, 0, zel::Result::NothingWidth},
      {"source x at the edge leaves no width", 0, 0, 2, 2, 6, 0, zel::Result::NothingWidth},
      {"source x beyond the image", 0, 0, 2, 2, 7, 0, zel::Result::NothingHeight},
      {"zero width", 0, 0, 0, 2, 0, 0, zel::Result::NothingWidth},
      {"destination y at the edge", 0, 8, 2, 2, 0, 0, zel::Result::NothingHeight},
      {"source y beyond the image", 0, 0, 2, 2, 0, 6, zel::Result::NothingHeight},
      {"zero height", 0, 0, 2, 0, 0, 0, zel::Result::NothingHeight},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.what);
    // ClipCopyRect rewrites its arguments through pointers, so each case works on fresh copies of
    // its inputs.
    std::int32_t dx = c.dx, dy = c.dy, w = c.w, h = c.h, sx = c.sx, sy = c.sy;
    ASSERT_EQ(ClipCopyRect(dst.get(), &dx, &dy, &w, &h, src.get(), &sx, &sy), c.result);
    // On a failed clip the output values are not checked.
    if (c.result != zel::Result::Ok) continue;
    EXPECT_EQ(dx, c.odx);
    EXPECT_EQ(dy, c.ody);
    EXPECT_EQ(w, c.ow);
    EXPECT_EQ(h, c.oh);
    EXPECT_EQ(sx, c.osx);
    EXPECT_EQ(sy, c.osy);
  }
}

// Every pixel of dst: inside the copied rectangle the source pixel, outside
// the background it had.
void ExpectCopied(const TestDib& dst, const TestDib& src, int dx, int dy, int w, int h, int sx,
                  int sy, std::uint32_t background) {
  // Each destination pixel is compared: inside the rectangle against the source pixel at the same
  // offset, for example dst (6,5) against src (2 + 6 - 5, 1 + 5 - 4) = (3,2), and outside it
  // against the background.
  for (int y = 0; y < dst->biHeight; ++y)
    for (int x = 0; x < dst->biWidth; ++x) {
      const bool inside = x >= dx && x < dx + w && y >= dy && y < dy + h;
      const std::uint32_t want = inside ? GetPixel(src, sx + x - dx, sy + y - dy) : background;
      ASSERT_EQ(GetPixel(dst, x, y), want) << "pixel " << x << "," << y;
    }
}

void Fill(const TestDib& d, std::uint32_t v) {
  for (int y = 0; y < d->biHeight; ++y)
    for (int x = 0; x < d->biWidth; ++x) SetPixel(d, x, y, v);
}

TEST(CopyDIBRect, CopiesFixtureAtEveryByteDepthInPictureCoordinates) {
  for (unsigned bits : {8u, 16u, 24u, 32u}) {
    SCOPED_TRACE(bits);
    TestDib f = MakeFixtureF(bits);
    TestDib dst = MakeDib(10, 8, bits);
    // An 8-bit pixel is a single index byte, so it gets a one-byte background, while deeper pixels
    // get 0x1234.
    const std::uint32_t bg = bits == 8 ? 0x77 : 0x1234;
    Fill(dst, bg);
    // The lower-right 4 x 3 of the F lands at (5, 4).
    ASSERT_EQ(CopyDIBRect(dst.get(), 5, 4, 4, 3, f.get(), 2, 1), zel::Result::Ok);
    ExpectCopied(dst, f, 5, 4, 4, 3, 2, 1, bg);
  }
}

// Clipping turns a source x of -1 into a destination x of 1 with the width kept at 3, so source
// columns 0 to 2 land in destination columns 1 to 3.
TEST(CopyDIBRect, NegativeSourceXCopiesColumnZeroToColumnOne) {
  TestDib src = MakeDib(6, 5, 8);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) SetPixel(src, x, y, static_cast<std::uint32_t>(10 * y + x + 1));
  TestDib dst = MakeDib(6, 5, 8);
  Fill(dst, 0xEE);
  ASSERT_EQ(CopyDIBRect(dst.get(), 0, 0, 3, 2, src.get(), -1, 0), zel::Result::Ok);
  ExpectCopied(dst, src, 1, 0, 3, 2, 0, 0, 0xEE);
}

TEST(CopyDIBRect, OneBitRunsAlignedAndMisaligned) {
  struct Case {
    int sx, dx, w;
  };
  const Case cases[] = {
      {3, 5, 6},  // each bit two columns to the right, straddling a byte
      {8, 0, 8},  // whole bytes
      {7, 1, 9},
      {0, 8, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sx " << c.sx << " dx " << c.dx << " w " << c.w);
    TestDib src = MakeDib(24, 2, 1);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 24; ++x) SetPixel(src, x, y, ((x * 7 + y * 3) % 5) < 2 ? 1u : 0u);
    // The copy is run over a clear and over a set background, so a run that cleared or set bits
    // next to it fails in one of the two.
    for (std::uint32_t bg : {0u, 1u}) {
      TestDib dst = MakeDib(24, 2, 1);
      Fill(dst, bg);
      ASSERT_EQ(CopyDIBRect(dst.get(), c.dx, 0, c.w, 2, src.get(), c.sx, 0), zel::Result::Ok);
      ExpectCopied(dst, src, c.dx, 0, c.w, 2, c.sx, 0, bg);
    }
  }
}

TEST(CopyDIBRect, FourBitRunsOfEveryParity) {
  struct Case {
    int sx, dx, w;
  };
  const Case cases[] = {
      {1, 2, 5},  // odd source, even destination: nibble by nibble
      {2, 1, 5},  // even source, odd destination
      {1, 3, 4},  // both odd: one nibble, then whole bytes
      {1, 3, 5},  // both odd, odd remainder
      {0, 2, 3},  // both even, odd count: last high nibble alone
      {2, 4, 6},  // both even, whole bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sx " << c.sx << " dx " << c.dx << " w " << c.w);
    TestDib src = MakeDib(11, 2, 4);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 11; ++x)
        SetPixel(src, x, y, static_cast<std::uint32_t>((x + 5 * y) % 15 + 1));
    TestDib dst = MakeDib(11, 2, 4);
    Fill(dst, 0);
    ASSERT_EQ(CopyDIBRect(dst.get(), c.dx, 0, c.w, 2, src.get(), c.sx, 0), zel::Result::Ok);
    ExpectCopied(dst, src, c.dx, 0, c.w, 2, c.sx, 0, 0);
  }
}

TEST(CopyDIBRect, FailuresLeaveTheDestinationAlone) {
  TestDib src8 = MakeFixtureF(8);
  TestDib src24 = MakeFixtureF(24);
  TestDib dst = MakeDib(6, 5, 8);
  Fill(dst, 0x42);
  // A 24-bit source cannot go into an 8-bit destination, and each later call fails clipping: dx 7
  // is past width 6, sx 6 equals the source width, and dy 5 equals the height.
  EXPECT_EQ(CopyDIBRect(dst.get(), 0, 0, 6, 5, src24.get(), 0, 0), zel::Result::Depth);
  EXPECT_EQ(CopyDIBRect(dst.get(), 7, 0, 6, 5, src8.get(), 0, 0), zel::Result::NothingHeight);
  EXPECT_EQ(CopyDIBRect(dst.get(), 0, 0, 6, 5, src8.get(), 6, 0), zel::Result::NothingWidth);
  EXPECT_EQ(CopyDIBRect(dst.get(), 0, 5, 6, 5, src8.get(), 0, 0), zel::Result::NothingHeight);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(GetPixel(dst, x, y), 0x42u);
}

TEST(CopyDIBRect, UsesGivenBitsPointersInsteadOfTheHeaders) {
  // Headers whose rows live elsewhere, as when pixels come from a capture buffer.
  TestDib f = MakeFixtureF(24);
  TestDib blankSource = MakeDib(6, 5, 24);
  TestDib dst = MakeDib(6, 5, 24);
  TestDib elsewhere = MakeDib(6, 5, 24);
  // The two extra pointers give the destination rows and then the source rows. The headers still
  // supply the sizes, so the F's pixels come from f while blankSource only describes their shape.
  ASSERT_EQ(CopyDIBRect(dst.get(), 0, 0, 6, 5, blankSource.get(), 0, 0, DIBBits(elsewhere.get()),
                        DIBBits(f.get())),
            zel::Result::Ok);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      // The F's pixels are red 0xFF0000 or blue 0x0000FF depending on FixtureFIsRed, and these
      // reached the given destination rows while dst's own rows stayed zero.
      ASSERT_EQ(GetPixel(elsewhere, x, y), FixtureFIsRed(x, y) ? 0xFF0000u : 0x0000FFu)
          << x << "," << y;
      ASSERT_EQ(GetPixel(dst, x, y), 0u) << "the header's own rows were written";
    }
}

}  // namespace
}  // namespace zel

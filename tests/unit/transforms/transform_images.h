// Images for the transform tests: seeded random and photograph-like content,
// and whole-image comparison.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "support/test_images.h"
#include "image/pixel16.h"
#include "platform/parallel.h"

namespace zeltest {

// Every pixel byte random; indexed pixels stay below `indexLimit`.
inline void FillRandom(const TestDib& d, std::uint32_t seed, std::uint32_t indexLimit = 256) {
  std::mt19937 rng(seed);
  unsigned bits = d->biBitCount;
  for (int y = 0; y < d->biHeight; ++y)
    for (int x = 0; x < d->biWidth; ++x) {
      std::uint32_t v = rng();
      if (bits <= 8) v %= std::min<std::uint32_t>(indexLimit, 1u << bits);
      SetPixel(d, x, y, v);
    }
}

// Colour 0x00RRGGBB of a photograph-like picture: smooth gradients, a soft
// blob and noise, with runs of equal pixels where the noise rests.
inline std::uint32_t PhotoColour(int x, int y, int w, int h, std::mt19937& rng) {
  auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
  int dx = x - w / 3, dy = y - h / 2;
  int blob = 120 - (dx * dx + dy * dy) * 120 / (w * w / 4 + 1);
  int noise = static_cast<int>(rng() % 9) - 4;
  if (rng() % 4 == 0) noise = 0;
  int r = clamp(40 + 180 * x / (w ? w : 1) + (blob > 0 ? blob : 0) + noise);
  int g = clamp(60 + 150 * y / (h ? h : 1) + noise);
  int b = clamp(200 - 120 * (x + y) / (w + h ? w + h : 1) + (blob > 0 ? blob / 2 : 0) - noise);
  return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}

// Fills a 16-, 24- or 32-bit image with the photograph-like picture.
inline void FillPhoto(const TestDib& d, std::uint32_t seed) {
  std::mt19937 rng(seed);
  int w = d->biWidth, h = d->biHeight;
  zel::PixelFormat16 f{};
  if (d->biBitCount == 16) zel::DescribePixelFormat16(d.get(), &f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t c = PhotoColour(x, y, w, h, rng);
      if (d->biBitCount == 16) {
        std::uint16_t p;
        zel::PackPixel16(((c >> 16) & 0xFF) >> 3, ((c >> 8) & 0xFF) * f.greenMax / 255,
                         (c & 0xFF) >> 3, f, &p);
        SetPixel(d, x, y, p);
      } else {
        SetPixel(d, x, y, c | (d->biBitCount == 32 ? (rng() & 0xFF) << 24 : 0));
      }
    }
}

// Whole blocks compared byte for byte: header, masks, table and rows.
// A source for the scalers' equivalence tables: a photograph or noise, and
// at indexed depths a random table in which some colours stand twice, so
// that ties between entries are met.
inline TestDib ResampleSource(unsigned bits, int width, int height, bool photo) {
  TestDib src = MakeDib(width, height, bits);
  if (photo) {
    FillPhoto(src, static_cast<std::uint32_t>(width));
  } else {
    FillRandom(src, static_cast<std::uint32_t>(width * 31) + bits);
  }
  if (bits <= 8) {
    std::mt19937 rng(static_cast<std::uint32_t>(height));
    for (std::uint32_t i = 0; i < (1u << bits); ++i)
      src.Palette()[i] = i >= 4 && i % 5 == 0 ? src.Palette()[i - 3]
                                              : zel::RgbQuad{static_cast<std::uint8_t>(rng()),
                                                             static_cast<std::uint8_t>(rng()),
                                                             static_cast<std::uint8_t>(rng()), 0};
  }
  return src;
}

inline bool SameImage(const TestDib& a, const TestDib& b) {
  std::uint32_t n = zel::DIBPackedSize(a.get());
  return n == zel::DIBPackedSize(b.get()) && std::memcmp(a.get(), b.get(), n) == 0;
}

// Colour 0x00RRGGBB of pixel (x, y) of an indexed image through its table.
inline std::uint32_t TableColour(const TestDib& d, int x, int y) {
  const zel::RgbQuad& e = d.Palette()[GetPixel(d, x, y)];
  return (std::uint32_t(e.rgbRed) << 16) | (std::uint32_t(e.rgbGreen) << 8) | e.rgbBlue;
}

// Runs body once with the transforms forced to each of these thread counts,
// small images split too (2 and 3 leave rows over for most heights, 7 gives
// bands of one row or none for the tiny ones); the default is back after.
template <class Body>
void AtThreadCounts(Body body) {
  struct Restore {
    ~Restore() { zel::testhook::SetTransformThreads(0); }
  } restore;
  for (unsigned threads : {1u, 2u, 3u, 7u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    zel::testhook::SetTransformThreads(threads);
    body();
  }
}

}  // namespace zeltest

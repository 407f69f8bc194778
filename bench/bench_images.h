// The pictures the transform benchmarks share: a 4096 x 3072 photograph-like
// picture at every depth, and image blocks the benchmarks own.
#pragma once
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <utility>

#include "image/dib.h"
#include "image/image.h"
#include "transforms/depth.h"

namespace zelbench {

constexpr int kWidth = 4096;
constexpr int kHeight = 3072;

using zel::Image;

// Pages are touched up front, so that first-touch faults of a fresh block
// are not counted as the transform's time.
inline Image Alloc(int w, int h, unsigned bits) {
  Image img = zel::AllocImage(w, h, bits, zel::kModelLimits);
  if (img) std::memset(img.bits(), 0, img->biSizeImage);
  return img;
}

// Smooth gradients, two soft highlights and noise, from a fixed seed.
inline Image MakePhoto() {
  Image img = Alloc(kWidth, kHeight, 24);
  std::mt19937 rng(20261214);
  const std::uint32_t stride = zel::DIBStride(kWidth, 24);
  std::uint8_t* bits = zel::DIBBits(img.get());
  auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = bits + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < kWidth; ++x) {
      const long long dx1 = x - kWidth / 3, dy1 = y - kHeight / 2;
      const long long dx2 = x - 3 * kWidth / 4, dy2 = y - kHeight / 4;
      int h1 = 110 - static_cast<int>((dx1 * dx1 + dy1 * dy1) / 40000);
      int h2 = 90 - static_cast<int>((dx2 * dx2 + dy2 * dy2) / 20000);
      h1 = h1 > 0 ? h1 : 0;
      h2 = h2 > 0 ? h2 : 0;
      const int n = static_cast<int>(rng() % 7) - 3;
      row[3 * x + 0] = clamp(210 - 150 * (x + y) / (kWidth + kHeight) + h2 + n);
      row[3 * x + 1] = clamp(50 + 140 * y / kHeight + h1 / 2 + h2 / 3 + n);
      row[3 * x + 2] = clamp(30 + 170 * x / kWidth + h1 + n);
    }
  }
  return img;
}

// The photograph at `bits`, made once (other depths through the conversion
// itself) and kept to the end of the process: the block table may be gone
// before a static's destructor would run.
inline const zel::BitmapInfoHeader* PhotoAt(unsigned bits) {
  static auto& cache = *new std::map<unsigned, Image>;
  auto it = cache.find(bits);
  if (it != cache.end()) return it->second.get();
  if (bits == 24) return cache.emplace(24, MakePhoto()).first->second.get();
  Image img = Alloc(kWidth, kHeight, bits);
  if (zel::ConvertImageDepth(img.get(), PhotoAt(24)) != zel::Result::Ok)
    std::abort();  // a bench input
  return cache.emplace(bits, std::move(img)).first->second.get();
}

inline const zel::BitmapInfoHeader* Photo24() { return PhotoAt(24); }

}  // namespace zelbench

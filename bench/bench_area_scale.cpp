// Area-average shrinking beside bilinear sampling, and dithered reductions
// beside plain ones, on a 4096 x 3072 photograph-like picture. Compare in one
// run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// and read the medians.
#include <benchmark/benchmark.h>

#include <cstring>
#include <cstdlib>
#include <map>
#include <random>

#include "image/dib.h"
#include "support/reference_transforms.h"
#include "transforms/area_scale.h"
#include "transforms/dither.h"
#include "transforms/scale.h"
#include "transforms/transforms.h"

namespace {

using zel::BitmapInfoHeader;
using zel::MemHandle;

constexpr int kWidth = 4096;
constexpr int kHeight = 3072;

struct Image {
  MemHandle block = 0;
  BitmapInfoHeader* h = nullptr;
  explicit Image(MemHandle b) : block(b), h(static_cast<BitmapInfoHeader*>(zel::MemLock(b))) {}
  Image(Image&& o) noexcept : block(o.block), h(o.h) { o.block = 0; o.h = nullptr; }
  Image(const Image&) = delete;
  ~Image() {
    if (h) zel::MemUnlock(block);
    zel::FreeDIB(block);
  }
};

Image Alloc(int w, int h, unsigned bits) {
  Image img(zel::AllocDIB(w, h, bits));
  if (img.h) std::memset(zel::DIBBits(img.h), 0, img.h->biSizeImage);
  return img;
}

// Gradients, a soft highlight and noise, from a fixed seed.
const BitmapInfoHeader* PhotoAt(unsigned bits) {
  // Kept to the end of the process: the block table may be gone before a
  // static map's destructor would run.
  static auto& cache = *new std::map<unsigned, Image>;
  auto it = cache.find(bits);
  if (it != cache.end()) return it->second.h;
  if (bits != 24) {
    Image img = Alloc(kWidth, kHeight, bits);
    if (zel::ConvertImageDepth(img.h, PhotoAt(24)) != zel::Result::Ok) std::abort();  // a bench input
    return cache.emplace(bits, std::move(img)).first->second.h;
  }
  Image img = Alloc(kWidth, kHeight, 24);
  std::mt19937 rng(20261214);
  const std::uint32_t stride = zel::DIBStride(kWidth, 24);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = zel::DIBBits(img.h) + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < kWidth; ++x) {
      const long long dx = x - kWidth / 3, dy = y - kHeight / 2;
      int glow = 110 - static_cast<int>((dx * dx + dy * dy) / 40000);
      glow = glow > 0 ? glow : 0;
      const int n = static_cast<int>(rng() % 7) - 3;
      auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
      row[3 * x] = clamp(210 - 150 * (x + y) / (kWidth + kHeight) + n);
      row[3 * x + 1] = clamp(50 + 140 * y / kHeight + glow / 2 + n);
      row[3 * x + 2] = clamp(30 + 170 * x / kWidth + glow + n);
    }
  }
  return cache.emplace(24, std::move(img)).first->second.h;
}

// range(0): bits; range(1): destination width (height in proportion, or
// square for icon sizes below 256); range(2): 0 bilinear, 1 area average,
// 2 the area average's plain reference loop.
void BM_Shrink(benchmark::State& state) {
  const unsigned bits = static_cast<unsigned>(state.range(0));
  const int w = static_cast<int>(state.range(1));
  const int h = w < 256 ? w : w * kHeight / kWidth;
  const int method = static_cast<int>(state.range(2));
  const BitmapInfoHeader* src = PhotoAt(bits);
  Image dst = Alloc(w, h, bits);
  for (auto _ : state) {
    const zel::Result rc = method == 2   ? zel::reference::ResampleAreaAverage(dst.h, src, w, h)
                   : method == 1 ? zel::ResampleAreaAverage(dst.h, src, w, h)
                                 : zel::ResampleBilinear(dst.h, src, w, h);
    if (rc != zel::Result::Ok) state.SkipWithError("scaling failed");
  }
  state.counters["source MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Shrink)->ArgNames({"bits", "to", "area"})
    ->ArgsProduct({{24, 8}, {2048, 32}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// range(0): destination bits; range(1): 1 dithered, 0 plain.
void BM_Reduce(benchmark::State& state) {
  const unsigned bits = static_cast<unsigned>(state.range(0));
  const bool dither = state.range(1) == 1;
  const BitmapInfoHeader* src = PhotoAt(24);
  for (auto _ : state) {
    state.PauseTiming();
    Image dst = Alloc(kWidth, kHeight, bits);
    state.ResumeTiming();
    const zel::Result rc = dither ? zel::ConvertImageDepthDithered(dst.h, src)
                          : zel::ConvertImageDepth(dst.h, src);
    if (rc != zel::Result::Ok) state.SkipWithError("reduction failed");
  }
  state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Reduce)->ArgNames({"bits", "dither"})->ArgsProduct({{8, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Area-average shrinking beside bilinear sampling, and dithered reductions
// beside plain ones, on a 4096 x 3072 photograph-like picture. Compare in one
// run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// and read the medians.
#include <benchmark/benchmark.h>

#include "bench_images.h"
#include "image/dib.h"
#include "support/reference_transforms.h"
#include "transforms/area_scale.h"
#include "transforms/dither.h"
#include "transforms/scale.h"
#include "transforms/transforms.h"

namespace {

using zel::BitmapInfoHeader;
using namespace zelbench;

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
    const zel::Result rc = method == 2   ? zel::reference::ResampleAreaAverage(dst.get(), src, w, h)
                           : method == 1 ? zel::ResampleAreaAverage(dst.get(), src, w, h)
                                         : zel::ResampleBilinear(dst.get(), src, w, h);
    if (rc != zel::Result::Ok) state.SkipWithError("scaling failed");
  }
  state.counters["source MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Shrink)
    ->ArgNames({"bits", "to", "area"})
    ->ArgsProduct({{24, 8}, {2048, 32}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// range(0): destination bits; range(1): 1 dithered, 0 plain.
void BM_Reduce(benchmark::State& state) {
  const unsigned bits = static_cast<unsigned>(state.range(0));
  const bool dither = state.range(1) == 1;
  const BitmapInfoHeader* src = PhotoAt(24);
  for (auto _ : state) {
    state.PauseTiming();
    Image dst = Alloc(kWidth, kHeight, bits);
    state.ResumeTiming();
    const zel::Result rc = dither ? zel::ConvertImageDepthDithered(dst.get(), src)
                                  : zel::ConvertImageDepth(dst.get(), src);
    if (rc != zel::Result::Ok) state.SkipWithError("reduction failed");
  }
  state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Reduce)
    ->ArgNames({"bits", "dither"})
    ->ArgsProduct({{8, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

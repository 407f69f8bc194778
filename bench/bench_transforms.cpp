// Depth conversion, palette mapping and scaling on a 4096 x 3072 photograph-
// like picture: megapixels per second, the plain reference loops beside the
// fast paths (each reference run also checks that both give the same bytes).
// The fast paths run on one thread and on as many as the transforms would
// use here (the last argument); times are wall-clock.
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>

#include "bench_images.h"
#include "bench_threads.h"
#include "image/dib.h"
#include "transforms/depth.h"
#include "support/reference_transforms.h"
#include "platform/parallel.h"
#include "transforms/scale.h"
#include "transforms/transforms.h"

namespace {

using zel::BitmapInfoHeader;
using namespace zelbench;

void SetRate(benchmark::State& state, double pixels) {
  state.counters["MP/s"] =
      benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

bool SameRows(const BitmapInfoHeader* a, const BitmapInfoHeader* b) {
  std::uint32_t n = zel::DIBPackedSize(a);
  return n == zel::DIBPackedSize(b) && std::memcmp(a, b, n) == 0;
}

// Whole conversions, quantiser included.
void BM_Convert(benchmark::State& state) {
  unsigned from = static_cast<unsigned>(state.range(0));
  unsigned to = static_cast<unsigned>(state.range(1));
  const BitmapInfoHeader* src = PhotoAt(from);
  Image dst = Alloc(kWidth, kHeight, to);
  std::uint32_t entries = to <= 8 ? 1u << to : 0;
  Threads threads(state, 2);
  for (auto _ : state) {
    // Back to the state AllocImage leaves: full, black table.
    dst.get()->biClrUsed = entries;
    std::memset(zel::DIBColourTable(dst.get()), 0, 4 * entries);
    zel::Result rc = zel::ConvertImageDepth(dst.get(), src);
    if (rc != zel::Result::Ok) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(dst.get());
  }
  SetRate(state, double(kWidth) * kHeight);
}
BENCHMARK(BM_Convert)
    ->ArgNames({"from", "to", "threads"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      AtOneAndAll(b, {{24, 8}, {24, 4}, {24, 1}, {32, 8}, {16, 8}, {8, 4}, {24, 16}, {16, 24}});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Palette mapping alone, into the table the quantiser chose for the picture.
template <bool kReference>
void BM_MapToPalette(benchmark::State& state) {
  unsigned to = static_cast<unsigned>(state.range(0));
  const BitmapInfoHeader* src = Photo24();
  const BitmapInfoHeader* quantised = PhotoAt(to);
  std::uint32_t tableBytes = 4u << to;
  Image dst = Alloc(kWidth, kHeight, to);
  Threads threads(state, 1);
  for (auto _ : state) {
    std::memcpy(zel::DIBColourTable(dst.get()), zel::DIBColourTable(quantised), tableBytes);
    dst.get()->biClrUsed = quantised->biClrUsed;
    zel::Result rc = kReference ? zel::reference::MapTrueColourToPalette(dst.get(), src, nullptr)
                                : zel::MapTrueColourToPalette(dst.get(), src, nullptr);
    if (rc != zel::Result::Ok) state.SkipWithError("mapping failed");
  }
  if (!SameRows(dst.get(), quantised)) state.SkipWithError("differs from the conversion's result");
  SetRate(state, double(kWidth) * kHeight);
}
BENCHMARK(BM_MapToPalette<false>)
    ->Name("BM_MapToPalette/fast")
    ->ArgNames({"to", "threads"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      AtOneAndAll(b, {{8}, {4}, {1}});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MapToPalette<true>)
    ->Name("BM_MapToPalette/reference")
    ->ArgNames({"to", "threads"})
    ->Args({8, 1})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Scaling to half (range 1 = 1) or double (2) size.
template <bool kReference>
void BM_Scale(benchmark::State& state) {
  unsigned bits = static_cast<unsigned>(state.range(0));
  bool twice = state.range(1) == 2;
  const BitmapInfoHeader* src = PhotoAt(bits);
  int w = twice ? 2 * kWidth : kWidth / 2, h = twice ? 2 * kHeight : kHeight / 2;
  Image dst = Alloc(w, h, bits);
  Threads threads(state, 2);
  for (auto _ : state) {
    zel::Result rc = kReference ? zel::reference::ResampleBilinear(dst.get(), src, w, h)
                                : zel::ResampleBilinear(dst.get(), src, w, h);
    if (rc != zel::Result::Ok) state.SkipWithError("scaling failed");
  }
  if (kReference) {
    Image fast = Alloc(w, h, bits);
    if (zel::ResampleBilinear(fast.get(), src, w, h) != zel::Result::Ok)
      state.SkipWithError("fast scaling failed");
    if (!SameRows(dst.get(), fast.get())) state.SkipWithError("fast and reference differ");
  }
  SetRate(state, double(w) * h);  // destination pixels
}
BENCHMARK(BM_Scale<false>)
    ->Name("BM_Scale/fast")
    ->ArgNames({"bits", "x2", "threads"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      AtOneAndAll(b, {{24, 1}, {24, 2}, {8, 1}, {8, 2}});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Scale<true>)
    ->Name("BM_Scale/reference")
    ->ArgNames({"bits", "x2", "threads"})
    ->Args({24, 1, 1})
    ->Args({24, 2, 1})
    ->Args({8, 1, 1})
    ->Args({8, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

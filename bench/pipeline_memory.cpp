// Peak memory of the save pipeline on a 12-megapixel 24-bit picture: the
// resident high-water mark gained during one save, against the source's
// size. The pipeline may hold at most two full-size images of its own.
// Run one benchmark per process (--benchmark_filter) for exact figures:
// memory freed by an earlier one stays resident and hides later peaks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "image/dib.h"
#include "save/pipeline.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Resident set figures of this process from /proc, in bytes; 0 elsewhere.
long long StatusField(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, std::strlen(field), field) == 0)
      return std::stoll(line.substr(std::strlen(field) + 1)) * 1024;
  return 0;
}
// Starts a new high-water mark at the current resident size.
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

void SaveTwelveMegapixels(benchmark::State& state, int depth, int width, int height) {
  const zel::Image source = zel::AllocImage(kWidth, kHeight, 24, zel::kModelLimits);
  if (!source) {
    state.SkipWithError("cannot allocate the source");
    return;
  }
  std::uint8_t* bits = source.bits();
  const std::uint32_t stride = zel::DIBStride(kWidth, 24);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = bits + std::size_t(y) * stride + 3 * x;
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y / 12);
      p[2] = static_cast<std::uint8_t>(x / 16);
    }
  zel::ExportOptions options;
  zel::ResetExportOptions(&options);
  const zel::SaveContext context{nullptr,  nullptr, nullptr, nullptr,
                                 &options, 2,       0,       zel::kModelLimits};
  const std::string out = "/tmp/zel-bench-pipeline-" + std::to_string(depth) + ".bmp";
  long long gained = 0;
  for (auto _ : state) {
    ResetPeak();
    const long long before = StatusField("VmRSS:");
    const zel::Result result = zel::CropAndDeliver(context, out.c_str(), source.get(), 0, depth,
                                                   width, height, zel::Rect{0, 0, 0, 0})
                                   .result;
    gained = StatusField("VmHWM:") - before;
    if (result != zel::Result::Ok) state.SkipWithError("the save failed");
  }
  std::remove(out.c_str());
  const double mb = 1024.0 * 1024.0;
  state.counters["source_MB"] = zel::DIBPackedSize(source.get()) / mb;
  state.counters["peak_gain_MB"] = gained / mb;
}

void BM_TwelveMegapixelsToDepth8(benchmark::State& state) { SaveTwelveMegapixels(state, 8, 0, 0); }
void BM_TwelveMegapixelsHalfSize(benchmark::State& state) {
  SaveTwelveMegapixels(state, 0, kWidth / 2, kHeight / 2);
}
void BM_TwelveMegapixelsHalfSizeDepth8(benchmark::State& state) {
  SaveTwelveMegapixels(state, 8, kWidth / 2, kHeight / 2);
}

BENCHMARK(BM_TwelveMegapixelsToDepth8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TwelveMegapixelsHalfSize)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TwelveMegapixelsHalfSizeDepth8)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

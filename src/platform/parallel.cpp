/*
 * Splits a run of image rows into contiguous bands and works them in parallel, using as many bands
 * as the requested thread count, the hardware, the pixel count and the row count allow.
 * RunRowBands starts one std::thread for each band after the first, runs band 0 itself and joins
 * every thread before it returns. Test hooks can force the band count and read the largest count
 * RowBandCount has produced. All of that shared state is relaxed atomics.
 */
#include "platform/parallel.h"

#include <atomic>
#include <thread>

namespace zel {

namespace {

std::atomic<unsigned> g_forcedThreads{0};
std::atomic<bool> g_splitSmall{false};
std::atomic<unsigned> g_mostBands{0};

// Takes unsigned long so that a large count is compared before it is narrowed.
unsigned Capped(unsigned long n) {
  return n > kMaxTransformThreads ? kMaxTransformThreads : static_cast<unsigned>(n);
}

unsigned HardwareThreads() {
  // Computed once, on first use, and thread-safe by the rules for static locals. A report of 0
  // (unknown) is treated as a single thread.
  static const unsigned n = [] {
    unsigned h = std::thread::hardware_concurrency();
    return h == 0 ? 1u : Capped(h);
  }();
  return n;
}

}  // namespace

unsigned TransformThreads(unsigned asked) { return asked ? Capped(asked) : HardwareThreads(); }

unsigned RowBandCount(std::int32_t rows, std::uint64_t pixels, unsigned threads) {
  if (rows <= 1) return 1;
  const unsigned forced = g_forcedThreads.load(std::memory_order_relaxed);
  unsigned bands = forced ? forced : TransformThreads(threads);
  if (!g_splitSmall.load(std::memory_order_relaxed)) {
    // For example, 300000 pixels with 8 threads gives 300000 / 65536 = 4 bands. Fewer than 65536
    // pixels gives 1 band.
    std::uint64_t bySize = pixels / kMinPixelsPerBand;
    if (bySize < bands) bands = bySize == 0 ? 1 : static_cast<unsigned>(bySize);
  }
  if (static_cast<std::uint32_t>(rows) < bands) bands = static_cast<unsigned>(rows);
  unsigned most = g_mostBands.load(std::memory_order_relaxed);
  // A lock-free maximum. A failed compare reloads `most`, so the loop ends once the stored value
  // is at least `bands`.
  while (bands > most &&
         !g_mostBands.compare_exchange_weak(most, bands, std::memory_order_relaxed)) {
  }
  return bands;
}

void RowBand(std::int32_t rows, unsigned bands, unsigned band, std::int32_t* begin,
             std::int32_t* end) {
  // Works in 64 bits so that rows * (band + 1) cannot overflow. For example, 10 rows in 3 bands
  // gives [0,3), [3,6) and [6,10).
  const std::int64_t n = rows, b = bands;
  *begin = static_cast<std::int32_t>(n * band / b);
  *end = static_cast<std::int32_t>(n * (band + 1) / b);
}

// Clamps the band count the same way RowBandCount does, so that every band has at least one row
// and fits the fixed thread array.
void RunRowBands(std::int32_t rows, unsigned bands, RowBandFn fn, void* context) {
  if (rows <= 0) return;
  if (bands == 0) bands = 1;
  if (bands > kMaxTransformThreads) bands = kMaxTransformThreads;
  if (static_cast<std::uint32_t>(rows) < bands) bands = static_cast<unsigned>(rows);
  // Default-constructed threads are not joinable, so the join loop skips slots whose band ran
  // inline.
  std::thread threads[kMaxTransformThreads];
  for (unsigned band = 1; band < bands; ++band) {
    std::int32_t begin, end;
    RowBand(rows, bands, band, &begin, &end);
    try {
      threads[band] = std::thread(fn, context, band, begin, end);
    } catch (...) {
      // No thread to be had (resources, memory): the band is done here.
      fn(context, band, begin, end);
    }
  }
  std::int32_t begin, end;
  RowBand(rows, bands, 0, &begin, &end);
  // Band 0 runs only after every other band has been started, so the calling thread works
  // alongside them.
  fn(context, 0, begin, end);
  for (unsigned band = 1; band < bands; ++band)
    if (threads[band].joinable()) threads[band].join();
}

namespace testhook {
void SetTransformThreads(unsigned threads, bool splitSmall) {
  g_forcedThreads.store(Capped(threads), std::memory_order_relaxed);
  // splitSmall is kept only while a count is being forced, so a reset to 0 also brings the minimum
  // band size back.
  g_splitSmall.store(threads != 0 && splitSmall, std::memory_order_relaxed);
}
unsigned MostBands() { return g_mostBands.load(std::memory_order_relaxed); }
void ResetMostBands() { g_mostBands.store(0, std::memory_order_relaxed); }
}  // namespace testhook

}  // namespace zel

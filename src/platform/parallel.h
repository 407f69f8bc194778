// Row bands of one piece of pixel work (a transform, a writer's row
// preparation) worked on several threads at once. The threads
// are started and joined inside one call, so nothing runs once it returns,
// and every band writes only its own rows: the result is the same bytes
// whatever the number of bands.
#pragma once
#include <cstdint>

namespace zel {

// More threads than this gain little on work bound by memory traffic.
constexpr unsigned kMaxTransformThreads = 8;
// Below this many pixels per band, starting a thread costs more than it saves.
constexpr std::uint64_t kMinPixelsPerBand = 1u << 16;

// The threads a piece of work may use when `asked` for (a save's zelThreads,
// handed down by its caller): 0 one per core, 1 the calling thread alone;
// 1 to kMaxTransformThreads.
unsigned TransformThreads(unsigned asked);

// Bands for `rows` rows of `pixels` pixels in all, `threads` asked for: no
// more than the threads, the rows, or bands of kMinPixelsPerBand allow; at
// least 1.
unsigned RowBandCount(std::int32_t rows, std::uint64_t pixels, unsigned threads);

// Band `band` of `bands` over [0, rows): [*begin, *end), band sizes differing by at most one.
void RowBand(std::int32_t rows, unsigned bands, unsigned band, std::int32_t* begin,
             std::int32_t* end);

using RowBandFn = void (*)(void* context, unsigned band, std::int32_t begin, std::int32_t end);

// Calls fn once per band, band 0 on the calling thread and each other band on
// a thread of its own; a band whose thread cannot be started runs on the
// calling thread. fn must not throw.
void RunRowBands(std::int32_t rows, unsigned bands, RowBandFn fn, void* context);

// RunRowBands with a callable f(band, begin, end).
template <class F>
void ForEachRowBand(std::int32_t rows, unsigned bands, F& f) {
  RunRowBands(
      rows, bands,
      [](void* c, unsigned band, std::int32_t begin, std::int32_t end) {
        (*static_cast<F*>(c))(band, begin, end);
      },
      &f);
}

// f(begin, end) over the row bands of an image of `rows` rows and `pixels`
// pixels, as many bands as RowBandCount gives.
template <class F>
void ForRowsInBands(std::int32_t rows, std::uint64_t pixels, unsigned threads, F f) {
  auto band = [&f](unsigned, std::int32_t begin, std::int32_t end) { f(begin, end); };
  ForEachRowBand(rows, RowBandCount(rows, pixels, threads), band);
}

namespace testhook {
// Forces the thread count of every later transform, whatever count it was
// asked for, and, with splitSmall, lifts the minimum band size so that small
// images are split too; 0 returns to the counts asked for.
void SetTransformThreads(unsigned threads, bool splitSmall = true);
// The most bands RowBandCount has given since the last reset: what a save's
// thread count came to in its busiest step.
unsigned MostBands();
void ResetMostBands();
}  // namespace testhook

}  // namespace zel

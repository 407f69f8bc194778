/*
 * Checks how transform work is split across threads. TransformThreads turns a requested count into
 * one between 1 and kMaxTransformThreads, where 0 means one per core. RowBandCount picks how many
 * row bands a picture gets from its rows, its pixels and that count. ForEachRowBand then calls a
 * body once per band. testhook::SetTransformThreads overrides the count for a test and is put back
 * to 0 by a scope guard, and the band test counts the process's threads before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/parallel.h"

namespace {

// The count comes from the caller (an instance's zelThreads), never from the
// environment: 0 is one per core.
TEST(TransformThreads, ZeroIsOnePerCoreAndCountsAreCapped) {
  // 0 asks for one per core, which is still clamped to between 1 and the cap.
  const unsigned perCore = zel::TransformThreads(0);
  EXPECT_GE(perCore, 1u);
  EXPECT_LE(perCore, zel::kMaxTransformThreads);
  const unsigned hardware = std::thread::hardware_concurrency();
  if (hardware != 0) {
    EXPECT_EQ(perCore, std::min(hardware, zel::kMaxTransformThreads));
  }
  // Counts above the cap are clamped: 9 and 4000000000 both give 8.
  const unsigned cases[][2] = {{1, 1}, {3, 3}, {8, 8}, {9, 8}, {4000000000u, 8}};
  for (const auto& c : cases) EXPECT_EQ(zel::TransformThreads(c[0]), c[1]) << c[0];
  // Big enough work takes as many bands as the count asked for.
  const std::uint64_t big = std::uint64_t{4096} * 3072;
  for (unsigned asked : {1u, 2u, 3u, 8u}) EXPECT_EQ(zel::RowBandCount(3072, big, asked), asked);
  // A request of 0 falls back to the per-core count.
  EXPECT_EQ(zel::RowBandCount(3072, big, 0), perCore);
}

TEST(RowBandCount, SmallWorkStaysOnOneThreadAndBandsNeverOutnumberRows) {
  struct Restore {
    // The destructor resets the override even when an assertion returns from the test early.
    ~Restore() { zel::testhook::SetTransformThreads(0); }
  } restore;
  zel::testhook::SetTransformThreads(4, false);
  struct Case {
    std::int32_t rows;
    std::uint64_t pixels;
    unsigned bands;
  };
  // Bands are limited by rows and by pixels per band: one pixel short of kMinPixelsPerBand stays
  // on 1, twice it gets 2, and 0 rows still give 1.
  const Case cases[] = {
      {3072, 4096ull * 3072, 4},
      {1, 1ull << 30, 1},                    // one very wide row
      {3, 3ull << 20, 3},                    // fewer rows than threads
      {100, zel::kMinPixelsPerBand - 1, 1},  // not worth a second thread
      {100, 2 * zel::kMinPixelsPerBand, 2},
      {0, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zel::RowBandCount(c.rows, c.pixels, 0), c.bands) << c.rows << " rows, " << c.pixels;
  zel::testhook::SetTransformThreads(1, false);
  // With the override at 1, a request of 6 still gives one band, so the override comes before the
  // request.
  EXPECT_EQ(zel::RowBandCount(3072, 4096ull * 3072, 6), 1u);
  // Split as the equivalence tests do: even tiny images, still no more bands than rows.
  zel::testhook::SetTransformThreads(7);
  // At 7, 5 rows get 5 bands and 43 rows get 7.
  EXPECT_EQ(zel::RowBandCount(5, 5, 0), 5u);
  EXPECT_EQ(zel::RowBandCount(43, 43, 0), 7u);
}

TEST(RunRowBands, EveryRowOnceInEvenBandsAndNothingLeftRunning) {
  // On Linux this directory holds one entry per thread of the process; where it is absent, the
  // thread check is skipped.
  const std::filesystem::path tasks = "/proc/self/task";
  auto threadCount = [&] {
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(tasks);
         it != std::filesystem::directory_iterator(); ++it)
      ++n;
    return n;
  };
  const bool canCount = std::filesystem::exists(tasks);
  const std::size_t before = canCount ? threadCount() : 0;
  for (std::int32_t rows : {1, 2, 5, 7, 43, 1000}) {
    for (unsigned bands : {1u, 2u, 3u, 7u, 8u}) {
      SCOPED_TRACE(testing::Message() << rows << " rows, " << bands << " bands");
      std::vector<std::atomic<int>> seen(static_cast<std::size_t>(rows));
      std::atomic<int> calls{0}, emptyBands{0};
      std::atomic<std::int32_t> smallest{rows}, largest{0};
      const std::thread::id caller = std::this_thread::get_id();
      std::atomic<bool> bandZeroHere{false};
      // Runs once per band and records the call count, empty ranges, the smallest and largest
      // band, whether band 0 ran on the caller, and how often each row is visited.
      auto body = [&](unsigned band, std::int32_t begin, std::int32_t end) {
        ++calls;
        if (band == 0) bandZeroHere = std::this_thread::get_id() == caller;
        if (begin == end) ++emptyBands;
        std::int32_t size = end - begin;
        // Compare-exchange loop: a failed exchange reloads v, and the loop stops once size is not
        // below the stored minimum.
        for (std::int32_t v = smallest; size < v && !smallest.compare_exchange_weak(v, size);) {
        }
        for (std::int32_t v = largest; size > v && !largest.compare_exchange_weak(v, size);) {
        }
        for (std::int32_t y = begin; y < end; ++y) ++seen[static_cast<std::size_t>(y)];
      };
      zel::ForEachRowBand(rows, bands, body);
      // Bands are capped at the row count: 5 rows with 7 bands gives 5 calls.
      const int expectedCalls = static_cast<int>(std::min<std::uint32_t>(bands, rows));
      EXPECT_EQ(calls, expectedCalls);
      EXPECT_EQ(emptyBands, 0);
      // Bands are even: 43 rows in 7 bands make six of 6 rows and one of 7.
      EXPECT_LE(largest - smallest, 1);
      EXPECT_TRUE(bandZeroHere);
      for (std::int32_t y = 0; y < rows; ++y)
        ASSERT_EQ(seen[static_cast<std::size_t>(y)], 1) << "row " << y;
    }
  }
  if (canCount) {
    // No worker thread outlives ForEachRowBand.
    EXPECT_EQ(threadCount(), before);
  }
}

}  // namespace

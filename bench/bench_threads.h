// Benchmarks of work that runs in row bands: each argument set at one
// thread and at the count the module would use here.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/parallel.h"

namespace zelbench {

// The thread count of the fast paths for this run: the benchmark's argument `index`.
class Threads {
 public:
  Threads(const benchmark::State& state, int index) {
    zel::testhook::SetTransformThreads(static_cast<unsigned>(state.range(index)));
  }
  ~Threads() { zel::testhook::SetTransformThreads(0); }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
};

// Each argument set once at one thread and once at the default count.
template <std::size_t N>
void AtOneAndAll(benchmark::internal::Benchmark* b, const std::vector<std::int64_t> (&sets)[N]) {
  const std::int64_t all = zel::TransformThreads(0);
  for (const auto& set : sets)
    for (std::int64_t threads : {std::int64_t{1}, all}) {
      std::vector<std::int64_t> args = set;
      args.push_back(threads);
      b->Args(args);
      if (all == 1) break;
    }
}

}  // namespace zelbench

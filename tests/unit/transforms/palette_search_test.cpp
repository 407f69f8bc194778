#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "image/dib.h"
#include "transforms/palette_search.h"

namespace {

using zel::RgbQuad;

// Many scattered colours against a scattered table: cells of every kind get
// built, far more than a photograph's worth.
TEST(PaletteSearch, AgreesWithNearestColourAcrossManyCells) {
  std::mt19937 rng(77);
  RgbQuad table[256];
  for (int i = 0; i < 256; ++i) {
    table[i] = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                static_cast<std::uint8_t>(rng()), 0};
    if (i % 7 == 6) table[i] = table[i / 2];  // duplicates later in the table
  }
  zel::PaletteSearch search;
  ASSERT_EQ(zel::PaletteSearchInit(&search, table, 256), zel::Result::Ok);
  for (int n = 0; n < 150000; ++n) {
    std::uint32_t colour = rng() & 0xFFFFFF;
    std::uint8_t want = 0;
    zel::NearestColour(table, 256, colour, &want, nullptr);
    ASSERT_EQ(zel::PaletteSearchFind(&search, colour), want) << std::hex << colour;
  }
  EXPECT_GT(zel::PaletteSearchOwnBlocks(&search), 0x8000u);
}

// Threads looking up at once, most colours in the same few regions so that
// cells and regions are claimed while others build them: every answer is
// still the plain scan's.
TEST(PaletteSearch, ThreadsSharingOneSearchGetThePlainAnswers) {
  std::mt19937 rng(5);
  RgbQuad table[256];
  for (auto& e : table)
    e = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
         static_cast<std::uint8_t>(rng()), 0};
  zel::PaletteSearch search;
  ASSERT_EQ(zel::PaletteSearchInit(&search, table, 256), zel::Result::Ok);
  constexpr int kThreads = 6, kLookups = 20000;
  std::vector<std::vector<std::uint32_t>> colours(kThreads);
  std::vector<std::vector<std::uint8_t>> answers(kThreads, std::vector<std::uint8_t>(kLookups));
  for (int t = 0; t < kThreads; ++t) {
    std::mt19937 pick(t < 3 ? 1 : t);  // three threads ask the very same colours in the same order
    for (int i = 0; i < kLookups; ++i)
      colours[t].push_back((pick() & 0x3F3F3F) | (i % 2 ? 0x808080 : 0));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLookups; ++i)
        answers[t][i] = zel::PaletteSearchFind(&search, colours[t][i]);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLookups; ++i) {
      std::uint8_t want = 0;
      zel::NearestColour(table, 256, colours[t][i], &want, nullptr);
      ASSERT_EQ(answers[t][i], want) << "thread " << t << " colour " << std::hex << colours[t][i];
    }
}

TEST(PaletteSearch, EmptyTableAnswersZeroAndScratchFailureIsReported) {
  zel::PaletteSearch empty;
  ASSERT_EQ(zel::PaletteSearchInit(&empty, nullptr, 0), zel::Result::Ok);
  EXPECT_EQ(zel::PaletteSearchFind(&empty, 0x123456), 0);
  RgbQuad one = {1, 2, 3, 0};
  zel::PaletteSearch failing;
  zel::InjectFault(zel::Fault::ScratchAlloc, 0);
  EXPECT_EQ(zel::PaletteSearchInit(&failing, &one, 1), zel::Result::Memory);
  zel::InjectFault(zel::Fault::ScratchAlloc, -1);
}

}  // namespace

#include <gtest/gtest.h>

#include <random>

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
  EXPECT_GT(search.blocksUsed, 0x8000u);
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

// Exact nearest-colour search over a colour table, answering as the plain scan
// in index order does: smallest squared RGB distance, lowest index among equals.
// The RGB cube is split into cells of 4 x 4 x 4 colours, each built on first
// use into a block of the answers for its 64 colours: a cell where one entry
// is nearest throughout shares the ready block of that entry; any other cell
// gets its own block, found by scanning only the entries that can be nearest
// somewhere inside it. A lookup is then two table reads. Those entries are
// sought among the few that can be nearest somewhere in the cell's region of
// 16 x 16 x 16 colours, found once per region.
// Several threads may look up at once: a cell or region is claimed before it
// is built and published after, and what is built depends only on the table,
// so every answer is the same whichever thread builds what.
#pragma once
#include <atomic>
#include <cstdint>

#include "image/dib.h"

namespace zel {

struct PaletteSearch {
  // Distinct colours of the table in index order, packed index<<24 | r<<16 | g<<8 | b.
  std::uint32_t entries[256] = {};
  std::uint32_t entryCount = 0;
  // Per cell, read and written atomically: its block of 64 answers in
  // `blocks` (block i < 256 answers i throughout), kUnbuilt, or kBuilding
  // while a thread builds it.
  std::uint32_t* cellBlock = nullptr;
  std::uint8_t* blocks = nullptr;
  std::uint32_t blocksUsed = 0;  // taken atomically
  // Per region, read and written atomically: how many entries its list in
  // `regionLists` holds (positions in `entries`, in order), or kUnbuilt /
  // kBuilding.
  std::uint32_t* regionCount = nullptr;
  std::uint8_t* regionLists = nullptr;
  void* memory = nullptr;

  PaletteSearch() = default;
  PaletteSearch(const PaletteSearch&) = delete;
  PaletteSearch& operator=(const PaletteSearch&) = delete;
  ~PaletteSearch();
};

// The cube of colours in cells of 4 x 4 x 4, and in regions of 4 x 4 x 4 cells.
constexpr std::uint32_t kPaletteCells = 64 * 64 * 64;
constexpr std::uint32_t kPaletteRegions = 16 * 16 * 16;
// Room for a block per cell besides the 256 shared single-answer ones, so a
// photograph touching most cells never falls back to scanning the table. The
// memory is reserved, and only the blocks built are ever touched.
constexpr std::uint32_t kPaletteBlocks = 256 + kPaletteCells;
constexpr std::uint32_t kUnbuilt = 0xFFFFFFFF;
constexpr std::uint32_t kBuilding = 0xFFFFFFFE;

// The cell's block, or kUnbuilt / kBuilding (both at least kPaletteBlocks).
inline std::uint32_t LoadCellBlock(std::uint32_t* cellBlock, std::uint32_t cell) {
  return std::atomic_ref<std::uint32_t>(cellBlock[cell]).load(std::memory_order_acquire);
}

// 1, or Result::Memory. The table is copied; count is at most 256.
Result PaletteSearchInit(PaletteSearch* s, const RgbQuad* table, std::uint32_t count);
// The entry for a colour 0x00RRGGBB whose cell is not built yet.
std::uint8_t PaletteSearchSlow(PaletteSearch* s, std::uint32_t colour);
// Cells with a block of their own so far; all threads' work done.
std::uint32_t PaletteSearchOwnBlocks(const PaletteSearch* s);

// The cell of 0x00RRGGBB is (r >> 2, g >> 2, b >> 2); the colour's place in
// it the two low bits of each.
inline std::uint32_t PaletteCell(std::uint32_t colour) {
  return ((colour >> 6) & 0x3F000) | ((colour >> 4) & 0xFC0) | ((colour >> 2) & 0x3F);
}
inline std::uint32_t PlaceInCell(std::uint32_t colour) {
  return ((colour >> 12) & 0x30) | ((colour >> 6) & 0x0C) | (colour & 0x03);
}

// The entry for a colour 0x00RRGGBB; 0 for an empty table.
inline std::uint8_t PaletteSearchFind(PaletteSearch* s, std::uint32_t colour) {
  std::uint32_t block = LoadCellBlock(s->cellBlock, PaletteCell(colour));
  if (block < kPaletteBlocks)
    return s->blocks[static_cast<std::size_t>(block) * 64 + PlaceInCell(colour)];
  return PaletteSearchSlow(s, colour);
}

// Each component's share of a colour's place in the cube (cell * 64 + place
// in the cell), so that the place is three table reads ORed together.
struct CubeIndexTables {
  std::uint32_t red[256], green[256], blue[256];
  constexpr CubeIndexTables() : red(), green(), blue() {
    for (std::uint32_t v = 0; v < 256; ++v) {
      red[v] = ((v >> 2) << 18) | ((v & 3) << 4);
      green[v] = ((v >> 2) << 12) | ((v & 3) << 2);
      blue[v] = ((v >> 2) << 6) | (v & 3);
    }
  }
};
inline constexpr CubeIndexTables kCubeIndex{};

// The lookup for colours given as components, with the two table addresses
// held apart from the search record so that a loop storing bytes need not
// reload them for every pixel.
struct PaletteLookup {
  std::uint32_t* cellBlock;
  const std::uint8_t* blocks;
  PaletteSearch* search;
  explicit PaletteLookup(PaletteSearch* s)
      : cellBlock(s->cellBlock), blocks(s->blocks), search(s) {}
  template <class Rgb>
  std::uint8_t operator()(const Rgb& c) const {
    std::uint32_t place =
        kCubeIndex.red[c.red] | kCubeIndex.green[c.green] | kCubeIndex.blue[c.blue];
    std::uint32_t block = LoadCellBlock(cellBlock, place >> 6);
    if (block < kPaletteBlocks) return blocks[static_cast<std::size_t>(block) * 64 + (place & 63)];
    return PaletteSearchSlow(search, (static_cast<std::uint32_t>(c.red) << 16) |
                                         (static_cast<std::uint32_t>(c.green) << 8) |
                                         static_cast<std::uint32_t>(c.blue));
  }
};

}  // namespace zel

#include "transforms/palette_search.h"

#include <algorithm>
#include <cstring>

namespace zel {

namespace {

constexpr unsigned kCellBits = 2;
constexpr unsigned kRegionBits = 4;
constexpr std::uint32_t kAxisCells = 256u >> kCellBits;
constexpr std::uint32_t kCells = kAxisCells * kAxisCells * kAxisCells;
constexpr std::uint32_t kAxisRegions = 256u >> kRegionBits;
constexpr std::uint32_t kRegions = kAxisRegions * kAxisRegions * kAxisRegions;
static_assert(kCells == kPaletteCells && kRegions == kPaletteRegions);

// Positions 0..255: the whole table as a list.
struct Positions {
  std::uint8_t v[256];
  constexpr Positions() : v() {
    for (int i = 0; i < 256; ++i) v[i] = static_cast<std::uint8_t>(i);
  }
};
constexpr Positions kEveryEntry;

inline std::uint32_t Sq(std::int32_t v) { return static_cast<std::uint32_t>(v * v); }

// Squared distance from v to the nearest and to the farthest value of [lo, hi].
inline void AxisRange(std::int32_t v, std::int32_t lo, std::int32_t hi, std::uint32_t* nearSq,
                      std::uint32_t* farSq) {
  std::int32_t nearD = v < lo ? lo - v : (v > hi ? v - hi : 0);
  std::int32_t farD = v - lo > hi - v ? v - lo : hi - v;
  *nearSq = Sq(nearD);
  *farSq = Sq(farD);
}

// Lowest index among the nearest entries of a list kept in index order: only
// a strictly smaller distance replaces the best.
std::uint8_t ScanEntries(const std::uint32_t* list, std::uint32_t n, std::int32_t r, std::int32_t g,
                         std::int32_t b) {
  std::uint32_t best = 0xFFFFFFFFu;
  std::uint32_t bestEntry = list[0];
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t e = list[i];
    std::int32_t dr = r - static_cast<std::int32_t>((e >> 16) & 0xFF);
    std::int32_t dg = g - static_cast<std::int32_t>((e >> 8) & 0xFF);
    std::int32_t db = b - static_cast<std::int32_t>(e & 0xFF);
    std::uint32_t d = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
    if (d < best) {
      best = d;
      bestEntry = e;
    }
  }
  return static_cast<std::uint8_t>(bestEntry >> 24);
}

// Of the entries at positions from[0..n) (in order), keeps in `out` those
// whose nearest point of the box lo .. lo + span is no farther than the
// smallest farthest point of any of them, and gives their number. When the
// list holds every entry that can be nearest somewhere in the box, so does
// the result: such an entry is no farther from that colour than any other
// entry's farthest point.
std::uint32_t Survivors(const PaletteSearch* s, const std::uint8_t* from, std::uint32_t n,
                        const std::int32_t lo[3], std::int32_t span, std::uint8_t* out) {
  std::uint32_t nearest[256];
  std::uint32_t bound = 0xFFFFFFFFu;
  for (std::uint32_t k = 0; k < n; ++k) {
    std::uint32_t e = s->entries[from[k]];
    std::int32_t c[3] = {static_cast<std::int32_t>((e >> 16) & 0xFF),
                         static_cast<std::int32_t>((e >> 8) & 0xFF),
                         static_cast<std::int32_t>(e & 0xFF)};
    std::uint32_t nearSum = 0, farSum = 0;
    for (int a = 0; a < 3; ++a) {
      std::uint32_t nd, fd;
      AxisRange(c[a], lo[a], lo[a] + span, &nd, &fd);
      nearSum += nd;
      farSum += fd;
    }
    nearest[k] = nearSum;
    if (farSum < bound) bound = farSum;
  }
  std::uint32_t count = 0;
  for (std::uint32_t k = 0; k < n; ++k)
    if (nearest[k] <= bound) out[count++] = from[k];
  return count;
}

// The entries that can be nearest somewhere in a region, built on first use;
// null while another thread builds them.
const std::uint8_t* RegionList(PaletteSearch* s, std::uint32_t region, std::uint32_t* n) {
  std::atomic_ref<std::uint32_t> slot(s->regionCount[region]);
  std::uint8_t* list = s->regionLists + static_cast<std::size_t>(region) * 256;
  std::uint32_t count = slot.load(std::memory_order_acquire);
  if (count == kUnbuilt &&
      slot.compare_exchange_strong(count, kBuilding, std::memory_order_acquire)) {
    constexpr unsigned kAxisBits = 8 - kRegionBits;
    constexpr std::uint32_t kAxisMask = kAxisRegions - 1;
    const std::int32_t lo[3] = {
        static_cast<std::int32_t>((region >> (2 * kAxisBits)) & kAxisMask) << kRegionBits,
        static_cast<std::int32_t>((region >> kAxisBits) & kAxisMask) << kRegionBits,
        static_cast<std::int32_t>(region & kAxisMask) << kRegionBits};
    count = Survivors(s, kEveryEntry.v, s->entryCount, lo, (1 << kRegionBits) - 1, list);
    slot.store(count, std::memory_order_release);
  }
  if (count > 256) return nullptr;
  *n = count;
  return list;
}

// The block that answers for a cell, writing a block of its own when more
// than one entry can be nearest inside it.
std::uint32_t BuildCell(PaletteSearch* s, std::uint32_t cell) {
  constexpr unsigned kAxisBits = 8 - kCellBits;
  constexpr std::uint32_t kAxisMask = kAxisCells - 1;
  constexpr std::int32_t kSpan = (1 << kCellBits) - 1;
  const std::int32_t lo[3] = {
      static_cast<std::int32_t>((cell >> (2 * kAxisBits)) & kAxisMask) << kCellBits,
      static_cast<std::int32_t>((cell >> kAxisBits) & kAxisMask) << kCellBits,
      static_cast<std::int32_t>(cell & kAxisMask) << kCellBits};
  constexpr unsigned kDown = kRegionBits - kCellBits;
  constexpr std::uint32_t kRegionMask = kAxisRegions - 1;
  const std::uint32_t region =
      (((cell >> (2 * kAxisBits + kDown)) & kRegionMask) << (2 * (8 - kRegionBits))) |
      (((cell >> (kAxisBits + kDown)) & kRegionMask) << (8 - kRegionBits)) |
      ((cell >> kDown) & kRegionMask);
  std::uint32_t n = 0;
  const std::uint8_t* from = RegionList(s, region, &n);
  if (!from) {
    from = kEveryEntry.v;
    n = s->entryCount;
  }
  std::uint8_t keep[256];
  const std::uint32_t count = Survivors(s, from, n, lo, kSpan, keep);
  if (count == 1) return s->entries[keep[0]] >> 24;
  std::uint32_t candidates[256];
  for (std::uint32_t k = 0; k < count; ++k) candidates[k] = s->entries[keep[k]];
  const std::uint32_t own =
      std::atomic_ref<std::uint32_t>(s->blocksUsed).fetch_add(1, std::memory_order_relaxed);
  std::uint8_t* block = s->blocks + static_cast<std::size_t>(own) * 64;
  for (std::int32_t dr = 0; dr <= kSpan; ++dr)
    for (std::int32_t dg = 0; dg <= kSpan; ++dg)
      for (std::int32_t db = 0; db <= kSpan; ++db)
        block[(dr << 4) | (dg << 2) | db] =
            ScanEntries(candidates, count, lo[0] + dr, lo[1] + dg, lo[2] + db);
  return own;
}

}  // namespace

PaletteSearch::~PaletteSearch() { ScratchFree(memory); }

Result PaletteSearchInit(PaletteSearch* s, const RgbQuad* table, std::uint32_t count) {
  if (count > 256) count = 256;
  s->entryCount = 0;
  // A repeated colour can never win over its first occurrence.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t rgb = (std::uint32_t{table[i].rgbRed} << 16) |
                        (std::uint32_t{table[i].rgbGreen} << 8) | table[i].rgbBlue;
    bool seen = false;
    for (std::uint32_t j = 0; j < s->entryCount && !seen; ++j)
      seen = (s->entries[j] & 0xFFFFFF) == rgb;
    if (!seen) s->entries[s->entryCount++] = (i << 24) | rgb;
  }
  ScratchFree(s->memory);
  s->memory = ScratchAlloc((kCells + kRegions) * sizeof(std::uint32_t) +
                           std::size_t{kPaletteBlocks} * 64 + std::size_t{kRegions} * 256);
  if (!s->memory) return Result::Memory;
  s->cellBlock = static_cast<std::uint32_t*>(s->memory);
  s->regionCount = s->cellBlock + kCells;
  s->blocks = reinterpret_cast<std::uint8_t*>(s->regionCount + kRegions);
  s->regionLists = s->blocks + std::size_t{kPaletteBlocks} * 64;
  std::fill(s->cellBlock, s->cellBlock + kCells, kUnbuilt);
  std::fill(s->regionCount, s->regionCount + kRegions, kUnbuilt);
  for (std::uint32_t i = 0; i < 256; ++i) std::memset(s->blocks + i * 64, static_cast<int>(i), 64);
  s->blocksUsed = 256;
  return Result::Ok;
}

std::uint8_t PaletteSearchSlow(PaletteSearch* s, std::uint32_t colour) {
  // An empty table leaves every cell unbuilt: its answer is entry 0.
  if (s->entryCount == 0) return 0;
  const std::uint32_t cell = PaletteCell(colour);
  std::atomic_ref<std::uint32_t> slot(s->cellBlock[cell]);
  std::uint32_t block = kUnbuilt;
  if (slot.compare_exchange_strong(block, kBuilding, std::memory_order_acquire)) {
    block = BuildCell(s, cell);
    slot.store(block, std::memory_order_release);
  } else if (block == kBuilding) {
    // Another thread is building the cell: this one colour is answered alone.
    return ScanEntries(s->entries, s->entryCount, static_cast<std::int32_t>(colour >> 16),
                       static_cast<std::int32_t>((colour >> 8) & 0xFF),
                       static_cast<std::int32_t>(colour & 0xFF));
  }
  return s->blocks[static_cast<std::size_t>(block) * 64 + PlaceInCell(colour)];
}

std::uint32_t PaletteSearchOwnBlocks(const PaletteSearch* s) { return s->blocksUsed - 256; }

}  // namespace zel

#include "transforms/palette_search.h"

#include <algorithm>
#include <cstring>

namespace zel {

namespace {

constexpr unsigned kCellBits = 2;
constexpr std::uint32_t kAxisCells = 256u >> kCellBits;
constexpr std::uint32_t kCells = kAxisCells * kAxisCells * kAxisCells;
static_assert(kCells == kPaletteCells);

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
std::uint8_t ScanEntries(const std::uint32_t* list, std::uint32_t n, std::int32_t r,
                         std::int32_t g, std::int32_t b) {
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

// Keeps every entry whose nearest point of the cell is no farther than the
// smallest farthest point of any entry: no other entry can be nearest to, or
// tie with the nearest for, a colour inside the cell.
void BuildCell(PaletteSearch* s, std::uint32_t cell) {
  constexpr unsigned kAxisBits = 8 - kCellBits;
  constexpr std::uint32_t kAxisMask = kAxisCells - 1;
  constexpr std::int32_t kSpan = (1 << kCellBits) - 1;
  std::int32_t lo[3] = {static_cast<std::int32_t>((cell >> (2 * kAxisBits)) & kAxisMask) << kCellBits,
                        static_cast<std::int32_t>((cell >> kAxisBits) & kAxisMask) << kCellBits,
                        static_cast<std::int32_t>(cell & kAxisMask) << kCellBits};
  std::uint32_t nearest[256];
  std::uint32_t bound = 0xFFFFFFFFu;
  for (std::uint32_t i = 0; i < s->entryCount; ++i) {
    std::uint32_t e = s->entries[i];
    std::int32_t c[3] = {static_cast<std::int32_t>((e >> 16) & 0xFF),
                         static_cast<std::int32_t>((e >> 8) & 0xFF),
                         static_cast<std::int32_t>(e & 0xFF)};
    std::uint32_t nearSum = 0, farSum = 0;
    for (int a = 0; a < 3; ++a) {
      std::uint32_t n, f;
      AxisRange(c[a], lo[a], lo[a] + kSpan, &n, &f);
      nearSum += n;
      farSum += f;
    }
    nearest[i] = nearSum;
    if (farSum < bound) bound = farSum;
  }
  std::uint32_t candidates[256];
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < s->entryCount; ++i)
    if (nearest[i] <= bound) candidates[count++] = s->entries[i];
  if (count == 1) {
    s->cellBlock[cell] = candidates[0] >> 24;
    return;
  }
  std::uint8_t* block = s->blocks + static_cast<std::size_t>(s->blocksUsed) * 64;
  for (std::int32_t dr = 0; dr <= kSpan; ++dr)
    for (std::int32_t dg = 0; dg <= kSpan; ++dg)
      for (std::int32_t db = 0; db <= kSpan; ++db)
        block[(dr << 4) | (dg << 2) | db] =
            ScanEntries(candidates, count, lo[0] + dr, lo[1] + dg, lo[2] + db);
  s->cellBlock[cell] = s->blocksUsed++;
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
  s->memory = ScratchAlloc(kCells * sizeof(std::uint32_t) + std::size_t{kPaletteBlocks} * 64);
  if (!s->memory) return Result::Memory;
  s->cellBlock = static_cast<std::uint32_t*>(s->memory);
  s->blocks = reinterpret_cast<std::uint8_t*>(s->cellBlock + kCells);
  std::fill(s->cellBlock, s->cellBlock + kCells, kUnbuilt);
  for (std::uint32_t i = 0; i < 256; ++i) std::memset(s->blocks + i * 64, static_cast<int>(i), 64);
  s->blocksUsed = 256;
  return Result::Ok;
}

std::uint8_t PaletteSearchSlow(PaletteSearch* s, std::uint32_t colour) {
  // An empty table leaves every cell unbuilt: its answer is entry 0.
  if (s->entryCount == 0) return 0;
  BuildCell(s, PaletteCell(colour));
  return PaletteSearchFind(s, colour);
}

}  // namespace zel

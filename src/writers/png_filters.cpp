#include "writers/png_filters.h"

#include <cstddef>
#include <cstdlib>

#include "platform/parallel.h"

namespace zel {
namespace {

// A filtered byte's weight: its distance from zero, the byte read as signed
// (0x80 weighs 128).
inline unsigned Cost(int v) { return static_cast<unsigned>(std::abs(static_cast<std::int8_t>(v))); }

inline int Paeth(int a, int b, int c) {
  const int p = b - c, q = a - c;
  const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// The five sums over bytes [begin, end) of a row; a byte before the row's
// first pixel, and every byte of the row above the first row, is zero.
struct Sums {
  std::uint64_t none = 0, sub = 0, up = 0, avg = 0, paeth = 0;
};

template <unsigned Bpp, bool InvertAlpha>
inline int ByteAt(const std::uint8_t* row, std::size_t i) {
  const int v = row[i];
  return InvertAlpha && i % Bpp == 3 ? 255 - v : v;
}

// Any row, any byte: the plain form, for the row edges and inverted alpha.
template <unsigned Bpp, bool InvertAlpha>
void AddSums(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t begin, std::size_t end,
             Sums* s) {
  for (std::size_t i = begin; i < end; ++i) {
    const int x = ByteAt<Bpp, InvertAlpha>(cur, i);
    const int a = i >= Bpp ? ByteAt<Bpp, InvertAlpha>(cur, i - Bpp) : 0;
    const int b = prev ? ByteAt<Bpp, InvertAlpha>(prev, i) : 0;
    const int c = prev && i >= Bpp ? ByteAt<Bpp, InvertAlpha>(prev, i - Bpp) : 0;
    s->none += Cost(x);
    s->sub += Cost(x - a);
    s->up += Cost(x - b);
    s->avg += Cost(x - ((a + b) >> 1));
    s->paeth += Cost(x - Paeth(a, b, c));
  }
}

// Bytes from Bpp on of a row with a row above, without branches so that the
// compiler can take many bytes a step; 32-bit sums over spans short enough
// that they cannot overflow.
template <unsigned Bpp>
void AddInnerSums(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t begin,
                  std::size_t end, Sums* s) {
  constexpr std::size_t kSpan = std::size_t{1} << 23;  // 2^23 bytes of at most 128
  for (std::size_t from = begin; from < end; from += kSpan) {
    const std::size_t to = end - from > kSpan ? from + kSpan : end;
    std::uint32_t none = 0, sub = 0, up = 0, avg = 0, paeth = 0;
    for (std::size_t i = from; i < to; ++i) {
      const int x = cur[i], a = cur[i - Bpp], b = prev[i], c = prev[i - Bpp];
      none += Cost(x);
      sub += Cost(x - a);
      up += Cost(x - b);
      avg += Cost(x - ((a + b) >> 1));
      paeth += Cost(x - Paeth(a, b, c));
    }
    s->none += none, s->sub += sub, s->up += up, s->avg += avg, s->paeth += paeth;
  }
}

template <unsigned Bpp, bool InvertAlpha>
std::uint8_t ChooseRow(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes) {
  Sums s;
  if (InvertAlpha || !prev || bytes <= Bpp) {
    AddSums<Bpp, InvertAlpha>(cur, prev, 0, bytes, &s);
  } else {
    AddSums<Bpp, false>(cur, prev, 0, Bpp, &s);
    AddInnerSums<Bpp>(cur, prev, Bpp, bytes, &s);
  }
  // libpng's order, and a later filter only when strictly lighter.
  std::uint8_t best = 0;
  std::uint64_t least = s.none;
  const std::uint64_t others[4] = {s.sub, s.up, s.avg, s.paeth};
  for (std::uint8_t f = 0; f < 4; ++f)
    if (others[f] < least) least = others[f], best = static_cast<std::uint8_t>(f + 1);
  return best;
}

template <unsigned Bpp, bool InvertAlpha>
void ChooseRows(const std::uint8_t* const* rows, std::int32_t width, std::int32_t height,
                unsigned threads, std::uint8_t* filters) {
  const std::size_t bytes = static_cast<std::size_t>(width) * Bpp;
  ForRowsInBands(height, static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height),
                 threads, [&](std::int32_t begin, std::int32_t end) {
                   for (std::int32_t y = begin; y < end; ++y)
                     filters[y] =
                         ChooseRow<Bpp, InvertAlpha>(rows[y], y ? rows[y - 1] : nullptr, bytes);
                 });
}

}  // namespace

void ChoosePngFilters(const std::uint8_t* const* rows, std::int32_t width, std::int32_t height,
                      unsigned bytesPerPixel, bool invertAlpha, unsigned threads,
                      std::uint8_t* filters) {
  if (bytesPerPixel == 4)
    invertAlpha ? ChooseRows<4, true>(rows, width, height, threads, filters)
                : ChooseRows<4, false>(rows, width, height, threads, filters);
  else
    ChooseRows<3, false>(rows, width, height, threads, filters);
}

}  // namespace zel

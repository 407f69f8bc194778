#include "transforms/area_scale.h"

#include <cstring>

#include "image/pixel16.h"
#include "transforms/palette_search.h"
#include "transforms/pixel_access.h"
#include "transforms/resample_job.h"
#include "transforms/scale.h"

namespace zel {

namespace {

// The shared shape, and how each axis's weights add up.
struct AreaJob : ResampleJob {
  bool shrinkX, shrinkY;
  std::uint64_t unitsX, unitsY;  // what one axis's weights of a pixel add up to
  std::uint64_t denominator;     // unitsX * unitsY
};

// Sums of weight * component stay below 2^63 while the product of the two
// axes' units stays within this.
constexpr std::uint64_t kMaxUnits = std::uint64_t{1} << 55;

// Result::Ok with the job ready, or with *bilinear set when no axis shrinks.
Result PrepareJob(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t w,
                  std::int32_t h, AreaJob* j, bool* bilinear) {
  *bilinear = false;
  if (const Result rc = CheckResample(dst, src, w, h); rc != Result::Ok) return rc;
  j->shrinkX = w < src->biWidth;
  j->shrinkY = h < src->biHeight;
  if (!j->shrinkX && !j->shrinkY) {
    *bilinear = true;
    return Result::Ok;
  }
  j->unitsX = static_cast<std::uint64_t>(j->shrinkX ? src->biWidth : w);
  j->unitsY = static_cast<std::uint64_t>(j->shrinkY ? src->biHeight : h);
  if (j->unitsX > kMaxUnits / j->unitsY) return Result::Failed;
  j->denominator = j->unitsX * j->unitsY;
  PrepareResample(dst, src, w, h, j);
  return Result::Ok;
}

// Stores pixel x from its components' means; indexed depths hand the mean
// colour to `nearest` (0x00RRGGBB in, table index out).
template <class Nearest>
inline void StoreMean(const AreaJob& j, std::uint8_t* row, std::int32_t x, const std::uint32_t* v,
                      Nearest&& nearest) {
  if (j.bits >= 24) {
    std::uint8_t* p = row + static_cast<std::size_t>(x) * j.components;
    for (unsigned c = 0; c < j.components; ++c) p[c] = static_cast<std::uint8_t>(v[c]);
  } else if (j.bits == 16) {
    Store16(j, row, x, v[0], v[1], v[2]);
  } else {
    PutIndex(row, x, j.bits, nearest((v[2] << 16) | (v[1] << 8) | v[0]));
  }
}

// Along one axis of size S in the source and d in the destination, the
// weight of source pixel s in destination pixel i. Shrinking, in units of
// 1/d source pixel, destination i spans [i S, (i + 1) S) and source s spans
// [s d, (s + 1) d): the weight is their overlap and the weights of i add up
// to S. Otherwise i sits at i S / d: whole part p, remainder r; the weights
// are d - r for p and r for p + 1 (the last pixel standing in past the
// edge), adding up to d.
struct AxisSpan {
  std::int32_t first, last;  // sources with a share in destination i
};

inline AxisSpan SpanOf(std::int32_t i, std::int32_t S, std::int32_t d) {
  const std::uint64_t lo = std::uint64_t(i) * std::uint64_t(S);
  if (d < S) {
    const std::uint64_t hi = lo + std::uint64_t(S);
    return {static_cast<std::int32_t>(lo / std::uint64_t(d)),
            static_cast<std::int32_t>((hi - 1) / std::uint64_t(d))};
  }
  const std::int32_t p = static_cast<std::int32_t>(lo / std::uint64_t(d));
  return {p, p + 1 < S ? p + 1 : S - 1};
}

inline std::uint64_t WeightOf(std::int32_t s, std::int32_t i, std::int32_t S, std::int32_t d) {
  const std::uint64_t lo = std::uint64_t(i) * std::uint64_t(S);
  if (d < S) {
    const std::uint64_t hi = lo + std::uint64_t(S);
    const std::uint64_t a = std::uint64_t(s) * std::uint64_t(d), b = a + std::uint64_t(d);
    const std::uint64_t from = a > lo ? a : lo, to = b < hi ? b : hi;
    return to > from ? to - from : 0;
  }
  const std::uint64_t p = lo / std::uint64_t(d), r = lo % std::uint64_t(d);
  const std::uint64_t near = p < std::uint64_t(S) - 1 ? p : std::uint64_t(S) - 1;
  const std::uint64_t far = p + 1 < std::uint64_t(S) - 1 ? p + 1 : std::uint64_t(S) - 1;
  std::uint64_t w = 0;
  if (std::uint64_t(s) == near) w += std::uint64_t(d) - r;
  if (std::uint64_t(s) == far) w += r;
  return w;
}

// One axis's weights laid out once: the taps of destination i are
// start[i] .. start[i + 1] - 1, each a source position and its weight.
struct AxisTaps {
  std::uint32_t* start;
  std::int32_t* source;
  std::uint32_t* weight;
};

// Taps one axis can need: a source pixel shares itself among at most two
// destination pixels when shrinking, a destination pixel blends two sources
// when growing.
inline std::uint64_t TapRoom(std::int32_t S, std::int32_t d) {
  return std::uint64_t(S) + 2 * std::uint64_t(d);
}

void BuildTaps(std::int32_t S, std::int32_t d, AxisTaps* t) {
  std::uint32_t n = 0;
  for (std::int32_t i = 0; i < d; ++i) {
    t->start[i] = n;
    const AxisSpan span = SpanOf(i, S, d);
    for (std::int32_t s = span.first; s <= span.last; ++s) {
      const std::uint64_t w = WeightOf(s, i, S, d);
      if (w == 0) continue;  // a whole position, or the edge's second tap
      t->source[n] = s;
      t->weight[n] = static_cast<std::uint32_t>(w);
      ++n;
    }
  }
  t->start[d] = n;
}

// floor(m / d) for a quotient of at most 255: estimated through the double
// reciprocal, which is off by at most one, and settled by integer checks, so
// the answer is exact whatever the platform's rounding.
inline std::uint32_t Quotient(std::uint64_t m, std::uint64_t d, double inverse) {
  std::uint64_t q = static_cast<std::uint64_t>(static_cast<double>(m) * inverse);
  while (q * d > m) --q;
  while ((q + 1) * d <= m) ++q;
  return static_cast<std::uint32_t>(q);
}

// Source rows summed across by the horizontal taps, kept while destination
// rows still use them: rows are asked for in rising order, so the older of
// the two is the one to replace.
class RowSums {
 public:
  RowSums(const AreaJob& j, const AxisTaps& cols, std::uint64_t* a, std::uint64_t* b,
          std::uint32_t* wide)
      : j_(j), cols_(cols), wide_(wide) {
    buf_[0] = a;
    buf_[1] = b;
  }

  const std::uint64_t* Get(std::int32_t row) {
    for (int i = 0; i < 2; ++i)
      if (tag_[i] == row) return buf_[i];
    const int slot = tag_[0] < tag_[1] ? 0 : 1;
    Sum(row, buf_[slot]);
    tag_[slot] = row;
    return buf_[slot];
  }

 private:
  void Sum(std::int32_t row, std::uint64_t* __restrict out) {
    const std::uint8_t* in = j_.SrcRow(row);
    const unsigned nc = j_.components;
    std::uint32_t* __restrict wide = wide_;
    if (j_.bits >= 24) {
      const std::size_t n = static_cast<std::size_t>(j_.srcW) * nc;
      for (std::size_t i = 0; i < n; ++i) wide[i] = in[i];
    } else {
      for (std::int32_t x = 0; x < j_.srcW; ++x)
        FetchComponents(j_, in, x, wide + static_cast<std::size_t>(x) * nc);
    }
    if (nc == 3)
      Across<3>(wide, out);
    else
      Across<4>(wide, out);
  }

  // Fixed component counts keep the per-pixel copies inline.
  template <unsigned kNc>
  void Across(const std::uint32_t* __restrict wide, std::uint64_t* __restrict out) const {
    for (std::int32_t x = 0; x < j_.w; ++x) {
      std::uint64_t s[kNc] = {};
      for (std::uint32_t k = cols_.start[x]; k < cols_.start[x + 1]; ++k) {
        const std::uint64_t w = cols_.weight[k];
        const std::uint32_t* p = wide + static_cast<std::size_t>(cols_.source[k]) * kNc;
        for (unsigned c = 0; c < kNc; ++c) s[c] += w * p[c];
      }
      std::uint64_t* o = out + static_cast<std::size_t>(x) * kNc;
      for (unsigned c = 0; c < kNc; ++c) o[c] = s[c];
    }
  }

  const AreaJob& j_;
  const AxisTaps& cols_;
  std::uint64_t* buf_[2];
  std::uint32_t* wide_;
  std::int32_t tag_[2] = {-1, -1};
};

}  // namespace

Result ResampleAreaAverage(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t width,
                           std::int32_t height, unsigned threads) {
  AreaJob j;
  bool bilinear;
  Result rc = PrepareJob(dst, src, width, height, &j, &bilinear);
  if (rc != Result::Ok) return rc;
  if (bilinear) return ResampleBilinear(dst, src, width, height, threads);
  const unsigned nc = j.components;
  // Sizes in 64 bits: the products can pass what a 32-bit size_t holds.
  const std::uint64_t roomX = TapRoom(j.srcW, j.w), roomY = TapRoom(j.srcH, j.h);
  const std::uint64_t tapBytes = (std::uint64_t(j.w) + 1 + std::uint64_t(j.h) + 1) * 4 +
                                 (roomX + roomY) * (sizeof(std::int32_t) + sizeof(std::uint32_t));
  const std::uint64_t rowValues = std::uint64_t(j.w) * nc;
  const std::uint64_t rowBytes =
      3 * rowValues * sizeof(std::uint64_t) + std::uint64_t(j.srcW) * nc * sizeof(std::uint32_t);
  // Tap positions are counted in 32 bits.
  if (roomX > UINT32_MAX || roomY > UINT32_MAX) return Result::Memory;
  if (tapBytes > SIZE_MAX || rowBytes > SIZE_MAX) return Result::Memory;
  ScratchBuffer taps(static_cast<std::size_t>(tapBytes));
  ScratchBuffer rows(static_cast<std::size_t>(rowBytes));
  if (!taps || !rows) return Result::Memory;
  std::uint32_t* words = reinterpret_cast<std::uint32_t*>(taps.get());
  AxisTaps cols{words, nullptr, nullptr}, lines{nullptr, nullptr, nullptr};
  words += j.w + 1;
  lines.start = words;
  words += j.h + 1;
  cols.source = reinterpret_cast<std::int32_t*>(words);
  words += roomX;
  cols.weight = words;
  words += roomX;
  lines.source = reinterpret_cast<std::int32_t*>(words);
  words += roomY;
  lines.weight = words;
  BuildTaps(j.srcW, j.w, &cols);
  BuildTaps(j.srcH, j.h, &lines);
  std::uint64_t* sumA = reinterpret_cast<std::uint64_t*>(rows.get());
  std::uint64_t* sumB = sumA + rowValues;
  std::uint64_t* acc = sumB + rowValues;
  std::uint32_t* wide = reinterpret_cast<std::uint32_t*>(acc + rowValues);
  RowSums sums(j, cols, sumA, sumB, wide);
  PaletteSearch search;
  if (j.bits <= 8) {
    rc = PaletteSearchInit(&search, j.table, j.tableCount);
    if (rc != Result::Ok) return rc;
  }
  const std::size_t n = static_cast<std::size_t>(rowValues);
  const double inverse = 1.0 / static_cast<double>(j.denominator);
  const std::uint64_t half = j.denominator / 2;
  auto nearest = [&search](std::uint32_t colour) {
    return std::uint32_t{PaletteSearchFind(&search, colour)};
  };
  for (std::int32_t y = 0; y < j.h; ++y) {
    // Every destination row has at least one tap: the first sets the sums.
    std::uint32_t k = lines.start[y];
    {
      const std::uint64_t w = lines.weight[k];
      const std::uint64_t* __restrict row = sums.Get(lines.source[k]);
      for (std::size_t i = 0; i < n; ++i) acc[i] = w * row[i];
    }
    for (++k; k < lines.start[y + 1]; ++k) {
      const std::uint64_t w = lines.weight[k];
      const std::uint64_t* __restrict row = sums.Get(lines.source[k]);
      for (std::size_t i = 0; i < n; ++i) acc[i] += w * row[i];
    }
    std::uint8_t* out = j.DstRow(y);
    for (std::int32_t x = 0; x < j.w; ++x) {
      const std::uint64_t* sum = acc + static_cast<std::size_t>(x) * nc;
      std::uint32_t mean[4];
      for (unsigned c = 0; c < nc; ++c) mean[c] = Quotient(sum[c] + half, j.denominator, inverse);
      StoreMean(j, out, x, mean, nearest);
    }
  }
  return Result::Ok;
}

}  // namespace zel

#include "transforms/scale.h"

#include <cstdint>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "transforms/area_scale.h"
#include "transforms/palette_search.h"
#include "platform/parallel.h"
#include "transforms/pixel_access.h"
#include "transforms/resample_job.h"
#include "transforms/transforms.h"

namespace zel {

namespace {

// The shared shape, and each axis's step through the source.
struct ScaleJob : ResampleJob {
  double stepX, stepY;
};

Result PrepareJob(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t w,
                  std::int32_t h, ScaleJob* j) {
  if (const Result rc = CheckResample(dst, src, w, h); rc != Result::Ok) return rc;
  PrepareResample(dst, src, w, h, j);
  j->stepX = 1.0 / (static_cast<double>(w) / static_cast<double>(j->srcW));
  j->stepY = 1.0 / (static_cast<double>(h) / static_cast<double>(j->srcH));
  return Result::Ok;
}

// Position of a destination column or row in the source: the whole part
// clamped to the last pixel for the far neighbour, and the two weights.
struct Tap {
  std::int32_t near, far;
  double frac, rest;  // f and 1 - f
};

inline Tap MakeTap(double pos, std::int32_t size) {
  std::int32_t whole = static_cast<std::int32_t>(pos);
  Tap t;
  t.frac = pos - whole;
  t.rest = 1 - t.frac;
  t.near = whole < size - 1 ? whole : size - 1;
  t.far = whole + 1 < size - 1 ? whole + 1 : size - 1;
  return t;
}

}  // namespace

namespace {

// Byte values as doubles, so that widening a row is a table read.
struct ByteDoubles {
  double v[256];
  constexpr ByteDoubles() : v() {
    for (int i = 0; i < 256; ++i) v[i] = i;
  }
};
constexpr ByteDoubles kByteDouble;

// The separable form of the same expression: ((1 - fx) A + fx B) depends only
// on the source row and the column, so each source row is blended across once
// and kept while destination rows still use it; each destination row then
// blends two such rows as (top) (1 - fy) + (bottom) fy, in the same order.
class RowBlender {
 public:
  RowBlender(const ScaleJob& j, const Tap* cols, double* bufA, double* bufB, double* wide)
      : j_(j), cols_(cols), wide_(wide) {
    buf_[0] = bufA;
    buf_[1] = bufB;
  }

  // Blended row for source row `row`, computing it unless kept; `keep` names a
  // row that must stay (or -1).
  const double* Get(std::int32_t row, std::int32_t keep) {
    for (int i = 0; i < 2; ++i)
      if (tag_[i] == row) return buf_[i];
    int slot = tag_[0] == keep ? 1 : 0;
    Blend(row, buf_[slot]);
    tag_[slot] = row;
    return buf_[slot];
  }

 private:
  void Blend(std::int32_t row, double* __restrict out) {
    const std::uint8_t* in = j_.SrcRow(row);
    const unsigned nc = j_.components;
    double* __restrict wide = wide_;
    // The source row's components as doubles, once per source row.
    if (j_.bits >= 24) {
      const std::size_t n = static_cast<std::size_t>(j_.srcW) * nc;
      for (std::size_t i = 0; i < n; ++i) wide[i] = kByteDouble.v[in[i]];
    } else {
      for (std::int32_t x = 0; x < j_.srcW; ++x)
        FetchComponents(j_, in, x, wide + static_cast<std::size_t>(x) * nc);
    }
    if (nc == 3) {
      for (std::int32_t x = 0; x < j_.w; ++x) {
        const Tap& t = cols_[x];
        const double* a = wide + static_cast<std::size_t>(t.near) * 3;
        const double* b = wide + static_cast<std::size_t>(t.far) * 3;
        double* o = out + static_cast<std::size_t>(x) * 3;
        o[0] = t.rest * a[0] + t.frac * b[0];
        o[1] = t.rest * a[1] + t.frac * b[1];
        o[2] = t.rest * a[2] + t.frac * b[2];
      }
    } else {
      for (std::int32_t x = 0; x < j_.w; ++x) {
        const Tap& t = cols_[x];
        const double* a = wide + static_cast<std::size_t>(t.near) * 4;
        const double* b = wide + static_cast<std::size_t>(t.far) * 4;
        double* o = out + static_cast<std::size_t>(x) * 4;
        for (unsigned c = 0; c < 4; ++c) o[c] = t.rest * a[c] + t.frac * b[c];
      }
    }
  }

  const ScaleJob& j_;
  const Tap* cols_;
  double* buf_[2];
  double* wide_;
  std::int32_t tag_[2] = {-1, -1};
};

}  // namespace

namespace {

// The vertical step of a row: (top) gy + (bottom) fy per value, each product
// rounded, then the sum, then cut toward zero, as the scalar expression does;
// Out is std::uint8_t (the low byte kept) or std::int32_t. With bottom null,
// the top row alone (gy 1, fy 0 would give the same values).
template <class Out>
void VerticalStep(const double* __restrict top, const double* __restrict bottom, double gy,
                  double fy, Out* __restrict out, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Two values per register; the same roundings in the same order.
  const __m128d g = _mm_set1_pd(gy), f = _mm_set1_pd(fy);
  auto value = [&](std::size_t k) {
    __m128d v = _mm_loadu_pd(top + k);
    if (bottom) v = _mm_add_pd(_mm_mul_pd(v, g), _mm_mul_pd(_mm_loadu_pd(bottom + k), f));
    return _mm_cvttpd_epi32(v);  // two 32-bit integers in the low half
  };
  auto four = [&](std::size_t k) { return _mm_unpacklo_epi64(value(k), value(k + 2)); };
  if constexpr (sizeof(Out) == 1) {
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    for (; i + 16 <= n; i += 16) {
      __m128i a = _mm_and_si128(four(i), lowByte), b = _mm_and_si128(four(i + 4), lowByte);
      __m128i c = _mm_and_si128(four(i + 8), lowByte), d = _mm_and_si128(four(i + 12), lowByte);
      // Every lane is 0..255 now, so the saturating packs change nothing.
      __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
  } else {
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), four(i));
  }
#endif
  for (; i < n; ++i) {
    const std::int32_t v =
        static_cast<std::int32_t>(bottom ? top[i] * gy + bottom[i] * fy : top[i]);
    out[i] = static_cast<Out>(v);
  }
}

// What the bands of one scaling share: the job, the column taps and the
// palette search, all read-only while the bands run (the search builds its
// cells safely from any thread).
struct ScaleShared {
  const ScaleJob* j;
  const Tap* tap;
  bool allWhole;  // every column weight 0
  PaletteSearch* search;
  std::size_t rowValues, srcValues;
};

// Destination rows [y0, y1) with the band's own working rows at `work`.
void ScaleRows(const ScaleShared& sh, unsigned char* work, std::int32_t y0, std::int32_t y1) {
  const ScaleJob& j = *sh.j;
  const Tap* tap = sh.tap;
  const bool indexed = j.bits <= 8;
  const bool bytes = j.bits >= 24;
  const unsigned nc = j.components;
  const std::size_t rowValues = sh.rowValues;
  double* blendA = reinterpret_cast<double*>(work);
  double* blendB = blendA + rowValues;
  double* wide = blendB + rowValues;
  std::int32_t* result = reinterpret_cast<std::int32_t*>(wide + sh.srcValues);
  RowBlender blender(j, tap, blendA, blendB, wide);
  // Indexed images place rows by a running sum: replayed up to the band's
  // first row so that every band sees the same positions as one pass would.
  double runY = 0.0;
  if (indexed)
    for (std::int32_t y = 0; y < y0; ++y) runY += j.stepY;
  for (std::int32_t y = y0; y < y1; ++y) {
    Tap v = MakeTap(indexed ? runY : y * j.stepY, j.srcH);
    runY += j.stepY;
    std::uint8_t* __restrict out = j.DstRow(y);
    if (bytes && v.frac == 0.0 && sh.allWhole) {
      // Both weights 0: 1 * A + 0 * B is exactly A, so the pixel is A's.
      const std::uint8_t* in = j.SrcRow(v.near);
      for (std::int32_t x = 0; x < j.w; ++x) {
        const std::uint8_t* a = in + static_cast<std::size_t>(tap[x].near) * nc;
        for (unsigned c = 0; c < nc; ++c) out[static_cast<std::size_t>(x) * nc + c] = a[c];
      }
      continue;
    }
    const double* top = blender.Get(v.near, v.frac != 0.0 ? v.far : -1);
    // With weight 0 below, 1 - 0 = 1 and bottom * 0 adds nothing: the top row as it is.
    const double* bottom = v.frac != 0.0 ? blender.Get(v.far, v.near) : nullptr;
    if (bytes) {
      VerticalStep(top, bottom, v.rest, v.frac, out, rowValues);
      continue;
    }
    VerticalStep(top, bottom, v.rest, v.frac, result, rowValues);
    if (j.bits == 16) {
      for (std::int32_t x = 0; x < j.w; ++x)
        Store16(j, out, x, static_cast<std::uint32_t>(result[3 * x]),
                static_cast<std::uint32_t>(result[3 * x + 1]),
                static_cast<std::uint32_t>(result[3 * x + 2]));
    } else {
      const PaletteLookup nearest(sh.search);
      for (std::int32_t x = 0; x < j.w; ++x) {
        struct {
          std::uint32_t blue, green, red;
        } c = {static_cast<std::uint32_t>(result[3 * x]),
               static_cast<std::uint32_t>(result[3 * x + 1]),
               static_cast<std::uint32_t>(result[3 * x + 2])};
        PutIndex(out, x, j.bits, nearest(c));
      }
    }
  }
}

}  // namespace

Result ResampleBilinear(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t width,
                        std::int32_t height, unsigned threads) {
  ScaleJob j;
  Result rc = PrepareJob(dst, src, width, height, &j);
  if (rc != Result::Ok) return rc;
  const bool indexed = j.bits <= 8;
  const unsigned nc = j.components;
  // Worked out in 64 bits: a wide 1-bit destination is a small image whose
  // working rows can still pass what a 32-bit size_t holds. Each band's
  // working rows start on a cache line of their own.
  const std::uint64_t wideRow = std::uint64_t(j.w) * nc;
  const std::uint64_t wideSrc = std::uint64_t(j.srcW) * nc;
  const std::uint64_t colBytes = std::uint64_t(j.w) * sizeof(Tap);
  const std::uint64_t rowBytes =
      ((2 * wideRow + wideSrc) * sizeof(double) + wideRow * sizeof(std::int32_t) + 63) &
      ~std::uint64_t{63};
  if (colBytes > SIZE_MAX || rowBytes > SIZE_MAX) return Result::Memory;
  unsigned bands = RowBandCount(j.h, std::uint64_t(j.w) * std::uint64_t(j.h), threads);
  if (rowBytes * bands > SIZE_MAX) bands = 1;
  ScratchBuffer cols(static_cast<std::size_t>(colBytes));
  if (!cols) return Result::Memory;
  // Working rows for every band, or for one when that much cannot be had.
  std::unique_ptr<unsigned char, void (*)(void*)> rows(
      static_cast<unsigned char*>(ScratchAlloc(static_cast<std::size_t>(rowBytes * bands))),
      ScratchFree);
  if (!rows && bands > 1) {
    bands = 1;
    rows.reset(static_cast<unsigned char*>(ScratchAlloc(static_cast<std::size_t>(rowBytes))));
  }
  if (!rows) return Result::Memory;
  unsigned char* work = rows.get();
  Tap* tap = reinterpret_cast<Tap*>(cols.get());
  double run = 0.0;
  bool allWhole = true;
  for (std::int32_t x = 0; x < j.w; ++x) {
    tap[x] = MakeTap(indexed ? run : x * j.stepX, j.srcW);
    if (tap[x].frac != 0.0) allWhole = false;
    run += j.stepX;
  }
  PaletteSearch search;
  if (indexed) {
    rc = PaletteSearchInit(&search, j.table, j.tableCount);
    if (rc != Result::Ok) return rc;
  }
  const ScaleShared shared = {&j,
                              tap,
                              allWhole,
                              &search,
                              static_cast<std::size_t>(wideRow),
                              static_cast<std::size_t>(wideSrc)};
  auto band = [&](unsigned b, std::int32_t y0, std::int32_t y1) {
    ScaleRows(shared, work + static_cast<std::size_t>(rowBytes) * b, y0, y1);
  };
  ForEachRowBand(j.h, bands, band);
  return Result::Ok;
}

Result ScaleDIB(BitmapInfoHeader* dst, const BitmapInfoHeader* src, std::int32_t width,
                std::int32_t height, int method, unsigned threads) {
  if (!src || !dst) return Result::Lock;
  if (width <= 0 || width > dst->biWidth || height <= 0 || height > dst->biHeight)
    return Result::NothingWidth;
  if (src->biBitCount != dst->biBitCount) return Result::Depth;
  if (method == kScaleAreaAverage) return ResampleAreaAverage(dst, src, width, height, threads);
  if (method != kScaleBilinear) return Result::Failed;
  return ResampleBilinear(dst, src, width, height, threads);
}

}  // namespace zel

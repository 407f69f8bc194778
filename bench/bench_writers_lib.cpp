// PNG, JPEG and TIFF writers on a 4096 x 3072 24-bit image, each beside the
// bare library call on the same rows (the floor), so the writers' own cost
// (file layer, setup, row conversion) shows as the difference; the writers
// with work in row bands (PNG, PCX) at one thread and at all.
#include <benchmark/benchmark.h>
#include <png.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench_threads.h"
#include "writers/options.h"
#include "image/dib.h"
#include "image/image.h"
#include "platform/memory.h"
#include "writers/format_table.h"
#include "writers/out_file.h"
#include "writers/writers.h"

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 3072;
constexpr double kMegapixels = double(kWidth) * kHeight / 1e6;

// A photograph-like picture: smooth gradients with a little noise. Made once.
struct Picture {
  // owner keeps the block alive; image points into it and is what the writers read, so it is valid
  // only while owner lives.
  zel::Image owner;
  zel::BitmapInfoHeader* image = nullptr;
  std::uint32_t stride = 0;
  // topFirst serves the PNG and JPEG floors, which take the DIB's bytes as they are; rgb is a
  // packed copy with red first for the TIFF floor, which declares plain RGB.
  std::vector<const std::uint8_t*> topFirst;  // row pointers, top row first
  std::vector<std::uint8_t> rgb;              // the rows in RGB order, top row first

  Picture() {
    owner = zel::AllocImage(kWidth, kHeight, 24, zel::kModelLimits);
    image = owner.get();
    stride = zel::DIBStride(kWidth, 24);
    std::uint8_t* bits = zel::DIBBits(image);
    // A fixed-seed linear congruential step per pixel, so every run writes the same bytes; the top
    // three bits less four give noise from -4 to 3.
    std::uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* row = bits + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        int noise = static_cast<int>(seed >> 29) - 4;
        auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
        // In a 24-bit DIB the bytes are blue, green and red: blue rises across, green with the
        // stored row, and red steps every 32 pixels along the diagonal, reaching at most 7166 / 32
        // = 223, so the modulo never wraps.
        row[3 * x] = clamp(x * 255 / kWidth + noise);
        row[3 * x + 1] = clamp(y * 255 / kHeight + noise);
        row[3 * x + 2] = clamp(((x + y) / 32) % 256 + noise);
      }
    }
    rgb.resize(static_cast<std::size_t>(kWidth) * 3 * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      // Stored rows are taken as bottom-up, so output row 0 reads stored row 3071.
      const std::uint8_t* row = bits + static_cast<std::size_t>(kHeight - 1 - y) * stride;
      topFirst.push_back(row);
      std::uint8_t* out = &rgb[static_cast<std::size_t>(y) * kWidth * 3];
      for (int x = 0; x < kWidth; ++x) {
        // Bytes 0 and 2 trade places, turning each blue-green-red pixel into red-green-blue.
        out[3 * x] = row[3 * x + 2];
        out[3 * x + 1] = row[3 * x + 1];
        out[3 * x + 2] = row[3 * x];
      }
    }
  }
};

// Kept to the end of the process: the block table may be gone before a
// static's destructor would run.
const Picture& ThePicture() {
  // The first call builds both copies, each about 36 MiB (4096 x 3072 x 3 bytes); every benchmark
  // calls this before its timed loop, so the build is never timed.
  static const Picture& p = *new Picture;
  return p;
}

std::string OutPath(const char* name) { return std::string("/tmp/zel_bench_") + name; }

// A writer with its output opened on path and finished, as a save does
// (without the temporary name beside the target).
template <class Writer, class... Args>
zel::Result WriteTo(const std::string& path, zel::FileAccess access, Writer write, Args... args) {
  zel::OutFile out;
  out.Open(path.c_str(), access);
  // write gets the open OutFile and the remaining arguments, copied on each call, and Finish
  // receives its result; what Finish returns is the benchmark's result.
  return out.Finish(write(out, args...));
}

void Report(benchmark::State& state) {
  // kIsRate divides by the run's time: 40 iterations in 4 s give 40 x 12.58 / 4, about 126 MP/s.
  state.counters["MP/s"] =
      benchmark::Counter(double(state.iterations()) * kMegapixels, benchmark::Counter::kIsRate);
}

// ---- PNG ----

// Arguments: level, threads (the filter choice runs in row bands).
void BM_PngWriter(benchmark::State& state) {
  const Picture& p = ThePicture();
  // Sets the transform thread count from range(1) and puts it back to 0 when the function returns,
  // after the timed loop.
  zelbench::Threads threads(state, 1);
  std::string path = OutPath("w.png");
  for (auto _ : state)
    if (WriteTo(path, zel::FileAccess::Write, zel::WritePngFile, p.image, 0,
                static_cast<int>(state.range(0)), 0u) != zel::Result::Ok)
      state.SkipWithError("write failed");
  Report(state);
}

// Error handler for the floor: it jumps back to the setjmp in PngFloorOnce, so a libpng error ends
// that write with ok still false.
void PngQuiet(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool PngFloorOnce(const Picture& p, const char* path, int level) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngQuiet, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  // setjmp gives 0 on the way in and non-zero after PngQuiet's jump, which skips the rest of the
  // write.
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    // With BGR order set, libpng reads the DIB's rows as they stand, so the floor does no row
    // conversion of its own.
    png_set_bgr(png);
    png_write_rows(png, const_cast<png_bytepp>(p.topFirst.data()), kHeight);
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // The write struct is freed and the file closed on both paths; true needs a clean close and a
  // finished write.
  return std::fclose(f) == 0 && ok;
}

void BM_PngFloor(benchmark::State& state) {
  const Picture& p = ThePicture();
  std::string path = OutPath("f.png");
  for (auto _ : state)
    if (!PngFloorOnce(p, path.c_str(), static_cast<int>(state.range(0))))
      state.SkipWithError("write failed");
  Report(state);
}

// ---- JPEG ----

void BM_JpegWriter(benchmark::State& state) {
  const Picture& p = ThePicture();
  std::string path = OutPath("w.jpg");
  for (auto _ : state)
    if (WriteTo(path, zel::FileAccess::Write, zel::WriteJpegFile, p.image,
                static_cast<int>(state.range(0)), 0) != zel::Result::Ok)
      state.SkipWithError("write failed");
  Report(state);
}

bool JpegFloorOnce(const Picture& p, const char* path, int quality) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  // JCS_EXT_BGR lets the library take the DIB's blue-green-red rows directly, as the PNG floor
  // does.
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // next_scanline advances by the rows each jpeg_write_scanlines call takes, so the loop feeds one
  // row at a time, top first, until all 3072 are in.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(p.topFirst[cinfo.next_scanline]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

void BM_JpegFloor(benchmark::State& state) {
  const Picture& p = ThePicture();
  std::string path = OutPath("f.jpg");
  for (auto _ : state)
    if (!JpegFloorOnce(p, path.c_str(), static_cast<int>(state.range(0))))
      state.SkipWithError("write failed");
  Report(state);
}

// ---- PCX (no library floor: the format is ours) ----

// Argument: threads (rows are encoded in row bands).
void BM_PcxWriter(benchmark::State& state) {
  const Picture& p = ThePicture();
  zelbench::Threads threads(state, 0);
  std::string path = OutPath("w.pcx");
  for (auto _ : state)
    if (WriteTo(path, zel::FileAccess::Write, zel::WritePcxFile, p.image, 0u) != zel::Result::Ok)
      state.SkipWithError("write failed");
  Report(state);
}

// ---- TIFF ----

constexpr std::int32_t kTiffOptions[] = {zel::kTiffUncompressed, zel::kTiffPackBits,
                                         zel::kTiffDeflate, zel::kTiffJpeg};
// Read at the same index as kTiffOptions and kTiffNames; DenseRange(0, 3) below walks all four.
constexpr std::uint16_t kTiffFields[] = {COMPRESSION_NONE, COMPRESSION_PACKBITS, 32946,
                                         COMPRESSION_JPEG};
constexpr const char* kTiffNames[] = {"none", "packbits", "deflate", "jpeg"};
// Writer and floor get the same JPEG quality and deflate level, so both do the same compression
// work.
constexpr int kTiffJpegQuality = 75;
constexpr int kTiffDeflateLevel = 7;

void BM_TiffWriter(benchmark::State& state) {
  const Picture& p = ThePicture();
  const std::int32_t option = kTiffOptions[state.range(0)];
  state.SetLabel(kTiffNames[state.range(0)]);
  std::string path = OutPath("w.tif");
  for (auto _ : state)
    if (WriteTo(path, zel::FindFormat(zel::kFormatTiff)->access, zel::WriteTiffFile, p.image,
                option, kTiffJpegQuality, kTiffDeflateLevel) != zel::Result::Ok)
      state.SkipWithError("write failed");
  Report(state);
}

// Drops libtiff's errors and warnings; failures still show through the return values TiffFloorOnce
// checks.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The bare library on rows already in TIFF order.
bool TiffFloorOnce(const Picture& p, const char* path, std::uint16_t compression) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffQuiet, nullptr);
  TIFF* tif = TIFFOpenExt(path, "w", opts);
  TIFFOpenOptionsFree(opts);
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0);
  // A rows-per-strip value above the image's 3072 rows asks for a single strip.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t{0xFFFFFFFF});
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t{kWidth});
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t{kHeight});
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, kTiffJpegQuality);
  if (compression == 32946) TIFFSetField(tif, TIFFTAG_ZIPQUALITY, kTiffDeflateLevel);
  bool ok = true;
  // The loop stops at the first failed row.
  for (std::uint32_t r = 0; r < kHeight && ok; ++r)
    ok = TIFFWriteScanline(tif, const_cast<std::uint8_t*>(&p.rgb[std::size_t{r} * kWidth * 3]), r,
                           0) >= 0;
  // The flush runs even after a failed row, and TIFFClose always follows; either failure makes the
  // result false.
  ok = TIFFFlush(tif) && ok;
  TIFFClose(tif);
  return ok;
}

void BM_TiffFloor(benchmark::State& state) {
  const Picture& p = ThePicture();
  const std::uint16_t compression = kTiffFields[state.range(0)];
  state.SetLabel(kTiffNames[state.range(0)]);
  std::string path = OutPath("f.tif");
  for (auto _ : state)
    if (!TiffFloorOnce(p, path.c_str(), compression)) state.SkipWithError("write failed");
  Report(state);
}

// Levels 7 and 0, each at one thread and at the default count: four runs, or two where the default
// is one thread.
BENCHMARK(BM_PngWriter)
    ->Apply([](benchmark::internal::Benchmark* b) {
      zelbench::AtOneAndAll(b, {{7}, {0}});
    })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_PngFloor)->Arg(7)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The empty set gives the argument lists {1} and {the default count}.
BENCHMARK(BM_PcxWriter)
    ->Apply([](benchmark::internal::Benchmark* b) { zelbench::AtOneAndAll(b, {{}}); })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_JpegWriter)->Arg(75)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JpegFloor)->Arg(75)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TiffWriter)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TiffFloor)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

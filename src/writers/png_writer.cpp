// PNG through libpng. Indexed, 24-bit and 32-bit rows go to the library
// straight from the image (it swaps blue and red itself); 16-bit rows are
// expanded one at a time.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>

#include "platform/memory.h"
#include "image/pixel16.h"
#include "writers/png_filters.h"
#include "writers/rows.h"
#include "writers/writers.h"

namespace zel {
namespace {

struct PngJob {
  const BitmapInfoHeader* image;
  const std::uint8_t* bits;  // first row in memory (the bottom of the picture)
  std::uint32_t stride;
  int colourType;
  int interlace;
  int level;
  bool opaque;               // a 32-bit image without alpha: store 255
  const png_color* palette;  // 2^bits entries, or null
  int paletteCount;
  png_bytep* rows;        // top row first; null for 16-bit images
  std::uint8_t* filters;  // each row's filter, chosen ahead; null: libpng searches
  std::uint8_t* line;     // 16-bit images: one expanded row
  const Pixel16Decoder* decoder;
};

// The library's messages are never shown: errors jump back, warnings vanish.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// The library hands over a chunk at a time (compressed data in pieces of its
// own buffer's size); the output gathers them into whole blocks.
void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  OutFile* out = static_cast<OutFile*>(png_get_io_ptr(png));
  out->PutBytes(data, size);
  if (!out->ok()) png_error(png, "write failed");
}
void PngFlush(png_structp) {}

constexpr int kFilterMask[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                PNG_FILTER_PAETH};

// A library error jumps back into this frame, so it holds nothing that
// needs a destructor.
Result EncodePng(png_structp png, png_infop info, const PngJob& job) {
  if (setjmp(png_jmpbuf(png))) return Result::Failed;
  const BitmapInfoHeader* h = job.image;
  const int bitDepth = h->biBitCount <= 8 ? h->biBitCount : 8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(h->biWidth),
               static_cast<png_uint_32>(h->biHeight), bitDepth, job.colourType,
               job.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, static_cast<unsigned>(job.level) > 9 ? 9 : job.level);
  // What libpng takes for filtered rows anyway; said outright because it
  // otherwise decides by the filter set for the first row.
  if (job.filters) png_set_compression_strategy(png, Z_FILTERED);
  if (job.palette) png_set_PLTE(png, info, job.palette, job.paletteCount);
  png_write_info(png, info);
  png_set_bgr(png);
  if (job.opaque) png_set_invert_alpha(png);
  const int passes = job.interlace ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass) {
    if (job.filters) {
      // The first row goes through libpng's own search, so that it keeps the
      // previous row that Up, Average and Paeth need from then on.
      png_write_row(png, job.rows[0]);
      for (std::int32_t y = 1; y < h->biHeight; ++y) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, kFilterMask[job.filters[y]]);
        png_write_row(png, job.rows[y]);
      }
      continue;
    }
    if (job.rows) {
      png_write_rows(png, job.rows, static_cast<png_uint_32>(h->biHeight));
      continue;
    }
    for (std::int32_t y = h->biHeight - 1; y >= 0; --y) {
      // Blue first, as the image's own rows, since the library swaps them.
      WidenRow16(job.line, job.bits + static_cast<std::size_t>(y) * job.stride, h->biWidth,
                 *job.decoder, ByteOrder::BlueFirst);
      png_write_row(png, job.line);
    }
  }
  png_write_end(png, info);
  return Result::Ok;
}

class PngWriteStruct {
 public:
  PngWriteStruct() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngWriteStruct() {
    if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
  }
  PngWriteStruct(const PngWriteStruct&) = delete;
  PngWriteStruct& operator=(const PngWriteStruct&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

}  // namespace

Result WritePngFile(OutFile& out, const BitmapInfoHeader* image, int interlace, int level,
                    unsigned threads) {
  if (!image || image->biWidth < 1 || image->biHeight < 1 ||
      !IsSupportedBitCount(image->biBitCount))
    return Result::Failed;
  const unsigned bitCount = image->biBitCount;
  const std::int32_t width = image->biWidth;
  const std::int32_t height = image->biHeight;

  PngJob job{};
  job.image = image;
  job.bits = DIBBits(image);
  job.stride = DIBStride(width, bitCount);
  job.interlace = interlace;
  job.level = level;
  if (!job.bits || !job.stride) return Result::Failed;

  png_color palette[256] = {};
  if (bitCount <= 8) {
    job.colourType = PNG_COLOR_TYPE_PALETTE;
    job.paletteCount = 1 << bitCount;
    for (int i = 0; i < job.paletteCount; ++i) {
      const RgbQuad q = TableEntryOrBlack(image, static_cast<std::uint32_t>(i));
      palette[i] = {q.rgbRed, q.rgbGreen, q.rgbBlue};
    }
    job.palette = palette;
  } else if (bitCount == 32) {
    job.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    job.opaque = HasNoAlpha(image);
  } else {
    job.colourType = PNG_COLOR_TYPE_RGB;
  }

  // True-colour rows get their filters chosen ahead, where libpng would
  // search all five (it restricts the set for a picture one pixel across or
  // high, and interlaced passes are rows of their own).
  const bool chooseFilters = bitCount >= 24 && !interlace && width > 1 && height > 1;
  // 16-bit images need one expanded row; the others an array of row pointers.
  ScratchBuffer work(bitCount == 16 ? static_cast<std::size_t>(width) * 3
                                    : static_cast<std::size_t>(height) *
                                          (sizeof(png_bytep) + (chooseFilters ? 1 : 0)));
  if (!work) return Result::Failed;
  Pixel16Decoder decoder;
  if (bitCount == 16) {
    InitPixel16DecoderFor(&decoder, image);
    job.decoder = &decoder;
    job.line = work.get();
  } else {
    job.rows = reinterpret_cast<png_bytep*>(work.get());
    for (std::int32_t y = 0; y < height; ++y)
      job.rows[y] =
          const_cast<png_bytep>(job.bits + static_cast<std::size_t>(height - 1 - y) * job.stride);
    if (chooseFilters) {
      job.filters = work.get() + static_cast<std::size_t>(height) * sizeof(png_bytep);
      ChoosePngFilters(job.rows, width, height, bitCount / 8, job.opaque, threads, job.filters);
    }
  }

  PngWriteStruct png;
  if (!png.png() || !png.info()) return Result::Failed;
  png_set_write_fn(png.png(), &out, PngWrite, PngFlush);
  return EncodePng(png.png(), png.info(), job);
}

}  // namespace zel

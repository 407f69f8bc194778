// TIFF through libtiff's RGBA interface, so every photometric, depth,
// compression and layout libtiff decodes is read: a 32-bit picture when the
// file has an alpha channel, else 24 bits. The first image of the file.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include <tiffio.h>

#include "readers/dib_out.h"
#include "readers/reader.h"

namespace zel::readers {
namespace {

struct TiffSource {
  const Input* in;
  std::uint64_t pos;
  std::string message;
};

tmsize_t TiffRead(thandle_t h, void* dst, tmsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  const std::size_t got = s->in->ReadSome(s->pos, dst, static_cast<std::size_t>(n));
  s->pos += got;
  return static_cast<tmsize_t>(got);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  std::uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->in->size() : 0;
  s->pos = base + offset;
  return s->pos;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffSource*>(h)->in->size(); }
int TiffNoMap(thandle_t, void**, toff_t*) { return 0; }
void TiffNoUnmap(thandle_t, void*, toff_t) {}

int TiffError(TIFF*, void* data, const char*, const char* format, va_list args) {
  auto* s = static_cast<TiffSource*>(data);
  if (s->message.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    s->message = text;
  }
  return 1;
}
int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct RgbaEnd {
  void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// Most decoded bytes one input byte can give, by compression; 0: no bound
// but the pixel limit.
std::uint64_t ExpansionBound(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 128;
    case COMPRESSION_LZW:
      return 4096;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return 1032;
    default:
      return 0;
  }
}

// Rows decoded at a time: up to 64, and about 4 MB of raster.
constexpr std::uint32_t kBandRows = 64;
constexpr std::uint64_t kBandPixels = std::uint64_t{1} << 20;

}  // namespace

bool ReadTiff(const Input& in, const Options& options, const DibSink& sink, std::string* error) {
  TiffSource source{&in, 0, {}};
  TIFFOpenOptions* openOptions = TIFFOpenOptionsAlloc();
  if (!openOptions) return Fail(error, "not enough memory");
  TIFFOpenOptionsSetErrorHandlerExtR(openOptions, TiffError, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(openOptions, TiffWarning, &source);
  // libtiff's own buffers (strips, tiles) stay below what the limit allows.
  TIFFOpenOptionsSetMaxSingleMemAlloc(openOptions,
                                      static_cast<tmsize_t>(options.maxPixels * 8 + (1 << 20)));
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("input", "rm", &source, TiffRead,
                                                           TiffWrite, TiffSeek, TiffClose, TiffSize,
                                                           TiffNoMap, TiffNoUnmap, openOptions));
  TIFFOpenOptionsFree(openOptions);
  auto problem = [&](const char* fallback) {
    return Fail(error, source.message.empty() ? fallback : source.message);
  };
  if (!tiff) return problem("not a readable TIFF file");
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 1, bitsPerSample = 1, compression = COMPRESSION_NONE, extraCount = 0;
  std::uint16_t* extra = nullptr;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  DibShape shape;
  shape.width = width;
  shape.height = height;
  shape.bits = extraCount > 0 ? 32 : 24;
  if (!CheckShape(shape, options, error)) return false;
  if (const std::uint64_t ratio = ExpansionBound(compression)) {
    const std::uint64_t declared =
        (std::uint64_t{width} * samples * bitsPerSample + 7) / 8 * height;
    if (!DataCanFill(declared, in.size(), ratio, error)) return false;
  }
  char why[1024] = "";
  if (!TIFFRGBAImageOK(tiff.get(), why)) return Fail(error, why);
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tiff.get(), 0, why)) return Fail(error, why);
  std::unique_ptr<TIFFRGBAImage, RgbaEnd> ending(&image);
  image.req_orientation = ORIENTATION_TOPLEFT;
  std::uint32_t band = height < kBandRows ? height : kBandRows;
  while (band > 1 && std::uint64_t{width} * band > kBandPixels) band /= 2;
  std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow)
                                              std::uint32_t[std::size_t{width} * band]);
  if (!raster) return Fail(error, "not enough memory for a band of rows");

  DibBlock out;
  if (!BeginDib(shape, options, sink, &out, error)) return false;
  const unsigned step = shape.bits / 8;
  // libtiff hands unassociated alpha over premultiplied: undone here, so
  // that the colours are the file's own wherever alpha leaves any.
  const bool unassociated = extraCount > 0 && extra && extra[0] == EXTRASAMPLE_UNASSALPHA;
  for (std::uint32_t top = 0; top < height; top += band) {
    const std::uint32_t rows = height - top < band ? height - top : band;
    image.row_offset = static_cast<int>(top);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.get(), width, rows))
      return problem("cannot decode the rows");
    for (std::uint32_t r = 0; r < rows; ++r) {
      unsigned char* d = out.Row(top + r);
      const std::uint32_t* s = raster.get() + std::size_t{width} * r;
      for (std::uint32_t x = 0; x < width; ++x, d += step) {
        const std::uint32_t p = s[x];
        d[0] = static_cast<unsigned char>(TIFFGetB(p));
        d[1] = static_cast<unsigned char>(TIFFGetG(p));
        d[2] = static_cast<unsigned char>(TIFFGetR(p));
        if (step == 4) {
          const unsigned a = TIFFGetA(p);
          d[3] = static_cast<unsigned char>(a);
          if (unassociated && a > 0 && a < 255)
            for (int c = 0; c < 3; ++c)
              d[c] = static_cast<unsigned char>(std::min(255u, (d[c] * 255u + a / 2) / a));
        }
      }
      std::memset(d, 0, out.stride - std::size_t{width} * step);
    }
  }
  return true;
}

}  // namespace zel::readers

// TIFF: the first image of the file, a 32-bit picture when the file has extra
// samples (alpha), else 24 bits, turned as its Orientation tag says.
// Grey, RGB, palette and CIELab samples of 1 to 16 bits are converted here,
// from strips or tiles, planes together or apart; every other kind (YCbCr,
// JPEG, CMYK, LogLuv...) goes through libtiff's RGBA interface. Either way
// each strip or tile is decoded once, in order, and any decoding error
// refuses the file.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <tiffio.h>
#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#define ZEL_MAP_FILES 1
#endif

#include "readers/dib_out.h"
#include "readers/reader.h"

namespace zel::readers {
namespace {

struct TiffSource {
  const Input* in;
  std::uint64_t pos;
  std::string message;
  // Set while pixels are decoded: a codec's warning that data ran out
  // (a cut fax or JPEG strip) is then an error.
  bool decoding = false;
  void* mapped = nullptr;
  std::size_t mappedLength = 0;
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
// libtiff reads a mapped strip in place instead of copying it into a buffer
// of its own: memory is handed over as it is, a file is mapped.
int TiffMap(thandle_t h, void** base, toff_t* size) {
  auto* s = static_cast<TiffSource*>(h);
  if (const unsigned char* bytes = s->in->memory()) {
    *base = const_cast<unsigned char*>(bytes);
    *size = s->in->size();
    return 1;
  }
#ifdef ZEL_MAP_FILES
  const std::uint64_t length = s->in->base() + s->in->size();
  if (!s->in->file() || s->in->size() == 0 || length > SIZE_MAX) return 0;
  void* m = mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE,
                 fileno(s->in->file()), 0);
  if (m == MAP_FAILED) return 0;
  s->mapped = m;
  s->mappedLength = static_cast<std::size_t>(length);
  *base = static_cast<unsigned char*>(m) + s->in->base();
  *size = s->in->size();
  return 1;
#else
  return 0;
#endif
}
void TiffUnmap(thandle_t h, void*, toff_t) {
#ifdef ZEL_MAP_FILES
  auto* s = static_cast<TiffSource*>(h);
  if (s->mapped) munmap(s->mapped, s->mappedLength);
  s->mapped = nullptr;
#else
  (void)h;
#endif
}

void Keep(TiffSource* s, const char* format, va_list args) {
  if (!s->message.empty()) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  s->message = text;
}

int TiffError(TIFF*, void* data, const char*, const char* format, va_list args) {
  Keep(static_cast<TiffSource*>(data), format, args);
  return 1;
}
int TiffWarning(TIFF*, void* data, const char*, const char* format, va_list args) {
  auto* s = static_cast<TiffSource*>(data);
  if (!s->decoding) return 1;
  char text[512];
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  if (std::strstr(text, "remature") && s->message.empty()) s->message = text;
  return 1;
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct RgbaEnd {
  void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// What the file says about its pixels.
struct Layout {
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, photometric = 0;
  std::uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
  std::uint16_t extraCount = 0, orientation = ORIENTATION_TOPLEFT;
  const std::uint16_t* extra = nullptr;
  bool tiled = false, hasPhotometric = false;
  std::uint32_t unitWidth = 0, unitRows = 0;  // of a tile, or of a strip (width, rows per strip)
};

// Most decoded bytes one byte of data can give, by compression; 0: no bound
// but the pixel limit.
std::uint64_t ExpansionBound(const Layout& l, std::uint64_t rowBytes) {
  switch (l.compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 128;
    case COMPRESSION_LZW:
      return 4096;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return 1032;
    case COMPRESSION_JPEG:
      // A Huffman-coded block of up to 32 x 32 pixels takes at least a bit.
      return std::max<std::uint64_t>(1, 8 * 32 * 32 * l.samples * l.bits / 8);
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      // A fax row takes at least one bit.
      return 8 * std::max<std::uint64_t>(1, rowBytes);
    default:
      return 0;
  }
}

// Checks the strips or tiles against the file: each inside it, together no
// more than it holds, and enough for the pixels they declare. What is left
// is bounded by the data present.
bool CheckData(TIFF* tiff, const Layout& l, const Input& in, std::string* error) {
  const std::uint32_t units = l.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  if (units == 0) return Fail(error, "the file has no strips or tiles");
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < units; ++i) {
    int failed = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &failed);
    const std::uint64_t count = TIFFGetStrileByteCountWithErr(tiff, i, &failed);
    if (failed) return Fail(error, "the strip table is damaged");
    if (offset > in.size() || count > in.size() - offset)
      return Fail(error, "strip or tile " + std::to_string(i) + " lies beyond the end of the file");
    total += count;
    if (total > in.size())
      return Fail(error, "the strips or tiles declare more data than the file holds");
  }
  const std::uint64_t planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
  const std::uint64_t rowBytes =
      (std::uint64_t{l.width} * (planes > 1 ? 1 : l.samples) * l.bits + 7) / 8;
  if (const std::uint64_t ratio = ExpansionBound(l, rowBytes))
    return DataCanFill(rowBytes * planes * l.height, total, ratio, error);
  return true;
}

// ---- samples converted here ----

enum class Colour { Grey, Palette, Rgb, Lab };

// CIELab to sRGB: the file's white point (D50 by default), adapted to D65
// (Bradford), the sRGB primaries and curve.
struct LabToRgb {
  double m[3][3];
  unsigned char curve[4097];

  explicit LabToRgb(const float* whitePoint) {
    double wx = 0.3457, wy = 0.3585;  // D50
    if (whitePoint && whitePoint[1] > 0.0f) wx = whitePoint[0], wy = whitePoint[1];
    const double white[3] = {wx / wy, 1.0, (1.0 - wx - wy) / wy};
    // Bradford adaptation from that white to D65, then XYZ to linear sRGB.
    static const double kB[3][3] = {
        {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    static const double kBInv[3][3] = {{0.9869929, -0.1470543, 0.1599627},
                                       {0.4323053, 0.5183603, 0.0492912},
                                       {-0.0085287, 0.0400428, 0.9684867}};
    static const double kD65[3] = {0.95047, 1.0, 1.08883};
    static const double kToRgb[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                        {-0.9692660, 1.8760108, 0.0415560},
                                        {0.0556434, -0.2040259, 1.0572252}};
    double src[3], dst[3], scale[3][3], adapt[3][3], tmp[3][3];
    for (int i = 0; i < 3; ++i) {
      src[i] = dst[i] = 0;
      for (int j = 0; j < 3; ++j) src[i] += kB[i][j] * white[j], dst[i] += kB[i][j] * kD65[j];
    }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) scale[i][j] = i == j ? dst[i] / src[i] : 0.0;
    Multiply(scale, kB, tmp);
    Multiply(kBInv, tmp, adapt);
    Multiply(kToRgb, adapt, tmp);
    // The white's own XYZ folds into the matrix: Lab gives X/Xn, Y/Yn, Z/Zn.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = tmp[i][j] * white[j];
    for (int i = 0; i <= 4096; ++i) {
      const double c = i / 4096.0;
      const double v = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
      curve[i] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    }
  }
  static void Multiply(const double a[3][3], const double b[3][3], double out[3][3]) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        out[i][j] = 0;
        for (int k = 0; k < 3; ++k) out[i][j] += a[i][k] * b[k][j];
      }
  }
  static double Inverse(double t) {
    return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29);
  }
  // L in 0..100, a and b as they are; out in B, G, R order.
  void Convert(double L, double a, double b, unsigned char* bgr) const {
    const double fy = (L + 16) / 116;
    const double f[3] = {Inverse(fy + a / 500), Inverse(fy), Inverse(fy - b / 200)};
    for (int i = 0; i < 3; ++i) {
      const double v = m[i][0] * f[0] + m[i][1] * f[1] + m[i][2] * f[2];
      bgr[2 - i] = curve[static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 4096))];
    }
  }
};

struct SampleReader {
  Layout l;
  Colour colour = Colour::Grey;
  unsigned channels = 1;  // colour samples
  int alpha = -1;         // sample index of alpha
  bool associated = false;
  bool cielab = true;  // a and b two's complement (else ICCLab, offset by half)
  std::uint16_t* map[3] = {};
  bool map8 = false;  // the colour map holds 8-bit values, as some writers leave it
  std::unique_ptr<LabToRgb> lab;
  std::vector<std::uint16_t> values;  // one row, samples interleaved

  unsigned Sample(const unsigned char* p, std::size_t i) const {
    switch (l.bits) {
      case 8:
        return p[i];
      case 16: {
        std::uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);  // libtiff hands samples over in native order
        return v;
      }
      default: {
        const std::size_t bit = i * l.bits;
        return (p[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
      }
    }
  }

  // 8-bit grey or RGB with the planes together, straight from the stored row
  // (most files): false when the row needs Unpack and Convert.
  bool Direct(const unsigned char* p, unsigned char* d, unsigned step) const {
    if (l.bits != 8 || (l.planar == PLANARCONFIG_SEPARATE && l.samples > 1) || associated ||
        (colour != Colour::Rgb && colour != Colour::Grey) ||
        l.photometric == PHOTOMETRIC_MINISWHITE)
      return false;
    const unsigned n = l.samples;
    const int a = alpha;
    if (colour == Colour::Grey) {
      for (std::uint32_t x = 0; x < l.width; ++x, p += n, d += step) {
        d[0] = d[1] = d[2] = p[0];
        if (step == 4) d[3] = a >= 0 ? p[a] : 255;
      }
    } else if (n == 3 && step == 3) {
      for (std::uint32_t x = 0; x < l.width; ++x, p += 3, d += 3) {
        d[0] = p[2];
        d[1] = p[1];
        d[2] = p[0];
      }
    } else {
      for (std::uint32_t x = 0; x < l.width; ++x, p += n, d += step) {
        d[0] = p[2];
        d[1] = p[1];
        d[2] = p[0];
        if (step == 4) d[3] = a >= 0 ? p[a] : 255;
      }
    }
    return true;
  }

  // The stored row (one pointer per plane) into values.
  void Unpack(const unsigned char* const* planes) {
    const unsigned n = l.samples;
    // Signed 16-bit samples run from black at the most negative to white;
    // signed bytes are taken as they are, as other readers take them.
    const unsigned flip = l.format == SAMPLEFORMAT_INT && l.bits == 16 ? 0x8000 : 0;
    std::uint16_t* v = values.data();
    if (l.planar != PLANARCONFIG_SEPARATE || n == 1) {
      const std::size_t count = std::size_t{l.width} * n;
      if (l.bits == 8) {
        for (std::size_t i = 0; i < count; ++i)
          v[i] = static_cast<std::uint16_t>(planes[0][i] ^ flip);
      } else {
        for (std::size_t i = 0; i < count; ++i)
          v[i] = static_cast<std::uint16_t>(Sample(planes[0], i) ^ flip);
      }
      return;
    }
    for (unsigned s = 0; s < n; ++s)
      for (std::uint32_t x = 0; x < l.width; ++x)
        v[std::size_t{x} * n + s] = static_cast<std::uint16_t>(Sample(planes[s], x) ^ flip);
  }

  // values into pixels: B, G, R and, in a 32-bit picture, alpha.
  void Convert(unsigned char* d, unsigned step) const {
    const unsigned n = l.samples;
    const unsigned max = (1u << l.bits) - 1;
    const bool white = l.photometric == PHOTOMETRIC_MINISWHITE;
    auto narrow = [&](unsigned v) {
      return static_cast<unsigned char>(l.bits == 8 ? v : l.bits == 16 ? v >> 8 : v * 255 / max);
    };
    const std::uint16_t* v = values.data();
    for (std::uint32_t x = 0; x < l.width; ++x, v += n, d += step) {
      unsigned c[3] = {v[0], 0, 0};
      for (unsigned i = 1; i < channels; ++i) c[i] = v[i];
      if (white) c[0] = max - c[0];
      unsigned a = max;
      if (alpha >= 0) {
        a = v[alpha];
        // Colours stored multiplied by alpha are divided back at full precision.
        if (associated && colour != Colour::Palette)
          for (unsigned i = 0; i < channels; ++i) c[i] = a ? std::min(max, c[i] * max / a) : 0;
      }
      switch (colour) {
        case Colour::Grey:
          d[0] = d[1] = d[2] = narrow(c[0]);
          break;
        case Colour::Rgb:
          d[0] = narrow(c[2]);
          d[1] = narrow(c[1]);
          d[2] = narrow(c[0]);
          break;
        case Colour::Palette:
          for (int i = 0; i < 3; ++i) {
            const std::uint16_t e = c[0] < (1u << l.bits) ? map[i][c[0]] : 0;
            d[2 - i] = static_cast<unsigned char>(map8 ? e : e >> 8);
          }
          break;
        case Colour::Lab: {
          const double unit = l.bits == 16 ? 256.0 : 1.0;  // of a and b
          double A = c[1], B = c[2];
          if (cielab) {
            if (c[1] > max / 2) A -= max + 1.0;
            if (c[2] > max / 2) B -= max + 1.0;
          } else {
            A -= (max + 1) / 2, B -= (max + 1) / 2;
          }
          lab->Convert(c[0] * 100.0 / max, A / unit, B / unit, d);
          break;
        }
      }
      if (step == 4) d[3] = alpha >= 0 ? narrow(a) : 255;
    }
  }
};

// Whether the samples are of a kind converted here; sets r up if so.
bool Convertible(TIFF* tiff, const Layout& l, SampleReader* r) {
  if (l.compression == COMPRESSION_OJPEG || !l.hasPhotometric) return false;
  if (l.format != SAMPLEFORMAT_UINT && l.format != SAMPLEFORMAT_INT) return false;
  if (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 16) return false;
  r->l = l;
  switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      r->colour = Colour::Grey, r->channels = 1;
      break;
    case PHOTOMETRIC_PALETTE: {
      if (l.bits > 8 || l.format != SAMPLEFORMAT_UINT) return false;
      if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &r->map[0], &r->map[1], &r->map[2])) return false;
      r->colour = Colour::Palette, r->channels = 1;
      r->map8 = true;
      for (unsigned i = 0; i < (1u << l.bits) && r->map8; ++i)
        r->map8 = r->map[0][i] < 256 && r->map[1][i] < 256 && r->map[2][i] < 256;
      break;
    }
    case PHOTOMETRIC_RGB:
      r->colour = Colour::Rgb, r->channels = 3;
      break;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB: {
      if (l.bits != 8 && l.bits != 16) return false;
      r->colour = Colour::Lab, r->channels = 3;
      r->cielab = l.photometric == PHOTOMETRIC_CIELAB;
      float* whitePoint = nullptr;
      if (!TIFFGetField(tiff, TIFFTAG_WHITEPOINT, &whitePoint)) whitePoint = nullptr;
      r->lab.reset(new (std::nothrow) LabToRgb(whitePoint));
      if (!r->lab) return false;
      break;
    }
    default:
      return false;
  }
  if (l.samples < r->channels || l.samples - r->channels != l.extraCount) return false;
  // An unspecified fourth sample is taken as alpha, multiplied in, as libtiff
  // and the common readers take it.
  if (l.extraCount > 0 && l.extra &&
      (l.extra[0] == EXTRASAMPLE_ASSOCALPHA || l.extra[0] == EXTRASAMPLE_UNASSALPHA ||
       (l.extra[0] == EXTRASAMPLE_UNSPECIFIED && l.samples > 3))) {
    r->alpha = static_cast<int>(r->channels);
    r->associated = l.extra[0] != EXTRASAMPLE_UNASSALPHA;
  }
  return true;
}

// Rows decoded at a time through libtiff's RGBA interface: whole strips or
// rows of tiles, as many as make about 4 MB of raster, at least one.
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
  std::unique_ptr<TIFF, TiffCloser> owned(
      TIFFClientOpenExt("input", "r", &source, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                        TiffMap, TiffUnmap, openOptions));
  TIFFOpenOptionsFree(openOptions);
  TIFF* tiff = owned.get();
  auto problem = [&](const std::string& fallback) {
    return Fail(error, source.message.empty() ? fallback : source.message);
  };
  // A decoding failure names where it happened and libtiff's reason.
  auto undecodable = [&](const std::string& where) {
    return Fail(error, "cannot decode " + where +
                           (source.message.empty() ? std::string() : ": " + source.message));
  };
  if (!tiff) return problem("not a readable TIFF file");
  Layout l;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &l.format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &l.compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &l.extraCount, &l.extra);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &l.orientation);
  l.hasPhotometric = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l.photometric) != 0;
  l.tiled = TIFFIsTiled(tiff) != 0;
  if (l.tiled) {
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &l.unitWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &l.unitRows);
    if (l.unitWidth == 0 || l.unitRows == 0) return Fail(error, "the tiles have no size");
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &l.unitRows);
    l.unitWidth = l.width;
  }
  l.unitRows = std::max<std::uint32_t>(1, std::min(l.unitRows, l.height));
  DibShape stored;
  stored.width = l.width;
  stored.height = l.height;
  stored.bits = l.extraCount > 0 ? 32 : 24;
  if (!CheckShape(stored, options, error)) return false;
  if (l.bits == 0 || l.samples == 0) return Fail(error, "the samples have no size");
  if (!CheckData(tiff, l, in, error)) return false;
  const unsigned orientation = options.autoOrient ? ValidOrientation(l.orientation) : 1;
  const unsigned step = stored.bits / 8;

  SampleReader samples;
  const bool convert = Convertible(tiff, l, &samples);
  TIFFRGBAImage image;
  std::unique_ptr<TIFFRGBAImage, RgbaEnd> ending;
  std::unique_ptr<std::uint32_t[]> raster;
  std::uint32_t band = l.unitRows;
  // The data as stored: one row (strips with the planes together, read row by
  // row) or one band of strips or tile rows, each plane in turn.
  std::vector<unsigned char> stripData;
  std::uint64_t planeRowBytes = 0;
  const unsigned planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
  const bool byRow = !l.tiled && planes == 1;
  if (convert) {
    planeRowBytes = static_cast<std::uint64_t>(TIFFScanlineSize64(tiff));
    if (planeRowBytes == 0) return problem("cannot size a row");
    const std::uint64_t bytes = planeRowBytes * (byRow ? 1 : std::uint64_t{planes} * band);
    try {
      samples.values.resize(std::size_t{l.width} * l.samples);
      stripData.resize(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
      return Fail(error, "not enough memory for a strip");
    }
  } else {
    char why[1024] = "";
    if (!TIFFRGBAImageOK(tiff, why)) return Fail(error, why);
    if (!TIFFRGBAImageBegin(&image, tiff, 1, why)) return Fail(error, why);
    ending.reset(&image);
    // Rows as stored: the turn is made below, for every kind alike.
    image.req_orientation = image.orientation;
    while (band < l.height && std::uint64_t{band + l.unitRows} * l.width <= kBandPixels)
      band += l.unitRows;
    band = std::min(band, l.height);
    raster.reset(new (std::nothrow) std::uint32_t[std::size_t{l.width} * band]);
    if (!raster) return Fail(error, "not enough memory for a band of rows");
  }
  std::unique_ptr<unsigned char[]> scratch(
      new (std::nothrow) unsigned char[std::size_t{l.width} * step]);
  if (!scratch) return Fail(error, "not enough memory for a row");

  DibBlock out;
  if (!BeginDib(ShownShape(stored, orientation), options, sink, &out, error)) return false;
  const ShownRows shown(out, l.width, l.height, orientation);
  auto emit = [&](std::uint32_t y, auto&& fill) {
    unsigned char* direct = shown.Direct(y);
    fill(direct ? direct : scratch.get());
    if (!direct) shown.Put(y, scratch.get());
  };
  // Errors libtiff reported on opening and got past are not the pixels'.
  source.message.clear();
  source.decoding = true;
  if (convert) {
    const unsigned char* rows[16] = {};
    const unsigned count = std::min<unsigned>(planes, 16);
    if (planes > 16) return Fail(error, "too many planes");
    auto convertRow = [&](std::uint32_t y) {
      emit(y, [&](unsigned char* d) {
        if (samples.Direct(rows[0], d, step)) return;
        samples.Unpack(rows);
        samples.Convert(d, step);
      });
    };
    if (byRow) {
      rows[0] = stripData.data();
      for (std::uint32_t y = 0; y < l.height; ++y) {
        if (TIFFReadScanline(tiff, stripData.data(), y, 0) < 0 || !source.message.empty())
          return undecodable("row " + std::to_string(y));
        convertRow(y);
      }
      return true;
    }
    const std::size_t planeBytes = static_cast<std::size_t>(planeRowBytes) * band;
    std::vector<unsigned char> tile;
    if (l.tiled) {
      try {
        tile.resize(static_cast<std::size_t>(TIFFTileSize64(tiff)));
      } catch (const std::bad_alloc&) {
        return Fail(error, "not enough memory for a tile");
      }
    }
    const std::uint64_t pixelBits = std::uint64_t{l.bits} * (planes > 1 ? 1 : l.samples);
    for (std::uint32_t top = 0; top < l.height; top += band) {
      const std::uint32_t n = std::min(band, l.height - top);
      for (unsigned p = 0; p < count; ++p) {
        unsigned char* dst = stripData.data() + p * planeBytes;
        if (!l.tiled) {
          const std::uint32_t strip = TIFFComputeStrip(tiff, top, static_cast<std::uint16_t>(p));
          const tmsize_t want = static_cast<tmsize_t>(planeRowBytes * n);
          if (TIFFReadEncodedStrip(tiff, strip, dst, want) != want || !source.message.empty())
            return undecodable("strip " + std::to_string(strip));
          continue;
        }
        const std::uint64_t tileRowBytes = static_cast<std::uint64_t>(TIFFTileRowSize64(tiff));
        for (std::uint32_t x = 0; x < l.width; x += l.unitWidth) {
          const std::uint32_t t = TIFFComputeTile(tiff, x, top, 0, static_cast<std::uint16_t>(p));
          if (TIFFReadEncodedTile(tiff, t, tile.data(), static_cast<tmsize_t>(tile.size())) !=
                  static_cast<tmsize_t>(tile.size()) ||
              !source.message.empty())
            return undecodable("tile " + std::to_string(t));
          const std::uint64_t at = x * pixelBits / 8;
          const std::size_t bytes =
              static_cast<std::size_t>(std::min(tileRowBytes, planeRowBytes - at));
          for (std::uint32_t r = 0; r < n; ++r)
            std::memcpy(dst + r * planeRowBytes + at, tile.data() + r * tileRowBytes, bytes);
        }
      }
      for (std::uint32_t r = 0; r < n; ++r) {
        for (unsigned p = 0; p < count; ++p)
          rows[p] = stripData.data() + p * planeBytes + r * planeRowBytes;
        convertRow(top + r);
      }
    }
    return true;
  }
  // libtiff hands alpha over multiplied into the colours (stored so, or
  // multiplied on the way): divided back here, wherever alpha leaves any.
  const bool multiplied = step == 4 && l.extra && l.extra[0] != EXTRASAMPLE_UNSPECIFIED;
  for (std::uint32_t top = 0; top < l.height; top += band) {
    const std::uint32_t rows = std::min(band, l.height - top);
    image.row_offset = static_cast<int>(top);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.get(), l.width, rows) || !source.message.empty())
      return undecodable("rows " + std::to_string(top) + " to " + std::to_string(top + rows - 1));
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint32_t* s = raster.get() + std::size_t{l.width} * r;
      emit(top + r, [&](unsigned char* d) {
        for (std::uint32_t x = 0; x < l.width; ++x, d += step) {
          const std::uint32_t p = s[x];
          d[0] = static_cast<unsigned char>(TIFFGetB(p));
          d[1] = static_cast<unsigned char>(TIFFGetG(p));
          d[2] = static_cast<unsigned char>(TIFFGetR(p));
          if (step == 4) {
            const unsigned a = TIFFGetA(p);
            d[3] = static_cast<unsigned char>(a);
            if (multiplied && a < 255)
              for (int c = 0; c < 3; ++c)
                d[c] = static_cast<unsigned char>(a ? std::min(255u, d[c] * 255u / a) : 0);
          }
        }
      });
    }
  }
  return true;
}

}  // namespace zel::readers

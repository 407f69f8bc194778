// TIFF through libtiff, one strip, top row first. The library writes through
// the writers' output (so a failing write or close is seen) and reports its
// messages to handlers of this file only, never to the process-wide ones.
#include <tiffio.h>

#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <optional>

#include "writers/options.h"
#include "platform/memory.h"
#include "image/pixel16.h"
#include "writers/rows.h"
#include "writers/writers.h"

namespace zel {
namespace {

constexpr std::uint16_t kCompressionDeflateOld = 32946;
constexpr tmsize_t kTiffWriteBuffer = 256 * 1024;
// Pixels are little-endian words (the image model's own byte order).
static_assert(std::endian::native == std::endian::little);

// The library sees the output through these; the file's end is not its
// business (TiffClose does nothing). The library does not check every seek
// it makes (writing the header's directory offset, for one): any failed call
// stays in the output and fails the save.
OutFile* OutOf(thandle_t h) { return static_cast<OutFile*>(h); }

tmsize_t TiffRead(thandle_t h, void* data, tmsize_t size) {
  std::size_t got = 0;
  if (!OutOf(h)->Read(data, static_cast<std::size_t>(size), &got)) return -1;
  return static_cast<tmsize_t>(got);
}

tmsize_t TiffWrite(thandle_t h, void* data, tmsize_t size) {
  OutFile* out = OutOf(h);
  out->PutBytes(data, static_cast<std::size_t>(size));
  return out->ok() ? size : -1;
}

toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
  OutFile* out = OutOf(h);
  std::int64_t base = 0;
  if (whence == SEEK_CUR)
    base = out->Position();
  else if (whence == SEEK_END)
    base = out->Size();
  if (base < 0) return static_cast<toff_t>(-1);
  const std::int64_t target = base + static_cast<std::int64_t>(offset);
  if (target < 0 || !out->SeekTo(target)) return static_cast<toff_t>(-1);
  return static_cast<toff_t>(target);
}

int TiffClose(thandle_t) { return 0; }

toff_t TiffSize(thandle_t h) {
  const std::int64_t size = OutOf(h)->Size();
  return size < 0 ? 0 : static_cast<toff_t>(size);
}

int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffSilent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

class TiffOptions {
 public:
  TiffOptions() : opts_(TIFFOpenOptionsAlloc()) {
    if (opts_) {
      TIFFOpenOptionsSetErrorHandlerExtR(opts_, TiffSilent, nullptr);
      TIFFOpenOptionsSetWarningHandlerExtR(opts_, TiffSilent, nullptr);
    }
  }
  ~TiffOptions() {
    if (opts_) TIFFOpenOptionsFree(opts_);
  }
  TiffOptions(const TiffOptions&) = delete;
  TiffOptions& operator=(const TiffOptions&) = delete;
  TIFFOpenOptions* get() const { return opts_; }

 private:
  TIFFOpenOptions* opts_;
};

// The Compression field for an option value. JPEG is for true colour only;
// Thunder and NeXT are accepted but written uncompressed.
std::uint16_t CompressionField(std::int32_t code, unsigned bitCount) {
  switch (code) {
    case kTiffDeflate:
      return kCompressionDeflateOld;
    case kTiffPackBits:
      return COMPRESSION_PACKBITS;
    case kTiffJpeg:
      return bitCount >= 16 ? COMPRESSION_JPEG : COMPRESSION_NONE;
    default:
      return COMPRESSION_NONE;
  }
}

bool SetFields(TIFF* tif, const BitmapInfoHeader* h, std::uint16_t compression, int jpegQuality,
               int deflateLevel) {
  const std::uint32_t width = static_cast<std::uint32_t>(h->biWidth);
  const std::uint32_t height = static_cast<std::uint32_t>(h->biHeight);
  const unsigned bits = h->biBitCount;
  bool ok = TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0) &&
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0) &&
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t{0xFFFFFFFF}) &&
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  if (!ok) return false;
  auto setCompression = [&] {
    if (!TIFFSetField(tif, TIFFTAG_COMPRESSION, compression)) return false;
    if (compression == COMPRESSION_JPEG && !TIFFSetField(tif, TIFFTAG_JPEGQUALITY, jpegQuality))
      return false;
    if (compression == kCompressionDeflateOld &&
        !TIFFSetField(tif, TIFFTAG_ZIPQUALITY, deflateLevel))
      return false;
    return true;
  };
  if (bits == 1) {
    return setCompression() && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
           TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
           TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  }
  if (bits <= 8) {
    if (!TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) ||
        !TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits) ||
        !TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE) || !setCompression())
      return false;
    std::uint16_t map[3][256] = {};
    for (std::uint32_t i = 0; i < (1u << bits); ++i) {
      const RgbQuad q = TableEntryOrBlack(h, i);
      map[0][i] = static_cast<std::uint16_t>(q.rgbRed * 257);
      map[1][i] = static_cast<std::uint16_t>(q.rgbGreen * 257);
      map[2][i] = static_cast<std::uint16_t>(q.rgbBlue * 257);
    }
    return TIFFSetField(tif, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
  }
  if (bits == 32) {
    const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    if (!TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4) ||
        !TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra))
      return false;
  } else if (!TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3)) {
    return false;
  }
  return TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
         TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) && setCompression();
}

// One true-colour line in TIFF order: red, green, blue (and alpha). The
// line buffer never overlaps the image, which lets the compiler vectorise.
void ConvertLine(const std::uint8_t* __restrict row, std::int32_t width, unsigned bits,
                 const Pixel16Decoder& decoder, bool opaque, std::uint8_t* __restrict out) {
  switch (bits) {
    case 16:
      WidenRow16(out, row, width, decoder, ByteOrder::RedFirst);
      break;
    case 24:
      // A word at a time; each store's fourth byte is overwritten by the next
      // pixel. The last pixel goes by bytes so nothing past the row is read.
      for (std::int32_t x = 0; x + 1 < width; ++x) {
        std::uint32_t w;
        std::memcpy(&w, row + 3 * x, 4);
        w = ((w >> 16) & 0xFF) | (w & 0xFF00) | ((w & 0xFF) << 16);
        std::memcpy(out + 3 * x, &w, 4);
      }
      if (width > 0) {
        const std::int32_t x = width - 1;
        const std::uint8_t b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
        out[3 * x] = r;
        out[3 * x + 1] = g;
        out[3 * x + 2] = b;
      }
      break;
    case 32:
      for (std::int32_t x = 0; x < width; ++x) {
        std::uint32_t w;
        std::memcpy(&w, row + 4 * x, 4);
        w = ((w >> 16) & 0xFF) | (w & 0xFF00FF00) | ((w & 0xFF) << 16) | (opaque ? 0xFF000000 : 0);
        std::memcpy(out + 4 * x, &w, 4);
      }
      break;
  }
}

Result WriteRows(TIFF* tif, const BitmapInfoHeader* h, std::uint8_t* line) {
  const unsigned bits = h->biBitCount;
  const std::uint32_t stride = DIBStride(h->biWidth, bits);
  const std::uint8_t* image = DIBBits(h);
  Pixel16Decoder decoder;
  if (bits == 16) InitPixel16DecoderFor(&decoder, h);
  const bool opaque = bits == 32 && HasNoAlpha(h);
  for (std::int32_t r = 0; r < h->biHeight; ++r) {
    const std::uint8_t* row = image + static_cast<std::size_t>(h->biHeight - 1 - r) * stride;
    void* samples = const_cast<std::uint8_t*>(row);
    if (bits >= 16) {
      ConvertLine(row, h->biWidth, bits, decoder, opaque, line);
      samples = line;
    }
    if (TIFFWriteScanline(tif, samples, static_cast<std::uint32_t>(r), 0) < 0)
      return Result::TiffWrite;
  }
  return Result::Ok;
}

Result WriteTiff(OutFile& out, const BitmapInfoHeader* image, std::int32_t compression,
                 int jpegQuality, int deflateLevel) {
  const unsigned bits = image->biBitCount;
  // 16-bit lines widen to three bytes a pixel; 24- and 32-bit ones keep the stride.
  std::optional<ScratchBuffer> line;
  if (bits >= 16) {
    line.emplace(DIBStride(image->biWidth, bits == 16 ? 24 : bits));
    if (!*line) return Result::Memory;
  }

  TiffOptions options;
  if (!options.get()) return Result::Memory;
  // The name is the library's for its messages, which nobody sees.
  TIFF* tif = TIFFClientOpenExt("output", "w", &out, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                TiffSize, TiffMap, TiffUnmap, options.get());
  if (!tif) return Result::TiffOpen;

  Result result =
      SetFields(tif, image, CompressionField(compression, bits), jpegQuality, deflateLevel)
          ? Result::Ok
          : Result::TiffWrite;
  // The library would buffer the whole single strip before writing it; a
  // smaller buffer goes out as it fills and still makes one strip.
  if (result == Result::Ok && !TIFFWriteBufferSetup(tif, nullptr, kTiffWriteBuffer))
    result = Result::Memory;
  if (result == Result::Ok) result = WriteRows(tif, image, line ? line->get() : nullptr);
  // The strip and the directory go out here; a failure is a failed save.
  if (result == Result::Ok && !TIFFFlush(tif)) result = Result::TiffWrite;
  TIFFClose(tif);
  if (result == Result::Ok && !out.ok()) result = Result::TiffWrite;
  return result;
}

}  // namespace

Result WriteTiffFile(OutFile& out, const BitmapInfoHeader* image, std::int32_t compression,
                     int jpegQuality, int deflateLevel) {
  if (!image || !IsSupportedBitCount(image->biBitCount)) return Result::Depth;
  // A 16-bit row is widened to three bytes a pixel, and the widened row must
  // fit the image model's 32-bit row arithmetic just as the image's own does.
  const unsigned lineBits = image->biBitCount == 16 ? 24 : image->biBitCount;
  if (image->biWidth < 1 || image->biHeight < 1 || !DIBBits(image) ||
      !DIBStride(image->biWidth, lineBits))
    return Result::Failed;
  return WriteTiff(out, image, compression, jpegQuality, deflateLevel);
}

}  // namespace zel

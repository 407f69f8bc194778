/*
 * Reads back files produced by the writers under test. Hand-written parsers walk raw bytes: PNG
 * chunks, stored deflate blocks with the zlib header, and the first directory of a little-endian
 * TIFF. Wrappers around libpng's simplified reader, libjpeg and libtiff decode the pixels. Every
 * result struct starts with ok false and sets it only after a full read, so callers check ok
 * before using any other field. libjpeg errors longjmp back into DecodeJpeg instead of exiting,
 * and libtiff's messages are silenced through open options.
 */
#include "readers.h"

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <jpeglib.h>

namespace writerslib {
namespace {

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace

PngChunks ReadPngChunks(const std::string& path) {
  PngChunks c;
  std::string s = zeltest::ReadFileBytes(path);
  const auto* b = reinterpret_cast<const std::uint8_t*>(s.data());
  static const std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // A file shorter than the 8-byte signature, or with a different one, returns ok false at once.
  if (s.size() < 8 || std::memcmp(b, kSig, 8) != 0) return c;
  std::size_t pos = 8;
  bool ended = false;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, which gives the 12 +
  // len step. The CRC is never checked.
  while (pos + 12 <= s.size()) {
    std::uint32_t len = Be32(b + pos);
    std::string type(reinterpret_cast<const char*>(b + pos + 4), 4);
    const std::uint8_t* data = b + pos + 8;
    // A chunk running past the end of the file ends the walk with ok still false.
    if (pos + 12 + len > s.size()) return c;
    if (type == "IHDR" && len == 13) {
      c.width = Be32(data);
      c.height = Be32(data + 4);
      c.bitDepth = data[8];
      c.colourType = data[9];
      // IHDR bytes 10 and 11, compression and filter, are skipped. Byte 12 is the interlace
      // method.
      c.interlace = data[12];
    } else if (type == "PLTE") {
      c.plte.assign(data, data + len);
    } else if (type == "tRNS") {
      c.hasTrns = true;
    } else if (type == "IDAT") {
      c.idat.insert(c.idat.end(), data, data + len);
    } else if (type == "IEND") {
      ended = true;
      break;
    }
    pos += 12 + len;
  }
  // ok needs both an IEND chunk and an IHDR with a non-zero width. Chunks after IEND are ignored.
  c.ok = ended && c.width != 0;
  return c;
}

long StoredBlocksLength(const std::vector<std::uint8_t>& z) {
  // Each block header is read as a whole byte: bit 0 is BFINAL and bits 1 to 2 are BTYPE. This
  // holds for a run of stored blocks, because each one ends on a byte boundary.
  std::size_t pos = 2;  // zlib header
  long total = 0;
  for (;;) {
    if (pos + 5 > z.size()) return -1;
    std::uint8_t head = z[pos];
    if (((head >> 1) & 3) != 0) return -1;  // not a stored block
    std::uint16_t len = Le16(&z[pos + 1]);
    std::uint16_t nlen = Le16(&z[pos + 3]);
    if (static_cast<std::uint16_t>(~nlen) != len) return -1;
    pos += 5 + len;
    total += len;
    if (head & 1) break;  // final block
  }
  // For example, one final block of 10 bytes makes a 21-byte stream (2 + 5 + 10 + 4) and returns
  // 10. Any trailing bytes make the result -1.
  return pos + 4 == z.size() ? total : -1;  // Adler-32 follows
}

// FLEVEL is the top two bits of the second header byte, so 0x9C gives 2. Streams under two bytes
// give -1.
int ZlibLevelFlags(const std::vector<std::uint8_t>& z) { return z.size() < 2 ? -1 : z[1] >> 6; }

PngPixels ReadPngWithLibpng(const std::string& path) {
  PngPixels out;
  png_image image;
  // The simplified API needs a zeroed png_image with its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE sizes the buffer for the chosen RGBA format. A row stride of 0 means tightly
  // packed rows.
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return out;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.ok = true;
  return out;
}

namespace {

struct JpegErr {
  // pub is the first member, so the jpeg_error_mgr pointer held in cinfo->err can be cast back to
  // the whole JpegErr to reach jump.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
// Replaces libjpeg's default error exit with a jump back to DecodeJpeg's setjmp, and JpegQuiet
// drops warning output.
void JpegErrExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

// Nothing with a destructor lives in this frame; the result lives in the caller's.
bool DecodeJpeg(std::FILE* f, jpeg_decompress_struct* cinfo, JpegErr* err, JpegDecoded* out) {
  // setjmp returns non-zero only when JpegErrExit jumps here, so any libjpeg error mid-decode
  // returns false.
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(cinfo);
  jpeg_stdio_src(cinfo, f);
  jpeg_read_header(cinfo, TRUE);
  out->jpegColourSpace = cinfo->jpeg_color_space;
  out->progressive = cinfo->progressive_mode;
  // Table 0 exists only if the file defined it. Its 64 values are copied as libjpeg holds them
  // after reading the header.
  if (cinfo->quant_tbl_ptrs[0])
    out->luminanceTable.assign(cinfo->quant_tbl_ptrs[0]->quantval,
                               cinfo->quant_tbl_ptrs[0]->quantval + 64);
  jpeg_start_decompress(cinfo);
  out->width = static_cast<int>(cinfo->output_width);
  out->height = static_cast<int>(cinfo->output_height);
  out->components = cinfo->output_components;
  out->samples.resize(static_cast<std::size_t>(out->width) * out->height * out->components);
  // Each scanline is decoded straight into its own row of samples, top row first.
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = out->samples.data() +
                   static_cast<std::size_t>(cinfo->output_scanline) * out->width * out->components;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

JpegDecoded ReadJpegWithLibjpeg(const std::string& path) {
  JpegDecoded out;
  std::string bytes = zeltest::ReadFileBytes(path);
  // The flag is set if the bytes FF C0 appear anywhere in the file, before libjpeg opens it.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    if (static_cast<std::uint8_t>(bytes[i]) == 0xFF &&
        static_cast<std::uint8_t>(bytes[i + 1]) == 0xC0)
      out.baselineFrame = true;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  JpegErr err;
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  // The error manager must be installed before jpeg_create_decompress can report anything.
  // jpeg_destroy_decompress and fclose then run on both the success and the error path.
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrExit;
  err.pub.output_message = JpegQuiet;
  out.ok = DecodeJpeg(f, &cinfo, &err, &out);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return out;
}

std::uint32_t TiffDirectory::Value(std::uint16_t tag, std::size_t i) const {
  auto it = entries.find(tag);
  // A missing tag or an out-of-range index returns the fixed sentinel rather than failing.
  if (it == entries.end() || i >= it->second.values.size()) return 0xDEADBEEF;
  return it->second.values[i];
}

TiffDirectory ReadTiffDirectory(const std::string& path) {
  TiffDirectory d;
  std::string s = zeltest::ReadFileBytes(path);
  const auto* b = reinterpret_cast<const std::uint8_t*>(s.data());
  // Only "II" byte order with magic 42 is accepted, so big-endian or BigTIFF files give ok false.
  if (s.size() < 8 || b[0] != 'I' || b[1] != 'I' || Le16(b + 2) != 42) return d;
  std::uint32_t ifd = Le32(b + 4);
  if (ifd + 2 > s.size()) return d;
  std::uint16_t n = Le16(b + ifd);
  if (ifd + 2 + 12u * n + 4 > s.size()) return d;
  for (std::uint16_t i = 0; i < n; ++i) {
    // Each entry is 12 bytes: the tag, the type, the count, then the value or an offset to it.
    const std::uint8_t* e = b + ifd + 2 + 12 * i;
    TiffEntry t;
    t.type = Le16(e + 2);
    t.count = Le32(e + 4);
    // Types 3, 4 and 5 are SHORT, LONG and RATIONAL. Any other type is read one byte per count.
    std::size_t unit = t.type == 3 ? 2 : t.type == 4 ? 4 : t.type == 5 ? 8 : 1;
    std::size_t size = unit * t.count;
    // Values of four bytes or fewer sit inline in the entry. A RATIONAL count of 1 is 8 bytes, so
    // it is read through the offset.
    const std::uint8_t* v = size <= 4 ? e + 8 : b + Le32(e + 8);
    if (size > 4 && Le32(e + 8) + size > s.size()) return d;
    for (std::uint32_t k = 0; k < t.count; ++k) {
      switch (t.type) {
        case 3:
          t.values.push_back(Le16(v + 2 * k));
          break;
        case 4:
          t.values.push_back(Le32(v + 4 * k));
          break;
        // Each RATIONAL adds two values, so values.size() is twice count for this type.
        case 5:
          t.values.push_back(Le32(v + 8 * k));
          t.values.push_back(Le32(v + 8 * k + 4));
          break;
        default:
          t.values.push_back(v[k]);
          break;
      }
    }
    // A repeated tag overwrites the earlier entry.
    d.entries[Le16(e)] = t;
  }
  d.ok = true;
  return d;
}

std::vector<std::uint8_t> TiffStrip0(const std::string& path, const TiffDirectory& dir) {
  std::string s = zeltest::ReadFileBytes(path);
  // Tags 273 and 279 are TIFF's strip offsets and strip byte counts, and only the first value of
  // each is used.
  std::uint32_t offset = dir.Value(273), count = dir.Value(279);
  // The check is written so offset + count cannot overflow. A slice outside the file returns an
  // empty vector.
  if (offset > s.size() || count > s.size() - offset) return {};
  return std::vector<std::uint8_t>(s.begin() + offset, s.begin() + offset + count);
}

namespace {
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }
}  // namespace

TiffPixels ReadTiffWithLibtiff(const std::string& path) {
  TiffPixels out;
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffQuiet, nullptr);
  // The options are copied when the file opens, so they are freed immediately. TiffQuiet then
  // suppresses every error and warning message.
  TIFF* tif = TIFFOpenExt(path.c_str(), "r", opts);
  TIFFOpenOptionsFree(opts);
  if (!tif) return out;
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  out.argb.resize(static_cast<std::size_t>(w) * h);
  // The final 0 lets the read continue past errors. ok is set only if the whole call succeeds.
  if (TIFFReadRGBAImageOriented(tif, w, h, out.argb.data(), ORIENTATION_TOPLEFT, 0)) {
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    // libtiff packs A B G R from the high byte down; turn into 0xAARRGGBB.
    for (auto& p : out.argb)
      p = (TIFFGetA(p) << 24) | (TIFFGetR(p) << 16) | (TIFFGetG(p) << 8) | TIFFGetB(p);
    out.ok = true;
  }
  TIFFClose(tif);
  return out;
}

std::string FullDeviceLink(const std::string& dir, const std::string& name) {
  std::string p = dir + "/" + name;
  std::error_code ec;
  std::filesystem::create_symlink("/dev/full", p, ec);
  // An empty string means the link could not be made, for example because the name already exists,
  // and callers must check for it.
  return ec ? std::string() : p;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow the link, so a link to /dev/full counts as existing in its own
  // right.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace writerslib

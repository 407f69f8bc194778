#include "image_files.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace zel {
namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;

void PutU16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void PutU32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t GetU32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t GetU16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Layout of a DIB this host builds: header, full colour table, rows.
struct Layout {
  std::uint32_t stride = 0;
  std::uint32_t tableEntries = 0;
  std::uint32_t total = 0;
};

// False when the sizes do not fit the 32-bit arithmetic of the image model.
bool PlanLayout(std::uint32_t width, std::uint32_t height, unsigned bits, Layout* out) {
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  const std::uint64_t rowBits = std::uint64_t{width} * bits + 31;
  if (rowBits > 0xFFFFFFFFu) return false;
  const std::uint64_t stride = (rowBits / 32) * 4;
  const std::uint32_t entries = bits <= 8 ? (1u << bits) : 0;
  const std::uint64_t pixels = stride * height;
  const std::uint64_t total = kInfoHeaderSize + std::uint64_t{entries} * 4 + pixels;
  if (pixels > 0xFFFFFFFFu || total > 0xFFFFFFFFu) return false;
  out->stride = static_cast<std::uint32_t>(stride);
  out->tableEntries = entries;
  out->total = static_cast<std::uint32_t>(total);
  return true;
}

// Writes the 40-byte header the way the module's own allocator does.
void WriteInfoHeader(unsigned char* p, std::uint32_t width, std::uint32_t height, unsigned bits,
                     const Layout& layout) {
  std::memset(p, 0, kInfoHeaderSize);
  PutU32(p + 0, kInfoHeaderSize);
  PutU32(p + 4, width);
  PutU32(p + 8, height);
  PutU16(p + 12, 1);
  PutU16(p + 14, bits);
  PutU32(p + 16, 0);  // BI_RGB
  PutU32(p + 20, layout.stride * height);
  PutU32(p + 32, layout.tableEntries);
}

void WriteGreyTable(unsigned char* table) {
  for (int i = 0; i < 256; ++i) {
    table[4 * i + 0] = table[4 * i + 1] = table[4 * i + 2] = static_cast<unsigned char>(i);
    table[4 * i + 3] = 0;
  }
}

void SwapRedBlueInRow(unsigned char* row, std::uint32_t width, unsigned step) {
  for (std::uint32_t x = 0; x < width; ++x) {
    unsigned char t = row[x * step];
    row[x * step] = row[x * step + 2];
    row[x * step + 2] = t;
  }
}

// Sizes the output and fills header and table; false (with a message) when
// the image is too large or memory runs out.
bool PrepareOutput(std::string* packed, std::uint32_t width, std::uint32_t height, unsigned bits,
                   Layout* layout, char* message, std::size_t messageSize) {
  if (!PlanLayout(width, height, bits, layout)) {
    std::snprintf(message, messageSize, "image of %u x %u pixels is too large", width, height);
    return false;
  }
  try {
    packed->assign(layout->total, '\0');
  } catch (const std::bad_alloc&) {
    std::snprintf(message, messageSize, "not enough memory for %u x %u pixels", width, height);
    return false;
  }
  WriteInfoHeader(reinterpret_cast<unsigned char*>(packed->data()), width, height, bits, *layout);
  return true;
}

// ---- PNG ----

struct PngErrorState {
  char message[256];
};

void PngErrorExit(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", text ? text : "decoding failed");
  png_longjmp(png, 1);
}
void PngWarningIgnored(png_structp, png_const_charp) {}

// libpng leaves this frame by longjmp on any error, so it holds no objects
// with destructors; what must survive the jump is volatile.
bool DecodePng(std::FILE* file, std::string* packed, char* message, std::size_t messageSize) {
  PngErrorState state{};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngErrorExit,
                                           PngWarningIgnored);
  if (!png) {
    std::snprintf(message, messageSize, "cannot start the PNG decoder");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(message, messageSize, "cannot start the PNG decoder");
    return false;
  }
  png_bytep* volatile rows = nullptr;
  unsigned char* volatile unpacked = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(rows);
    std::free(unpacked);
    png_destroy_read_struct(&png, &info, nullptr);
    std::snprintf(message, messageSize, "%s", state.message);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int colourType = png_get_color_type(png, info);

  unsigned bits = 0;
  bool widenTwoBit = false;
  bool swapRedBlue = false;
  switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
      bits = depth == 2 ? 4 : static_cast<unsigned>(depth);
      if (depth == 2) {
        widenTwoBit = true;
        png_set_packing(png);  // one index per byte, packed into nibbles below
      }
      break;
    case PNG_COLOR_TYPE_GRAY:
      bits = 8;
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      bits = 32;
      png_set_gray_to_rgb(png);
      swapRedBlue = true;
      break;
    case PNG_COLOR_TYPE_RGB:
      bits = 24;
      swapRedBlue = true;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      bits = 32;
      swapRedBlue = true;
      break;
    default:
      png_error(png, "unsupported PNG colour type");
  }
  if (depth == 16) png_set_strip_16(png);
  if (swapRedBlue) png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  Layout layout;
  char sizeMessage[128];
  if (!PrepareOutput(packed, width, height, bits, &layout, sizeMessage, sizeof sizeMessage))
    png_error(png, sizeMessage);
  auto* base = reinterpret_cast<unsigned char*>(packed->data());
  unsigned char* table = base + kInfoHeaderSize;
  unsigned char* pixels = table + 4 * layout.tableEntries;

  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &palette, &count)) png_error(png, "palette image without a palette");
    if (count > static_cast<int>(layout.tableEntries)) count = static_cast<int>(layout.tableEntries);
    for (int i = 0; i < count; ++i) {
      table[4 * i + 0] = palette[i].blue;
      table[4 * i + 1] = palette[i].green;
      table[4 * i + 2] = palette[i].red;
    }
  } else if (bits == 8) {
    WriteGreyTable(table);
  }

  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!rows) png_error(png, "not enough memory");
  if (widenTwoBit) {
    unpacked = static_cast<unsigned char*>(std::malloc(std::size_t{width} * height));
    if (!unpacked) png_error(png, "not enough memory");
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = unpacked + std::size_t{width} * y;
  } else {
    // Straight into the rows, bottom-up.
    for (png_uint_32 y = 0; y < height; ++y)
      rows[y] = pixels + std::size_t{layout.stride} * (height - 1 - y);
  }
  png_read_image(png, rows);

  if (widenTwoBit) {
    for (png_uint_32 y = 0; y < height; ++y) {
      const unsigned char* src = unpacked + std::size_t{width} * y;
      unsigned char* dst = pixels + std::size_t{layout.stride} * (height - 1 - y);
      for (png_uint_32 x = 0; x < width; ++x) {
        const unsigned char v = src[x] & 0x0F;
        dst[x / 2] |= (x % 2 == 0) ? static_cast<unsigned char>(v << 4) : v;
      }
    }
  }
  std::free(rows);
  rows = nullptr;
  std::free(unpacked);
  unpacked = nullptr;
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// ---- JPEG ----

struct JpegErrorState {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* state = reinterpret_cast<JpegErrorState*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, state->message);
  std::longjmp(state->jump, 1);
}
// Warnings stay silent, except that a file cut short is a failure, not a
// picture padded with grey.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(cinfo);
  if (level < 0) cinfo->err->num_warnings++;
}
void JpegOutputIgnored(j_common_ptr) {}

// libjpeg leaves this frame by longjmp on any error; no objects with
// destructors live here.
bool DecodeJpeg(std::FILE* file, std::string* packed, char* message, std::size_t messageSize) {
  jpeg_decompress_struct cinfo;
  JpegErrorState state;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&state.manager);
  state.manager.error_exit = JpegErrorExit;
  state.manager.emit_message = JpegEmitMessage;
  state.manager.output_message = JpegOutputIgnored;
  state.message[0] = '\0';
  if (setjmp(state.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(message, messageSize, "%s", state.message);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  const bool grey = cinfo.num_components == 1;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const unsigned bits = grey ? 8 : 24;
  Layout layout;
  if (!PrepareOutput(packed, cinfo.output_width, cinfo.output_height, bits, &layout,
                     state.message, sizeof state.message)) {
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(message, messageSize, "%s", state.message);
    return false;
  }
  auto* base = reinterpret_cast<unsigned char*>(packed->data());
  unsigned char* pixels = base + kInfoHeaderSize + 4 * layout.tableEntries;
  if (grey) WriteGreyTable(base + kInfoHeaderSize);
  const JDIMENSION height = cinfo.output_height;
  while (cinfo.output_scanline < height) {
    JSAMPROW row = pixels + std::size_t{layout.stride} * (height - 1 - cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (!grey) SwapRedBlueInRow(row, cinfo.output_width, 3);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// ---- BMP ----

bool LoadBmp(std::FILE* file, std::string* packed, char* message, std::size_t messageSize) {
  if (std::fseek(file, 0, SEEK_END) != 0) {
    std::snprintf(message, messageSize, "cannot read the file");
    return false;
  }
  const long length = std::ftell(file);
  if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::snprintf(message, messageSize, "cannot read the file");
    return false;
  }
  // The file header, then at least the header's own size and dimensions.
  if (length < 14 + 16) {
    std::snprintf(message, messageSize, "BMP file is too short");
    return false;
  }
  if (static_cast<unsigned long>(length) - 14 > 0xFFFFFFFFul) {
    std::snprintf(message, messageSize, "BMP file is too large");
    return false;
  }
  unsigned char fileHeader[14];
  if (std::fread(fileHeader, 1, 14, file) != 14) {
    std::snprintf(message, messageSize, "cannot read the file");
    return false;
  }
  try {
    packed->assign(static_cast<std::size_t>(length) - 14, '\0');
  } catch (const std::bad_alloc&) {
    std::snprintf(message, messageSize, "not enough memory");
    return false;
  }
  if (std::fread(packed->data(), 1, packed->size(), file) != packed->size()) {
    std::snprintf(message, messageSize, "cannot read the file");
    return false;
  }
  return true;
}

enum class FileKind { Unknown, Bmp, Png, Jpeg };

FileKind SniffKind(const unsigned char* magic, std::size_t got) {
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got >= 2 && magic[0] == 'B' && magic[1] == 'M') return FileKind::Bmp;
  if (got >= 8 && std::memcmp(magic, kPng, 8) == 0) return FileKind::Png;
  if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return FileKind::Jpeg;
  return FileKind::Unknown;
}

}  // namespace

bool LoadImageAsPackedDIB(const char* path, std::string* packed, std::string* error) {
  packed->clear();
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  unsigned char magic[8] = {};
  const std::size_t got = std::fread(magic, 1, sizeof magic, file);
  char message[JMSG_LENGTH_MAX + 64] = "";
  bool ok = false;
  const FileKind kind = SniffKind(magic, got);
  if (kind == FileKind::Unknown) {
    std::snprintf(message, sizeof message, "not a BMP, PNG or JPEG file");
  } else if (std::fseek(file, 0, SEEK_SET) != 0) {
    std::snprintf(message, sizeof message, "cannot read the file");
  } else if (kind == FileKind::Bmp) {
    ok = LoadBmp(file, packed, message, sizeof message);
  } else if (kind == FileKind::Png) {
    ok = DecodePng(file, packed, message, sizeof message);
  } else {
    ok = DecodeJpeg(file, packed, message, sizeof message);
  }
  std::fclose(file);
  if (!ok) {
    packed->clear();
    const char* what = kind == FileKind::Png ? "PNG: " : kind == FileKind::Jpeg ? "JPEG: " : "";
    *error = std::string(what) + message;
  }
  return ok;
}

std::uint32_t PackedDIBBitsOffset(const void* block, std::uint32_t size) {
  const auto* p = static_cast<const unsigned char*>(block);
  if (!p || size < kInfoHeaderSize) return 0;
  const std::uint32_t headerSize = GetU32(p);
  if (headerSize < kInfoHeaderSize || headerSize > size) return 0;
  const std::uint32_t bits = GetU16(p + 14);
  const std::uint32_t compression = GetU32(p + 16);
  const std::uint32_t used = GetU32(p + 32);
  std::uint64_t offset = headerSize;
  if (headerSize == kInfoHeaderSize && compression == 3 && (bits == 16 || bits == 32)) offset += 12;
  const std::uint64_t entries = used != 0 ? used : (bits >= 1 && bits <= 8 ? (1u << bits) : 0);
  offset += entries * 4;
  return offset <= size ? static_cast<std::uint32_t>(offset) : 0;
}

bool WritePackedDIBAsBmpFile(const char* path, const void* block, std::uint32_t size,
                             std::string* error) {
  const std::uint32_t bitsOffset = PackedDIBBitsOffset(block, size);
  if (bitsOffset == 0) {
    *error = "the image block has no readable header";
    return false;
  }
  if (std::uint64_t{size} + 14 > 0xFFFFFFFFu) {
    *error = "the image block is too large for a BMP file";
    return false;
  }
  unsigned char fileHeader[14];
  fileHeader[0] = 'B';
  fileHeader[1] = 'M';
  PutU32(fileHeader + 2, size + 14);
  PutU16(fileHeader + 6, 0);
  PutU16(fileHeader + 8, 0);
  PutU32(fileHeader + 10, bitsOffset + 14);
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    *error = std::string("cannot create ") + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(fileHeader, 1, sizeof fileHeader, file) == sizeof fileHeader &&
            std::fwrite(block, 1, size, file) == size;
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) {
    std::remove(path);
    *error = std::string("cannot write ") + path;
  }
  return ok;
}

}  // namespace zel

// PNG of every colour type: palette images stay indexed (2 bits widened to
// 4), grey becomes 8-bit grey, RGB 24 bits; an alpha channel or tRNS
// transparency makes a 32-bit picture with the alpha in the fourth byte.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "readers/dib_out.h"
#include "readers/reader.h"

namespace zel::readers {
namespace {

struct PngState {
  const Input* in;
  std::uint64_t pos;
  const Options* options;
  std::string message;
};

// libpng's bounds on what one ancillary chunk (a text, a profile, sCAL) may
// take and on how many text and unknown chunks are kept; set here so that
// every build of libpng has them.
constexpr png_alloc_size_t kMostChunkBytes = 8000000;
constexpr png_uint_32 kMostKeptChunks = 1000;

void PngErrorExit(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  state->message = text ? text : "decoding failed";
  png_longjmp(png, 1);
}

// The message for a chunk over libpng's size limit.
void ChunkTooLarge(PngState* state, png_uint_32 name) {
  std::string chunk;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((name >> shift) & 0xFF);
    chunk += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?';
  }
  state->message = "the " + chunk + " chunk declares more than the " +
                   std::to_string(kMostChunkBytes) + " bytes one chunk may take";
}

// The chunks libpng reads whole into a buffer of their declared size.
bool Buffered(png_uint_32 name) {
  for (const char* kind : {"tEXt", "zTXt", "iTXt", "sCAL", "pCAL", "sPLT", "eXIf", "iCCP"})
    if (name == U32BE(reinterpret_cast<const unsigned char*>(kind))) return true;
  return false;
}

// Warnings are ignored, but one: libpng reads such a chunk over its size
// limit after a warning, once it has allocated and cleared the whole declared
// size (a gigabyte for 57 bytes of file). Refused right there. Other chunks
// over it are skipped by reading, as far as the file goes.
void PngWarning(png_structp png, png_const_charp text) {
  if (!text || !std::strstr(text, "chunk data is too large")) return;
  const png_uint_32 name = png_get_io_chunk_type(png);
  if (!Buffered(name)) return;
  ChunkTooLarge(static_cast<PngState*>(png_get_error_ptr(png)), name);
  png_longjmp(png, 1);
}

void PngRead(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  if (!state->in->ReadAt(state->pos, data, length)) png_error(png, "Read Error");
  state->pos += length;
}

// Deflate yields at most about 1032 bytes for one.
constexpr std::uint64_t kDeflateRatio = 1032;

// The frame holds no objects with destructors: libpng leaves it by longjmp.
bool Decode(png_structp png, png_infop info, PngState* state, const DibSink& sink,
            std::string* error) {
  png_set_read_fn(png, state, PngRead);
  // The pixel limit, not libpng's own, bounds the size: judged below, before
  // libpng allocates its rows, with a message that names it.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_chunk_malloc_max(png, kMostChunkBytes);
  png_set_chunk_cache_max(png, kMostKeptChunks);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int colourType = png_get_color_type(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const int channels = png_get_channels(png, info);

  DibShape shape;
  shape.width = width;
  shape.height = height;
  bool widenTwoBit = false;
  if (colourType == PNG_COLOR_TYPE_PALETTE && !transparency) {
    shape.bits = depth == 2 ? 4 : static_cast<unsigned>(depth);
    widenTwoBit = depth == 2;
  } else if (colourType == PNG_COLOR_TYPE_GRAY && !transparency) {
    shape.bits = 8;
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  } else if (colourType == PNG_COLOR_TYPE_RGB && !transparency) {
    shape.bits = 24;
    png_set_bgr(png);
  } else {
    shape.bits = 32;
    png_set_expand(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
      png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // where there was none and no tRNS
    png_set_bgr(png);
  }
  if (!CheckShape(shape, *state->options, error)) return false;
  const std::uint64_t declared = (std::uint64_t{width} * channels * depth + 7) / 8 * height;
  if (!DataCanFill(declared, state->in->size(), kDeflateRatio, error)) return false;
  if (depth == 16) png_set_strip_16(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  DibBlock out;
  if (!BeginDib(shape, *state->options, sink, &out, error)) return false;
  if (colourType == PNG_COLOR_TYPE_PALETTE && shape.bits <= 8) {
    png_colorp palette = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &palette, &count))
      png_error(png, "palette image without a palette");
    if (count > static_cast<int>(out.tableEntries)) count = static_cast<int>(out.tableEntries);
    for (int i = 0; i < count; ++i) {
      out.table[4 * i + 0] = palette[i].blue;
      out.table[4 * i + 1] = palette[i].green;
      out.table[4 * i + 2] = palette[i].red;
    }
  } else if (shape.bits == 8) {
    WriteGreyTable(out);
  }
  // Straight into the rows, bottom-up, one pass at a time.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, out.Row(y), nullptr);
  if (widenTwoBit) {
    // In place, from the right: each 2-bit index becomes a nibble.
    for (png_uint_32 y = 0; y < height; ++y) {
      unsigned char* row = out.Row(y);
      for (png_uint_32 x = width; x-- > 0;) {
        const unsigned v = (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
        const unsigned char keep = (x % 2) ? row[x / 2] & 0xF0 : 0;
        row[x / 2] = static_cast<unsigned char>((x % 2) ? keep | v : v << 4 | (row[x / 2] & 0x0F));
      }
      // The byte holding the last odd pixel's partner and the padding.
      if (width % 2) row[width / 2] &= 0xF0;
      const std::uint32_t used = (width + 1) / 2;
      std::memset(row + used, 0, out.stride - used);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool ReadPng(const Input& in, const Options& options, const DibSink& sink, std::string* error) {
  PngState state{&in, 0, &options, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngErrorExit, PngWarning);
  if (!png) return Fail(error, "cannot start the PNG decoder");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Fail(error, "cannot start the PNG decoder");
  }
  std::string message;
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    ok = Decode(png, info, &state, sink, &message);
  } else {
    message = state.message;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) *error = message;
  return ok;
}

}  // namespace zel::readers

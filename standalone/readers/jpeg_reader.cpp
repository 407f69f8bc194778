// JPEG, baseline and progressive: grey becomes 8-bit grey, colour 24 bits,
// CMYK and YCCK (inverted as Adobe writes them, or plain) 24 bits, turned as
// the EXIF orientation says. A scan that stops early is refused, whether or
// not an end marker follows; a damaged stretch between restart markers is
// not a scan that stops early, and reads as other decoders show it.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

#include "readers/dib_out.h"
#include "readers/reader.h"

namespace zel::readers {
namespace {

struct ErrorState {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* state = reinterpret_cast<ErrorState*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, state->message);
  std::longjmp(state->jump, 1);
}

// Warnings stay silent, except those that mean pixels are missing: data cut
// short (with or without an end marker after it) is a failure, not a picture
// padded with grey. Data that runs out at a restart marker lost only its own
// interval: the scan goes on after it.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0) {
    const int code = cinfo->err->msg_code;
    const int marker = reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker;
    const bool atRestart = marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
    if (code == JWRN_JPEG_EOF || (code == JWRN_HIT_MARKER && !atRestart) ||
        code == JWRN_MUST_RESYNC)
      ErrorExit(cinfo);
    cinfo->err->num_warnings++;
  }
}
void OutputIgnored(j_common_ptr) {}

// A progressive file of thousands of tiny scans takes minutes to decode.
constexpr int kMostScans = 1000;
void CountScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMostScans) {
    d->err->msg_code = JERR_BAD_PROGRESSION;
    d->err->msg_parm.i[0] = d->input_scan_number;
    ErrorExit(cinfo);
  }
}

// The source: the input in blocks; at its end a fake end marker and the
// end-of-file warning, which EmitMessage turns into an error.
struct Source {
  jpeg_source_mgr manager;
  const Input* in;
  std::uint64_t pos;
  JOCTET buffer[65536];
  // The first EXIF segment's TIFF structure (after "Exif\0\0").
  unsigned char exif[65536];
  std::size_t exifSize;
  bool exifSeen;
};

void InitSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr cinfo) {
  auto* s = reinterpret_cast<Source*>(cinfo->src);
  std::size_t got = s->in->ReadSome(s->pos, s->buffer, sizeof s->buffer);
  s->pos += got;
  if (got == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    s->buffer[0] = 0xFF;
    s->buffer[1] = JPEG_EOI;
    got = 2;
  }
  s->manager.next_input_byte = s->buffer;
  s->manager.bytes_in_buffer = got;
  return TRUE;
}
void SkipInput(j_decompress_ptr cinfo, long count) {
  auto* s = reinterpret_cast<Source*>(cinfo->src);
  if (count <= 0) return;
  if (static_cast<std::size_t>(count) <= s->manager.bytes_in_buffer) {
    s->manager.next_input_byte += count;
    s->manager.bytes_in_buffer -= static_cast<std::size_t>(count);
    return;
  }
  s->pos += static_cast<std::uint64_t>(count) - s->manager.bytes_in_buffer;
  s->manager.bytes_in_buffer = 0;
}
void TermSource(j_decompress_ptr) {}

unsigned NextByte(j_decompress_ptr cinfo) {
  jpeg_source_mgr* src = cinfo->src;
  if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(cinfo);
  --src->bytes_in_buffer;
  return *src->next_input_byte++;
}

// APP1 segments: the first that holds EXIF is kept for its orientation, the
// rest skipped. Whatever EXIF holds, the segment's own length is kept to.
boolean ReadApp1(j_decompress_ptr cinfo) {
  auto* s = reinterpret_cast<Source*>(cinfo->src);
  unsigned length = NextByte(cinfo) << 8;
  length |= NextByte(cinfo);
  if (length < 2) return TRUE;
  length -= 2;
  static const unsigned char kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  unsigned char head[6];
  unsigned i = 0;
  for (; i < length && i < 6; ++i) head[i] = static_cast<unsigned char>(NextByte(cinfo));
  const bool exif = !s->exifSeen && i == 6 && std::memcmp(head, kExif, 6) == 0;
  if (exif) {
    s->exifSeen = true;
    s->exifSize = length - 6;
    for (std::size_t k = 0; k < s->exifSize; ++k)
      s->exif[k] = static_cast<unsigned char>(NextByte(cinfo));
  } else if (length > i) {
    (*cinfo->src->skip_input_data)(cinfo, static_cast<long>(length - i));
  }
  return TRUE;
}

// With Huffman coding every block of a scan takes at least one bit, and one
// block covers at most 32 x 32 pixels (a component sampled four times less
// than another in both directions).
constexpr std::uint64_t kPixelsPerHuffmanByte = 8 * 32 * 32;

// Bytes of the coefficient buffer libjpeg keeps for the whole image when the
// file has several scans (progressive, or sequential in parts): one block of
// 64 coefficients for every 8 x 8 samples of every component, whatever the
// scale of the output. 0 for a single scan, decoded a strip at a time.
std::uint64_t WholeImageBufferBytes(const jpeg_decompress_struct* cinfo) {
  if (!jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(cinfo))) return 0;
  std::uint64_t bytes = 0;
  for (int i = 0; i < cinfo->num_components; ++i) {
    const jpeg_component_info& c = cinfo->comp_info[i];
    const std::uint64_t across = (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor;
    const std::uint64_t down = (c.height_in_blocks + c.v_samp_factor - 1) / c.v_samp_factor;
    bytes += across * c.h_samp_factor * down * c.v_samp_factor * sizeof(JBLOCK);
  }
  return bytes;
}

// No objects with destructors live in this frame: libjpeg leaves it by longjmp.
bool Decode(jpeg_decompress_struct* cinfo, const Input& in, const Options& options,
            const DibSink& sink, unsigned char* volatile* scratch, std::string* error) {
  jpeg_set_marker_processor(cinfo, JPEG_APP0 + 1, ReadApp1);
  jpeg_read_header(cinfo, TRUE);
  const Source* source = reinterpret_cast<const Source*>(cinfo->src);
  const unsigned orientation =
      options.autoOrient && source->exifSeen ? ExifOrientation(source->exif, source->exifSize) : 1;
  const bool grey = cinfo->num_components == 1;
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  DibShape shape;
  shape.width = cinfo->image_width;
  shape.height = cinfo->image_height;
  shape.bits = grey ? 8 : 24;
  if (!CheckShape(shape, options, error)) return false;
  // Judged before libjpeg takes it: its own limit (set at the start) would
  // refuse it too, but without saying why.
  if (const std::uint64_t whole = WholeImageBufferBytes(cinfo); whole > options.maxMemory)
    return Fail(error, TooMuchMemory(whole, "its coefficient buffer", options));
  // Arithmetic coding can code a plain area in almost nothing: only the
  // pixel and memory limits bound it.
  if (!cinfo->arith_code && !DataCanFill(std::uint64_t{shape.width} * shape.height, in.size(),
                                         kPixelsPerHuffmanByte, error))
    return false;
  jpeg_start_decompress(cinfo);
  DibBlock out;
  if (!BeginDib(ShownShape(shape, orientation), options, sink, &out, error)) {
    jpeg_abort_decompress(cinfo);
    return false;
  }
  if (grey) WriteGreyTable(out);
  const bool inverted = cinfo->saw_Adobe_marker;
  const ShownRows shown(out, shape.width, shape.height, orientation);
  // Scratch rows: CMYK as decoded, and a picture row on its way to its turned
  // place.
  const std::size_t used = std::size_t{shape.width} * (shape.bits / 8);
  const std::size_t cmykBytes = cmyk ? std::size_t{shape.width} * 4 : 0;
  if (cmyk || orientation != 1) {
    *scratch = new (std::nothrow) unsigned char[cmykBytes + used];
    if (!*scratch) {
      jpeg_abort_decompress(cinfo);
      return Fail(error, "not enough memory for a row");
    }
  }
  while (cinfo->output_scanline < shape.height) {
    const std::uint32_t y = cinfo->output_scanline;
    unsigned char* direct = shown.Direct(y);
    unsigned char* row = direct ? direct : *scratch + cmykBytes;
    JSAMPROW target = cmyk ? *scratch : row;
    if (jpeg_read_scanlines(cinfo, &target, 1) != 1) continue;
    if (cmyk) {
      const unsigned char* s = *scratch;
      for (std::uint32_t x = 0; x < shape.width; ++x, s += 4) {
        unsigned c = s[0], m = s[1], y = s[2], k = s[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        row[3 * x + 0] = static_cast<unsigned char>((y * k + 127) / 255);
        row[3 * x + 1] = static_cast<unsigned char>((m * k + 127) / 255);
        row[3 * x + 2] = static_cast<unsigned char>((c * k + 127) / 255);
      }
    }
    if (!direct) shown.Put(y, row);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

bool ReadJpeg(const Input& in, const Options& options, const DibSink& sink, std::string* error) {
  jpeg_decompress_struct cinfo;
  ErrorState state;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&state.manager);
  state.manager.error_exit = ErrorExit;
  state.manager.emit_message = EmitMessage;
  state.manager.output_message = OutputIgnored;
  state.message[0] = '\0';
  auto source = std::unique_ptr<Source>(new (std::nothrow) Source);
  if (!source) return Fail(error, "not enough memory");
  unsigned char* volatile scratch = nullptr;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = CountScans;
  std::string message;
  volatile bool ok = false;
  if (setjmp(state.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    // libjpeg's own buffers (the coefficients of a progressive file, above
    // all) stay within the memory limit.
    cinfo.mem->max_memory_to_use = static_cast<long>(
        std::min<std::uint64_t>(options.maxMemory, std::numeric_limits<long>::max()));
    cinfo.progress = &progress;
    source->manager.init_source = InitSource;
    source->manager.fill_input_buffer = FillInput;
    source->manager.skip_input_data = SkipInput;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = TermSource;
    source->manager.bytes_in_buffer = 0;
    source->manager.next_input_byte = nullptr;
    source->in = &in;
    source->pos = 0;
    source->exifSize = 0;
    source->exifSeen = false;
    cinfo.src = &source->manager;
    ok = Decode(&cinfo, in, options, sink, &scratch, &message);
  } else {
    message = state.message;
  }
  jpeg_destroy_decompress(&cinfo);
  delete[] scratch;
  if (!ok) *error = message;
  return ok;
}

}  // namespace zel::readers

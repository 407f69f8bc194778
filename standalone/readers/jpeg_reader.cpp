// JPEG, baseline and progressive: grey becomes 8-bit grey, colour 24 bits,
// CMYK and YCCK (inverted as Adobe writes them, or plain) 24 bits. A scan
// that stops early is refused, whether or not an end marker follows.
#include <csetjmp>
#include <cstdio>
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
// padded with grey.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0) {
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC)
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

// With Huffman coding every block of a scan takes at least one bit, and one
// block covers at most 32 x 32 pixels (a component sampled four times less
// than another in both directions).
constexpr std::uint64_t kPixelsPerHuffmanByte = 8 * 32 * 32;

// No objects with destructors live in this frame: libjpeg leaves it by longjmp.
bool Decode(jpeg_decompress_struct* cinfo, const Input& in, const Options& options,
            const DibSink& sink, unsigned char* volatile* scratch, std::string* error) {
  jpeg_read_header(cinfo, TRUE);
  const bool grey = cinfo->num_components == 1;
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  DibShape shape;
  shape.width = cinfo->image_width;
  shape.height = cinfo->image_height;
  shape.bits = grey ? 8 : 24;
  if (!CheckShape(shape, options, error)) return false;
  // Arithmetic coding can code a plain area in almost nothing: only the
  // pixel limit bounds it.
  if (!cinfo->arith_code && !DataCanFill(std::uint64_t{shape.width} * shape.height, in.size(),
                                         kPixelsPerHuffmanByte, error))
    return false;
  jpeg_start_decompress(cinfo);
  DibBlock out;
  if (!BeginDib(shape, options, sink, &out, error)) {
    jpeg_abort_decompress(cinfo);
    return false;
  }
  if (grey) WriteGreyTable(out);
  const bool inverted = cinfo->saw_Adobe_marker;
  if (cmyk) {
    *scratch = new (std::nothrow) unsigned char[std::size_t{out.width} * 4];
    if (!*scratch) {
      jpeg_abort_decompress(cinfo);
      return Fail(error, "not enough memory for a row");
    }
  }
  while (cinfo->output_scanline < out.height) {
    unsigned char* row = out.Row(cinfo->output_scanline);
    JSAMPROW target = cmyk ? *scratch : row;
    if (jpeg_read_scanlines(cinfo, &target, 1) != 1) continue;
    if (cmyk) {
      const unsigned char* s = *scratch;
      for (std::uint32_t x = 0; x < out.width; ++x, s += 4) {
        unsigned c = s[0], m = s[1], y = s[2], k = s[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        row[3 * x + 0] = static_cast<unsigned char>((y * k + 127) / 255);
        row[3 * x + 1] = static_cast<unsigned char>((m * k + 127) / 255);
        row[3 * x + 2] = static_cast<unsigned char>((c * k + 127) / 255);
      }
    }
    const std::uint32_t used = out.width * (shape.bits / 8);
    std::memset(row + used, 0, out.stride - used);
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

// Baseline JPEG through libjpeg(-turbo). The compressor takes blue-first
// samples itself (its extended colour spaces), so 24- and 32-bit rows go to
// it straight from the image; indexed and 16-bit rows are expanded one at a time.
#include "writers/jpeg_writer.h"

#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE
#include <csetjmp>
#include <cstdint>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/memory.h"
#include "image/pixel16.h"
#include "writers/rows.h"
#include "writers/writers.h"

#ifndef JCS_EXTENSIONS
#error "The JPEG writer needs libjpeg-turbo's blue-first input colour spaces."
#endif

namespace zel {

void GreyLevelsOfPalette(const RgbQuad* table, std::uint32_t count, std::uint8_t* levels) {
  for (std::uint32_t i = 0; i < count; ++i) {
    unsigned sum = table[i].rgbBlue + table[i].rgbGreen + table[i].rgbRed;
    levels[i] = static_cast<std::uint8_t>((sum + 1) / 3);
  }
}

namespace {

struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Installed as the library's error exit: the message is formatted and
// dropped, and control returns to the writer.
void JpegErrorExit(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}
void JpegSilentOutput(j_common_ptr) {}
void JpegSilentEmit(j_common_ptr, int) {}

constexpr std::size_t kOutputBufferSize = 1 << 16;

// The compressor fills a buffer of its own; each full one goes to the output
// in one block, which the output passes to the file without a copy.
struct JpegFileDestination {
  jpeg_destination_mgr pub;
  OutFile* out;
  JOCTET* buffer;
};

void JpegInitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegFileDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kOutputBufferSize;
}

boolean JpegEmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegFileDestination*>(cinfo->dest);
  dest->out->PutBytes(dest->buffer, kOutputBufferSize);
  if (!dest->out->ok()) ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kOutputBufferSize;
  return TRUE;
}

void JpegTermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegFileDestination*>(cinfo->dest);
  std::size_t used = kOutputBufferSize - dest->pub.free_in_buffer;
  dest->out->PutBytes(dest->buffer, used);
  if (!dest->out->ok()) ERREXIT(cinfo, JERR_FILE_WRITE);
}

struct JpegJob {
  const BitmapInfoHeader* image;
  const std::uint8_t* bits;
  std::uint32_t stride;
  int quality;
  bool grey;
  std::uint8_t* line;             // indexed and 16-bit images: one prepared row
  const IndexColours* colours;    // indexed colour output, blue first
  const std::uint8_t* levels;     // grey output: level per index
  const Pixel16Decoder* decoder;  // 16-bit images
};

// Rows go to the compressor blue first (JCS_EXT_BGR), as 24-bit rows do.
void PrepareRow(const JpegJob& job, const std::uint8_t* row) {
  const std::int32_t width = job.image->biWidth;
  const unsigned bits = job.image->biBitCount;
  if (bits == 16) {
    WidenRow16(job.line, row, width, *job.decoder, ByteOrder::BlueFirst);
  } else if (job.grey) {
    for (std::int32_t x = 0; x < width; ++x) job.line[x] = job.levels[PixelIndex(row, x, bits)];
  } else {
    WidenIndexedRow(job.line, row, width, bits, *job.colours);
  }
}

// A library error jumps back into this frame, so it holds nothing that
// needs a destructor. The caller destroys the compressor on every path.
Result EncodeJpeg(jpeg_compress_struct* cinfo, JpegErrorManager* err, JpegFileDestination* dest,
                  const JpegJob& job) {
  if (setjmp(err->jump)) return Result::Failed;
  jpeg_create_compress(cinfo);
  cinfo->dest = &dest->pub;
  const BitmapInfoHeader* h = job.image;
  cinfo->image_width = static_cast<JDIMENSION>(h->biWidth);
  cinfo->image_height = static_cast<JDIMENSION>(h->biHeight);
  if (job.grey) {
    cinfo->input_components = 1;
    cinfo->in_color_space = JCS_GRAYSCALE;
  } else if (h->biBitCount == 32) {
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_BGRX;
  } else {
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_EXT_BGR;
  }
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, job.quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);

  const bool direct = h->biBitCount == 24 || h->biBitCount == 32;
  while (cinfo->next_scanline < cinfo->image_height) {
    const std::uint8_t* row =
        job.bits + static_cast<std::size_t>(h->biHeight - 1 - cinfo->next_scanline) * job.stride;
    JSAMPROW sample = const_cast<JSAMPROW>(row);
    if (!direct) {
      PrepareRow(job, row);
      sample = job.line;
    }
    jpeg_write_scanlines(cinfo, &sample, 1);
  }
  jpeg_finish_compress(cinfo);
  return Result::Ok;
}

}  // namespace

Result WriteJpegFile(OutFile& out, const BitmapInfoHeader* image, int quality, int grey) {
  if (!image || image->biWidth < 1 || image->biHeight < 1 ||
      !IsSupportedBitCount(image->biBitCount))
    return Result::Failed;
  const unsigned bitCount = image->biBitCount;
  const std::int32_t width = image->biWidth;

  JpegJob job{};
  job.image = image;
  job.bits = DIBBits(image);
  job.stride = DIBStride(width, bitCount);
  job.quality = quality;
  job.grey = grey && bitCount <= 8;
  if (!job.bits || !job.stride) return Result::Failed;

  // Indexed images: one lookup per index; entries past the image's own
  // table are black.
  IndexColours colours;
  std::uint8_t levels[256] = {};
  if (bitCount <= 8) {
    if (job.grey) {
      std::uint32_t count = DIBColourCount(image);
      if (count > (1u << bitCount)) count = 1u << bitCount;
      GreyLevelsOfPalette(DIBColourTable(image), count, levels);
    } else {
      MakeIndexColours(image, ByteOrder::BlueFirst, &colours);
    }
    job.colours = &colours;
    job.levels = levels;
  }

  Pixel16Decoder decoder;
  if (bitCount == 16) {
    InitPixel16DecoderFor(&decoder, image);
    job.decoder = &decoder;
  }

  // The output buffer, then (indexed and 16-bit images) one prepared row.
  const bool direct = bitCount == 24 || bitCount == 32;
  const std::size_t lineBytes = direct ? 0 : static_cast<std::size_t>(width) * (job.grey ? 1 : 3);
  ScratchBuffer work(kOutputBufferSize + lineBytes);
  if (!work) return Result::Failed;
  job.line = direct ? nullptr : work.get() + kOutputBufferSize;

  JpegErrorManager err{};
  jpeg_compress_struct cinfo{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  err.pub.output_message = JpegSilentOutput;
  err.pub.emit_message = JpegSilentEmit;
  JpegFileDestination dest{};
  dest.pub.init_destination = JpegInitDestination;
  dest.pub.empty_output_buffer = JpegEmptyOutputBuffer;
  dest.pub.term_destination = JpegTermDestination;
  dest.out = &out;
  dest.buffer = work.get();

  const Result result = EncodeJpeg(&cinfo, &err, &dest, job);
  jpeg_destroy_compress(&cinfo);
  return result;
}

}  // namespace zel

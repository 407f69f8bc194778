// GIF: the first frame on the logical screen. Without transparency an 8-bit
// picture of the frame's colours (the screen's background colour around the
// frame); with a transparent colour a 32-bit picture whose transparent
// pixels keep their colour with alpha 0, and whose uncovered ones are 0, 0, 0, 0.
// A file with no colour table at all (the format allows it) is read with the
// default table the format recommends: black and white first, so that a
// two-colour picture shows as such, and then greys.
#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include <gif_lib.h>

#include "readers/dib_out.h"
#include "readers/reader.h"

namespace zel::readers {
namespace {

struct GifSource {
  const Input* in;
  std::uint64_t pos;
};

int GifRead(GifFileType* gif, GifByteType* dst, int n) {
  auto* s = static_cast<GifSource*>(gif->UserData);
  const std::size_t got = s->in->ReadSome(s->pos, dst, static_cast<std::size_t>(n));
  s->pos += got;
  return static_cast<int>(got);
}

// One 12-bit code yields at most 4096 pixels.
constexpr std::uint64_t kPixelsPerLzwByte = 4096;

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int ignored;
    DGifCloseFile(gif, &ignored);
  }
};

// Black, white, then grey i for each index i from 2 on.
const ColorMapObject* DefaultColourTable() {
  static const std::array<GifColorType, 256> colours = [] {
    std::array<GifColorType, 256> c{};
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<GifByteType>(i == 1 ? 255 : i);
      c[i] = {v, v, v};
    }
    return c;
  }();
  static const ColorMapObject map{256, 8, false, const_cast<GifColorType*>(colours.data())};
  return &map;
}

std::string GifProblem(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "the GIF data is damaged";
}

}  // namespace

bool ReadGif(const Input& in, const Options& options, const DibSink& sink, std::string* error) {
  GifSource source{&in, 0};
  int code = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, GifRead, &code));
  if (!gif) return Fail(error, GifProblem(code));
  int transparent = -1;
  GifRecordType record;
  for (;;) {
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
      return Fail(error, GifProblem(gif->Error));
    if (record == TERMINATE_RECORD_TYPE) return Fail(error, "the file holds no image");
    if (record == IMAGE_DESC_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      int kind = 0;
      GifByteType* data = nullptr;
      if (DGifGetExtension(gif.get(), &kind, &data) == GIF_ERROR)
        return Fail(error, GifProblem(gif->Error));
      if (kind == GRAPHICS_EXT_FUNC_CODE && data && data[0] >= 4)
        transparent = (data[1] & 1) ? data[4] : -1;
      while (data) {
        if (DGifGetExtensionNext(gif.get(), &data) == GIF_ERROR)
          return Fail(error, GifProblem(gif->Error));
      }
    }
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return Fail(error, GifProblem(gif->Error));
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map) map = DefaultColourTable();
  if (map->ColorCount < 1) return Fail(error, "the image has no colour table");
  if (frame.Width < 1 || frame.Height < 1) return Fail(error, "the image has no pixels");
  // The screen, grown to hold the frame where it says otherwise.
  const auto left = static_cast<std::uint32_t>(frame.Left),
             top = static_cast<std::uint32_t>(frame.Top);
  const auto fw = static_cast<std::uint32_t>(frame.Width),
             fh = static_cast<std::uint32_t>(frame.Height);
  DibShape shape;
  shape.width = std::max<std::uint32_t>(static_cast<std::uint32_t>(gif->SWidth), left + fw);
  shape.height = std::max<std::uint32_t>(static_cast<std::uint32_t>(gif->SHeight), top + fh);
  shape.bits = transparent >= 0 ? 32 : 8;
  if (!CheckShape(shape, options, error)) return false;
  if (!DataCanFill(std::uint64_t{fw} * fh, in.size(), kPixelsPerLzwByte, error)) return false;
  std::unique_ptr<GifPixelType[]> line(new (std::nothrow) GifPixelType[fw]);
  if (!line) return Fail(error, "not enough memory for a row");

  DibBlock out;
  if (!BeginDib(shape, options, sink, &out, error)) return false;
  const int colours = std::min(map->ColorCount, 256);
  if (shape.bits == 8) {
    for (int i = 0; i < colours; ++i) {
      out.table[4 * i] = map->Colors[i].Blue;
      out.table[4 * i + 1] = map->Colors[i].Green;
      out.table[4 * i + 2] = map->Colors[i].Red;
    }
    // Without a screen table the background index means nothing.
    const int background =
        gif->SColorMap && gif->SBackGroundColor < colours ? gif->SBackGroundColor : 0;
    for (std::uint32_t y = 0; y < out.height; ++y) {
      std::memset(out.Row(y), background, out.width);
      std::memset(out.Row(y) + out.width, 0, out.stride - out.width);
    }
  } else {
    std::memset(out.rows, 0, std::size_t{out.stride} * out.height);
  }
  // Interlaced frames arrive in four passes.
  static const std::uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const std::uint32_t start = frame.Interlace ? kStart[pass] : 0;
    const std::uint32_t step = frame.Interlace ? kStep[pass] : 1;
    for (std::uint32_t y = start; y < fh; y += step) {
      if (DGifGetLine(gif.get(), line.get(), frame.Width) == GIF_ERROR)
        return Fail(error, GifProblem(gif->Error));
      unsigned char* row = out.Row(top + y);
      if (shape.bits == 8) {
        std::memcpy(row + left, line.get(), fw);
        continue;
      }
      for (std::uint32_t x = 0; x < fw; ++x) {
        const int index = line[x];
        unsigned char* d = row + 4 * std::size_t{left + x};
        if (index >= colours) continue;  // stays 0, 0, 0, 0
        d[0] = map->Colors[index].Blue;
        d[1] = map->Colors[index].Green;
        d[2] = map->Colors[index].Red;
        d[3] = index == transparent ? 0 : 0xFF;
      }
    }
  }
  return true;
}

}  // namespace zel::readers

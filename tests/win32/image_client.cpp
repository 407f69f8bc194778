// A Windows program that uses the module's files the way any Windows program
// would: BMP files through LoadImageA as DIB sections, icons and cursors
// through LoadImageA, GetIconInfo and DrawIconEx. It checks what Windows
// makes of each file against a list of expectations written from an
// independent decoder (make_expectations.py):
//
//   image bmp|ico|cur PATH
//   size W H
//   load W H             (optional) the size asked of LoadImageA, for a file
//                        of several images; 0 0 (the file's own) without it
//   hotspot X Y          (cursors)
//   tolerance N          (optional: per channel, for 16-bit files)
//   row TOKEN...         W tokens a row, top row first: RRGGBB, -- for a
//                        pixel that must draw as transparent, RRGGBBAA for
//                        one that must draw as that colour with alpha AA
//                        blended over what is beneath
//   end
//
// Icons are drawn on two backgrounds, and each pixel must be what its colour
// and alpha give over each: the background itself where it is transparent,
// the icon's colour where it is opaque, the blend where it is partly clear.
//
// Prints one line for each image that fails, then "client: N passed, N
// failed"; exits 1 when any failed.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Windows blends premultiplied colour: the premultiplying and the blend
// each round, so a partly clear pixel may be off by one a step.
constexpr int kBlendTolerance = 2;

struct Expected {
  std::string kind, path;
  int width = 0, height = 0;
  int loadWidth = 0, loadHeight = 0;
  int hotX = -1, hotY = -1;
  int tolerance = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// 0xAARRGGBB from RRGGBB, RRGGBBAA or --; false for anything else.
bool ParseToken(const std::string& token, std::uint32_t* argb) {
  if (token == "--") {
    *argb = 0;
    return true;
  }
  if (token.size() != 6 && token.size() != 8) return false;
  char* end = nullptr;
  const std::uint32_t v = static_cast<std::uint32_t>(std::strtoul(token.c_str(), &end, 16));
  if (*end) return false;
  *argb = token.size() == 6 ? 0xFF000000u | v : (v << 24) | (v >> 8);
  return true;
}

bool ReadExpectations(const char* file, std::vector<Expected>* out) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  Expected e;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "image") {
      e = Expected{};
      words >> e.kind;
      std::getline(words >> std::ws, e.path);
    } else if (key == "size") {
      words >> e.width >> e.height;
    } else if (key == "load") {
      words >> e.loadWidth >> e.loadHeight;
    } else if (key == "hotspot") {
      words >> e.hotX >> e.hotY;
    } else if (key == "tolerance") {
      words >> e.tolerance;
    } else if (key == "row") {
      std::string token;
      std::uint32_t argb = 0;
      while (words >> token) {
        if (!ParseToken(token, &argb)) return false;
        e.pixels.push_back(argb);
      }
    } else if (key == "end") {
      out->push_back(e);
    }
  }
  return true;
}

// A 32-bit top-down DIB section to draw on and read from.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  std::uint32_t* bits = nullptr;
  int width = 0, height = 0;

  bool Make(int w, int h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc = CreateCompatibleDC(nullptr);
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    if (!dc || !bitmap) return false;
    old = SelectObject(dc, bitmap);
    bits = static_cast<std::uint32_t*>(p);
    width = w;
    height = h;
    return true;
  }
  void Fill(std::uint32_t rgb) {
    GdiFlush();
    for (int i = 0; i < width * height; ++i) bits[i] = rgb;
  }
  std::uint32_t At(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
  ~Canvas() {
    if (old) SelectObject(dc, old);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
};

bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

std::string Hex(std::uint32_t rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

// What a pixel of colour and alpha argb shows over background.
std::uint32_t Blend(std::uint32_t argb, std::uint32_t background) {
  const std::uint32_t a = argb >> 24;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t c = (argb >> shift) & 0xFF, b = (background >> shift) & 0xFF;
    out |= ((c * a + b * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

std::string Describe(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  if (a == 0) return "transparent";
  return Hex(argb) + (a == 255 ? "" : " at alpha " + std::to_string(a));
}

std::string Where(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// The first pixel of got (drawn over background) that is not what the
// expectations give, or "" when all match.
std::string ComparePixels(const Expected& e, const std::vector<std::uint32_t>& got,
                          std::uint32_t background) {
  for (int y = 0; y < e.height; ++y)
    for (int x = 0; x < e.width; ++x) {
      const std::uint32_t want = e.pixels[y * e.width + x], have = got[y * e.width + x];
      const std::uint32_t a = want >> 24;
      const int tolerance = a == 0     ? 0
                            : a == 255 ? e.tolerance
                                       : std::max(e.tolerance, kBlendTolerance);
      const std::uint32_t shown = Blend(want, background);
      if (!Near(shown, have, tolerance))
        return "pixel " + Where(x, y) + " over " + Hex(background) + " is " + Hex(have) +
               ", expected " + Hex(shown) + " (" + Describe(want) + ")";
    }
  return "";
}

std::string CheckBitmap(const Expected& e) {
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, e.path.c_str(), IMAGE_BITMAP, 0, 0,
                                                   LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!bitmap) return "LoadImageA failed, error " + std::to_string(GetLastError());
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  std::string problem;
  if (bm.bmWidth != e.width || bm.bmHeight != e.height) {
    problem = "size " + std::to_string(bm.bmWidth) + " x " + std::to_string(bm.bmHeight);
  } else {
    Canvas canvas;
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, bitmap);
    if (!canvas.Make(e.width, e.height) ||
        !BitBlt(canvas.dc, 0, 0, e.width, e.height, source, 0, 0, SRCCOPY)) {
      problem = "cannot copy the bitmap";
    } else {
      GdiFlush();
      std::vector<std::uint32_t> got;
      for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x) got.push_back(canvas.At(x, y));
      problem = ComparePixels(e, got, 0);
    }
    SelectObject(source, old);
    DeleteDC(source);
  }
  DeleteObject(bitmap);
  return problem;
}

std::string CheckIcon(const Expected& e) {
  const bool cursor = e.kind == "cur";
  HICON icon =
      static_cast<HICON>(LoadImageA(nullptr, e.path.c_str(), cursor ? IMAGE_CURSOR : IMAGE_ICON,
                                    e.loadWidth, e.loadHeight, LR_LOADFROMFILE));
  if (!icon) return "LoadImageA failed, error " + std::to_string(GetLastError());
  std::string problem;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) {
    problem = "GetIconInfo failed";
  } else {
    BITMAP mask{}, colour{};
    GetObjectA(info.hbmMask, sizeof mask, &mask);
    if (info.hbmColor) GetObjectA(info.hbmColor, sizeof colour, &colour);
    // Without a colour bitmap the mask holds both halves.
    const int height = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
    if (mask.bmWidth != e.width || height != e.height) {
      problem = "size " + std::to_string(mask.bmWidth) + " x " + std::to_string(height);
    } else if (info.hbmColor && (colour.bmWidth != e.width || colour.bmHeight != e.height)) {
      problem = "colour bitmap " + std::to_string(colour.bmWidth) + " x " +
                std::to_string(colour.bmHeight);
    } else if (cursor && (info.fIcon || static_cast<int>(info.xHotspot) != e.hotX ||
                          static_cast<int>(info.yHotspot) != e.hotY)) {
      problem = "hotspot " + Where(info.xHotspot, info.yHotspot) + (info.fIcon ? " (an icon)" : "");
    } else if (!cursor && !info.fIcon) {
      problem = "loaded as a cursor";
    } else {
      const std::uint32_t backgrounds[2] = {0xFF00FF, 0x00FF00};
      for (int b = 0; b < 2 && problem.empty(); ++b) {
        Canvas canvas;
        if (!canvas.Make(e.width, e.height)) {
          problem = "cannot make a canvas";
          break;
        }
        canvas.Fill(backgrounds[b]);
        if (!DrawIconEx(canvas.dc, 0, 0, icon, e.width, e.height, 0, nullptr, DI_NORMAL)) {
          problem = "DrawIconEx failed";
          break;
        }
        GdiFlush();
        std::vector<std::uint32_t> drawn;
        for (int y = 0; y < e.height; ++y)
          for (int x = 0; x < e.width; ++x) drawn.push_back(canvas.At(x, y));
        problem = ComparePixels(e, drawn, backgrounds[b]);
      }
    }
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
  }
  if (cursor)
    DestroyCursor(icon);
  else
    DestroyIcon(icon);
  return problem;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: image_client EXPECTATIONS\n");
    return 2;
  }
  std::vector<Expected> images;
  if (!ReadExpectations(argv[1], &images) || images.empty()) {
    std::fprintf(stderr, "image_client: no usable expectations in %s\n", argv[1]);
    return 2;
  }
  int passed = 0, failed = 0;
  for (const Expected& e : images) {
    std::string problem;
    if (e.pixels.size() != static_cast<std::size_t>(e.width) * e.height)
      problem = "the expectations give " + std::to_string(e.pixels.size()) + " pixels";
    else
      problem = e.kind == "bmp" ? CheckBitmap(e) : CheckIcon(e);
    if (problem.empty()) {
      ++passed;
    } else {
      ++failed;
      const std::string load =
          e.loadWidth || e.loadHeight
              ? " at " + std::to_string(e.loadWidth) + " x " + std::to_string(e.loadHeight)
              : "";
      std::printf("FAILED: %s %s%s: %s\n", e.kind.c_str(), e.path.c_str(), load.c_str(),
                  problem.c_str());
    }
  }
  std::printf("client: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

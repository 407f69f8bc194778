// Device contexts and bitmaps on GDI. The interface's opaque handles are the
// HDC and HBITMAP values themselves.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstddef>

#include "layout/dib_layout.h"
#include "platform/graphics.h"

namespace zel {

// The shared layout types are cast straight to GDI types below, so their sizes and the offsets of
// the first and last fields used must equal the Windows ones.
static_assert(sizeof(BitmapInfoHeader) == sizeof(BITMAPINFOHEADER));
static_assert(offsetof(BitmapInfoHeader, biBitCount) == offsetof(BITMAPINFOHEADER, biBitCount));
static_assert(offsetof(BitmapInfoHeader, biClrImportant) ==
              offsetof(BITMAPINFOHEADER, biClrImportant));
static_assert(sizeof(PaletteEntry) == sizeof(PALETTEENTRY));

namespace {
// Handles are converted by cast, not looked up: the interface values are the GDI handles
// themselves.
HDC Dc(DeviceContext dc) { return static_cast<HDC>(dc); }
HBITMAP Bitmap(BitmapHandle b) { return static_cast<HBITMAP>(b); }
}  // namespace

// The whole-screen context; each one taken must go back through ReleaseScreenDC.
DeviceContext GetScreenDC() { return GetDC(nullptr); }

void ReleaseScreenDC(DeviceContext screen) {
  if (screen) ReleaseDC(nullptr, Dc(screen));
}

// A null model gives a context compatible with the screen.
DeviceContext CreateMemoryDC(DeviceContext model) { return CreateCompatibleDC(Dc(model)); }

bool DeleteMemoryDC(DeviceContext dc) { return dc && DeleteDC(Dc(dc)); }

int DeviceBitsPerPixel(DeviceContext dc) {
  if (!dc) return 0;
  // Planes count too: 4 bits on 1 plane and 1 bit on 4 planes both give 4.
  return GetDeviceCaps(Dc(dc), BITSPIXEL) * GetDeviceCaps(Dc(dc), PLANES);
}

BitmapHandle CreateCompatibleBitmapFor(DeviceContext model, std::int32_t width,
                                       std::int32_t height) {
  // Zero or negative sizes are refused before GDI sees them.
  if (width < 1 || height < 1) return nullptr;
  if (model) return CreateCompatibleBitmap(Dc(model), width, height);
  // With no model, the screen context is taken only for the creation and released straight after.
  HDC screen = GetDC(nullptr);
  if (!screen) return nullptr;
  HBITMAP b = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  return b;
}

bool DeleteBitmap(BitmapHandle bitmap) { return bitmap && DeleteObject(Bitmap(bitmap)); }

BitmapHandle SelectBitmap(DeviceContext dc, BitmapHandle bitmap) {
  if (!dc || !bitmap) return nullptr;
  HGDIOBJ old = SelectObject(Dc(dc), Bitmap(bitmap));
  // The bitmap that was selected before is returned; a failed select gives null.
  return old == HGDI_ERROR ? nullptr : old;
}

BitmapHandle CurrentBitmap(DeviceContext dc) {
  return dc ? GetCurrentObject(Dc(dc), OBJ_BITMAP) : nullptr;
}

bool DescribeBitmap(BitmapHandle bitmap, BitmapDescription* out) {
  BITMAP bm{};
  // GetObjectA must fill the whole BITMAP; a failure or a short result returns false.
  if (!bitmap || !out || GetObjectA(Bitmap(bitmap), sizeof bm, &bm) != sizeof bm) return false;
  out->width = bm.bmWidth;
  out->height = bm.bmHeight;
  out->planes = bm.bmPlanes;
  out->bitsPerPixel = bm.bmBitsPixel;
  return true;
}

bool BlockCopy(DeviceContext dst, std::int32_t dx, std::int32_t dy, std::int32_t width,
               std::int32_t height, DeviceContext src, std::int32_t sx, std::int32_t sy) {
  if (!dst || !src) return false;
  return BitBlt(Dc(dst), dx, dy, width, height, Dc(src), sx, sy, SRCCOPY) != 0;
}

std::int32_t ReadBitmapBits(DeviceContext dc, BitmapHandle bitmap, std::uint32_t startLine,
                            std::uint32_t lines, void* bits, BitmapInfoHeader* info) {
  if (!dc || !bitmap || !info) return 0;
  // The header is read as a BITMAPINFO, so any color table must follow it in the same memory; the
  // result is the number of lines read, or 0.
  return GetDIBits(Dc(dc), Bitmap(bitmap), startLine, lines, bits,
                   reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS);
}

std::int32_t WriteBitmapBits(DeviceContext dc, BitmapHandle bitmap, std::uint32_t startLine,
                             std::uint32_t lines, const void* bits, const BitmapInfoHeader* info) {
  // Unlike ReadBitmapBits, dc is not checked, so a null one reaches SetDIBits as it is.
  if (!bitmap || !info) return 0;
  return SetDIBits(Dc(dc), Bitmap(bitmap), startLine, lines, bits,
                   reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS);
}

std::uint32_t GetSystemPalette(DeviceContext dc, std::uint32_t first, std::uint32_t count,
                               PaletteEntry* out) {
  // Displays without a palette have no system palette to give.
  if (!dc || !out || !(GetDeviceCaps(Dc(dc), RASTERCAPS) & RC_PALETTE)) return 0;
  // The result is how many entries were copied into out.
  return GetSystemPaletteEntries(Dc(dc), first, count, reinterpret_cast<PALETTEENTRY*>(out));
}

}  // namespace zel

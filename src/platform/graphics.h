// Device contexts and device-dependent bitmaps, as much of the system's
// graphics interface as capturing a drawing surface needs: a memory context,
// a compatible bitmap, a block copy with clipping, reading a bitmap back as a
// DIB, the display's depth and its system palette. Handles are opaque (HDC
// and HBITMAP on Windows).
#pragma once
#include <cstdint>

#include "interface/desktop_table.h"

namespace zel {

// The screen's device context; give it back with ReleaseScreenDC.
DeviceContext GetScreenDC();
void ReleaseScreenDC(DeviceContext screen);
// A memory context like `model` (null: like the screen). It starts with a
// 1 x 1 placeholder bitmap selected, as on Windows.
DeviceContext CreateMemoryDC(DeviceContext model);
bool DeleteMemoryDC(DeviceContext dc);
// Bits per pixel of the device (the screen's depth for the screen and for
// memory contexts made like it).
int DeviceBitsPerPixel(DeviceContext dc);

// A bitmap of the model context's depth, width x height, all black; null
// when either size is below 1 or memory runs out.
BitmapHandle CreateCompatibleBitmapFor(DeviceContext model, std::int32_t width,
                                       std::int32_t height);
bool DeleteBitmap(BitmapHandle bitmap);
// Selects the bitmap into a memory context; the one it replaces, or null
// when either handle is not live (nothing changes then).
BitmapHandle SelectBitmap(DeviceContext dc, BitmapHandle bitmap);
// The bitmap selected into the context, or null.
BitmapHandle CurrentBitmap(DeviceContext dc);

struct BitmapDescription {
  std::int32_t width;
  std::int32_t height;
  std::uint16_t planes;
  std::uint16_t bitsPerPixel;
};
bool DescribeBitmap(BitmapHandle bitmap, BitmapDescription* out);

// BitBlt with SRCCOPY: the area of the source context's bitmap at (sx, sy)
// to (dx, dy) of the destination's, both clipped to their bitmaps; parts
// outside the source leave the destination as it was. False when either
// context is not live.
bool BlockCopy(DeviceContext dst, std::int32_t dx, std::int32_t dy, std::int32_t width,
               std::int32_t height, DeviceContext src, std::int32_t sx, std::int32_t sy);

// GetDIBits with DIB_RGB_COLORS: `lines` rows from `startLine` (counted from
// the bottom) of the bitmap into `bits`, in the layout the header describes
// (its width must be the bitmap's; 1, 4, 8, 16 as 5-5-5, 24 or 32 bits,
// BI_RGB). For 8 bits or fewer the colour table behind the header is filled
// too. The number of rows written, 0 on failure.
std::int32_t ReadBitmapBits(DeviceContext dc, BitmapHandle bitmap, std::uint32_t startLine,
                            std::uint32_t lines, void* bits, BitmapInfoHeader* info);
// SetDIBits: the reverse, from a packed DIB's rows and colour table.
std::int32_t WriteBitmapBits(DeviceContext dc, BitmapHandle bitmap, std::uint32_t startLine,
                             std::uint32_t lines, const void* bits, const BitmapInfoHeader* info);

// GetSystemPaletteEntries: copies up to count entries from `first` into out
// and answers how many it wrote; 0, writing nothing, on a device without a
// palette.
std::uint32_t GetSystemPalette(DeviceContext dc, std::uint32_t first, std::uint32_t count,
                               PaletteEntry* out);

}  // namespace zel

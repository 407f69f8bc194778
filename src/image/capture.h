// Copying a graphics context's drawing surface into a new image: straight
// out of an offscreen DIB (kind 2), or through the device context (kind 3).
#pragma once
#include <cstdint>

#include "image/dib.h"
#include "interface/host_services.h"
#include "platform/graphics.h"

namespace zel {

// The area of the surface at (x, y), width x height, as a new image that the
// caller owns. 1, or -1 (and *out 0) when the context is unreadable, its
// surface of another kind or the copy fails.
int CaptureSurface(GraphicsContext* context, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, MemHandle* out);
// The area out of an offscreen surface of the header's depth. 1, -1001 when
// the image cannot be made, or the result of the rectangle copy.
int CaptureOffscreenDIB(const BitmapInfoHeader* surfaceHeader, const void* surfaceBits,
                        DeviceContext surfaceContext, std::int32_t x, std::int32_t y,
                        std::int32_t width, std::int32_t height, MemHandle* out);
// The area through a bitmap compatible with the screen. Always 1; *out is 0
// when no image could be made.
int CaptureWindowDC(DeviceContext source, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, MemHandle* out);
// A new image of the bitmap's size and depth holding its pixels, or 0.
MemHandle BitmapToDIB(BitmapHandle bitmap);

// The area a rectangle (right and bottom inclusive) asks of a surface of
// width x height: the whole surface when it is empty, else the rectangle
// limited to the surface. False when nothing of the surface is left.
struct CaptureArea {
  std::int32_t x, y, width, height;
};
bool AreaOfRect(const Rect& rect, std::int32_t width, std::int32_t height, CaptureArea* area);

// The context's description of its surface; false when it gives none.
bool DescribeSurface(GraphicsContext* context, SurfaceInfo* out);

// The surface's width and height: from the header of an offscreen surface,
// from the bitmap of a device context's. False when the description has
// neither.
bool SurfaceSize(const SurfaceInfo& surface, std::int32_t* width, std::int32_t* height);

}  // namespace zel

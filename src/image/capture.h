// Copying a graphics context's drawing surface into a new image: straight
// out of an offscreen DIB (kind 2), or through the device context (kind 3).
#pragma once
#include <cstdint>
#include <optional>

#include "image/dib.h"
#include "interface/host_services.h"
#include "platform/graphics.h"

namespace zel {

// A rectangle of a surface, in its pixels from the top left.
struct CaptureArea {
  std::int32_t x, y, width, height;
};

// The area of the context's surface as a new image. Fails with CaptureFailed
// when the context is unreadable, its surface of another kind or the copy
// fails, with Lock when a device context's copy left no image
// (CaptureWindowDC), and with PixelLimit or MemoryLimit for an area over the
// limits.
Image CaptureSurface(GraphicsContext* context, const CaptureArea& area, const ImageLimits& limits);
// The area out of an offscreen surface of the header's depth. Fails as
// AllocImage does when the image cannot be made, with the rectangle copy's
// result, or with Depth when the colour table cannot be carried over.
Image CaptureOffscreenDIB(const BitmapInfoHeader* surfaceHeader, const void* surfaceBits,
                          DeviceContext surfaceContext, std::int32_t x, std::int32_t y,
                          std::int32_t width, std::int32_t height, const ImageLimits& limits);
// The area through a bitmap compatible with the screen. Fails with Lock when
// no image could be made, with Depth when its colour table cannot be had,
// with PixelLimit or MemoryLimit (before any bitmap is made) for an area over
// the limits at the screen's depth.
Image CaptureWindowDC(DeviceContext source, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height, const ImageLimits& limits);
// A new image of the bitmap's size and depth holding its pixels. Fails with
// CaptureFailed when the bitmap describes nothing, else as AllocImage does.
Image BitmapToDIB(BitmapHandle bitmap, const ImageLimits& limits);

// The screen's device context for one scope.
class ScreenContext {
 public:
  ScreenContext() : dc_(GetScreenDC()) {}
  ~ScreenContext() {
    if (dc_) ReleaseScreenDC(dc_);
  }
  ScreenContext(const ScreenContext&) = delete;
  ScreenContext& operator=(const ScreenContext&) = delete;
  DeviceContext get() const { return dc_; }

 private:
  DeviceContext dc_;
};

// A memory device context, deleted with its owner.
class MemoryContext {
 public:
  MemoryContext() = default;
  explicit MemoryContext(DeviceContext model) : dc_(CreateMemoryDC(model)) {}
  ~MemoryContext() {
    if (dc_) DeleteMemoryDC(dc_);
  }
  MemoryContext(MemoryContext&& o) noexcept : dc_(o.dc_) { o.dc_ = nullptr; }
  MemoryContext& operator=(MemoryContext&& o) noexcept {
    if (this != &o) {
      if (dc_) DeleteMemoryDC(dc_);
      dc_ = o.dc_;
      o.dc_ = nullptr;
    }
    return *this;
  }
  DeviceContext get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  DeviceContext dc_ = nullptr;
};

// A bitmap compatible with a context, deleted with its owner.
class CompatibleBitmap {
 public:
  CompatibleBitmap() = default;
  CompatibleBitmap(DeviceContext model, std::int32_t width, std::int32_t height)
      : bitmap_(CreateCompatibleBitmapFor(model, width, height)) {}
  ~CompatibleBitmap() {
    if (bitmap_) DeleteBitmap(bitmap_);
  }
  CompatibleBitmap(CompatibleBitmap&& o) noexcept : bitmap_(o.bitmap_) { o.bitmap_ = nullptr; }
  CompatibleBitmap& operator=(CompatibleBitmap&& o) noexcept {
    if (this != &o) {
      if (bitmap_) DeleteBitmap(bitmap_);
      bitmap_ = o.bitmap_;
      o.bitmap_ = nullptr;
    }
    return *this;
  }
  BitmapHandle get() const { return bitmap_; }
  explicit operator bool() const { return bitmap_ != nullptr; }

 private:
  BitmapHandle bitmap_ = nullptr;
};

// A bitmap selected into a memory context for one scope; the bitmap it
// replaced goes back in at the end.
class Selection {
 public:
  Selection(DeviceContext dc, BitmapHandle bitmap) : dc_(dc), previous_(SelectBitmap(dc, bitmap)) {}
  ~Selection() {
    if (previous_) SelectBitmap(dc_, previous_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  DeviceContext dc_;
  BitmapHandle previous_;
};

// The context's description of its surface; empty when it gives none.
std::optional<SurfaceInfo> DescribeSurface(GraphicsContext* context);

// The whole surface, at (0, 0): its size from the header of an offscreen
// surface, from the bitmap of a device context's. Empty when the
// description has neither.
std::optional<CaptureArea> WholeSurface(const SurfaceInfo& surface);

// The area a rectangle (right and bottom inclusive) asks of the whole
// surface: all of it when the rectangle is empty, else the rectangle limited
// to it. Empty when nothing of the surface is left.
std::optional<CaptureArea> AreaOfRect(const Rect& rect, const CaptureArea& whole);

}  // namespace zel

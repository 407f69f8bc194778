/*
 * Copies part of the host's drawing surface into a new DIB image. CaptureSurface asks the context
 * for its surface through DescribeSurface and takes one of two paths. For an offscreen DIB,
 * CaptureOffscreenDIB copies from the surface's own bits. For a device context, CaptureWindowDC
 * copies the area into a compatible bitmap and BitmapToDIB reads that bitmap out. Indexed results
 * take their colour table from the surface, the system, or both, and WholeSurface and AreaOfRect
 * give the area: the whole surface, or a rectangle clipped to it. Failures are Image::Failure
 * results; CaptureSurface passes limit results on, and Lock from the device-context path, and
 * turns the rest into CaptureFailed.
 */
#include "image/capture.h"

#include <cstring>
#include <utility>

#include "image/system_palette.h"
#include "layout/validate.h"

namespace zel {

namespace {

// A surface header comes from the host: it has to describe an image this
// module handles before its rows are read.
bool UsableSurfaceHeader(const BitmapInfoHeader* header) {
  return header && IsReadable(header, sizeof(BitmapInfoHeader)) &&
         ValidateOutsideDIB(header, 0xFFFFFFFFu);
}

}  // namespace

std::optional<SurfaceInfo> DescribeSurface(GraphicsContext* context) {
  SurfaceInfo surface;
  // Zeroed first, so any field GetSurfaceInfo leaves unset reads as zero or null; a null header is
  // then refused by the callers.
  std::memset(&surface, 0, sizeof surface);
  if (context->ops->GetSurfaceInfo(context, &surface) != kStatusOk) return std::nullopt;
  return surface;
}

std::optional<CaptureArea> WholeSurface(const SurfaceInfo& surface) {
  if (surface.kind == kSurfaceDeviceContext) {
    BitmapDescription bitmap{};
    // A device-context surface takes its size from its current bitmap; otherwise the header must
    // be readable before its width and height are read.
    if (!DescribeBitmap(CurrentBitmap(surface.deviceContext), &bitmap)) return std::nullopt;
    return CaptureArea{0, 0, bitmap.width, bitmap.height};
  }
  if (!surface.header || !IsReadable(surface.header, sizeof(BitmapInfoHeader))) return std::nullopt;
  return CaptureArea{0, 0, surface.header->biWidth, surface.header->biHeight};
}

Image BitmapToDIB(BitmapHandle bitmap, const ImageLimits& limits) {
  BitmapDescription description{};
  if (!DescribeBitmap(bitmap, &description)) return Image::Failure(Result::CaptureFailed);
  Image image = AllocImage(description.width, description.height, description.bitsPerPixel, limits);
  // A failed allocation is passed on with AllocImage's own result.
  if (!image) return image;
  ScreenContext screen;
  ReadBitmapBits(screen.get(), bitmap, 0, static_cast<std::uint32_t>(image->biHeight), image.bits(),
                 image.get());
  return image;
}

Image CaptureWindowDC(DeviceContext source, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height, const ImageLimits& limits) {
  int screenDepth = 0;
  MemoryContext memory;
  CompatibleBitmap bitmap;
  {
    // The screen context lives only in this block, so the depth, the memory context and the bitmap
    // are all taken from it before it closes.
    ScreenContext screen;
    // The system's bitmap is as large as the image made from it: judged first.
    const unsigned depth = static_cast<unsigned>(DeviceBitsPerPixel(screen.get()));
    if (width > 0 && height > 0 && IsSupportedBitCount(depth)) {
      // At 8 bits, for example, this is the header plus a 1024-byte table (4 << 8) plus stride
      // times height. The check is skipped for an empty area or an unsupported depth, leaving the
      // result to the steps below.
      const std::uint64_t bytes = sizeof(BitmapInfoHeader) + (depth <= 8 ? 4u << depth : 0u) +
                                  std::uint64_t{DIBStride(width, depth)} * std::uint32_t(height);
      const Result limited =
          CheckImageLimits(std::uint32_t(width), std::uint32_t(height), bytes, limits);
      if (limited != Result::Ok) return Image::Failure(limited);
    }
    memory = MemoryContext(screen.get());
    bitmap = CompatibleBitmap(screen.get(), width, height);
    screenDepth = DeviceBitsPerPixel(screen.get());
  }
  if (!memory || !bitmap) return Image::Failure(Result::Lock);
  Image image;
  {
    Selection selected(memory.get(), bitmap.get());
    BlockCopy(memory.get(), 0, 0, width, height, source, x, y);
    image = BitmapToDIB(bitmap.get(), limits);
    // Any failure to read the bitmap, a limit included, is reported as Lock.
    if (!image) return Image::Failure(Result::Lock);
    // The image has the screen's depth: 8 bits or fewer, so it has a table.
    if (screenDepth <= 8 && ColourTableFromSystem(image.get(), source) != Result::Ok)
      return Image::Failure(Result::Depth);
  }
  return image;
}

Image CaptureOffscreenDIB(const BitmapInfoHeader* surfaceHeader, const void* surfaceBits,
                          DeviceContext surfaceContext, std::int32_t x, std::int32_t y,
                          std::int32_t width, std::int32_t height, const ImageLimits& limits) {
  if (width < 1 || height < 1) return Image::Failure(Result::AllocImage);  // no pixels to hold
  Image image = AllocImageLike(width, height, surfaceHeader, limits);
  if (!image) return image;
  const auto* bits = static_cast<const std::uint8_t*>(surfaceBits);
  // For the whole surface the rows form one block of stride times height bytes, copied at once;
  // any smaller area goes through CopyDIBRect.
  if (x == 0 && y == 0 && width == surfaceHeader->biWidth && height == surfaceHeader->biHeight) {
    std::memcpy(image.bits(), bits,
                std::size_t{DIBStride(width, image->biBitCount)} * std::uint32_t(height));
  } else {
    const Result copied =
        CopyDIBRect(image.get(), 0, 0, width, height, surfaceHeader, x, y, image.bits(), bits);
    if (copied != Result::Ok) return Image::Failure(copied);
  }
  if (image->biBitCount <= 8) {
    // On a display without a palette the surface's indices mean its own
    // colours; a palette display replaces them with the system's.
    if (CopyColourTable(image.get(), surfaceHeader) != Result::Ok ||
        ColourTableFromSystem(image.get(), surfaceContext) != Result::Ok)
      return Image::Failure(Result::Depth);
  }
  return image;
}

Image CaptureSurface(GraphicsContext* context, const CaptureArea& area, const ImageLimits& limits) {
  // The context must be readable before its ops table is used.
  if (!context || !IsReadable(context, 1)) return Image::Failure(Result::CaptureFailed);
  const std::optional<SurfaceInfo> surface = DescribeSurface(context);
  if (!surface) return Image::Failure(Result::CaptureFailed);
  if (surface->kind == kSurfaceOffscreenDIB) {
    if (!UsableSurfaceHeader(surface->header) || !surface->bits)
      return Image::Failure(Result::CaptureFailed);
    Image image = CaptureOffscreenDIB(surface->header, surface->bits, surface->deviceContext,
                                      area.x, area.y, area.width, area.height, limits);
    // Limit results reach the caller as they are; every other failure becomes CaptureFailed.
    if (image || IsLimit(image.result())) return image;
    return Image::Failure(Result::CaptureFailed);
  }
  if (surface->kind == kSurfaceDeviceContext) {
    Image image =
        CaptureWindowDC(surface->deviceContext, area.x, area.y, area.width, area.height, limits);
    // A copy that left no image is told apart: the stage reports it as such.
    if (image || image.result() == Result::Lock || IsLimit(image.result())) return image;
  }
  return Image::Failure(Result::CaptureFailed);
}

std::optional<CaptureArea> AreaOfRect(const Rect& rect, const CaptureArea& whole) {
  // 64-bit, so differences of 32-bit edges cannot overflow.
  std::int64_t left = 0, top = 0, areaWidth = whole.width, areaHeight = whole.height;
  // An empty or inverted rectangle means the whole surface, and right and bottom count as
  // inclusive. With a 640 x 480 surface, a rectangle with left -10, top 20, right 700 and bottom
  // 100 gives left 0, top 20, width 640 and height 81.
  if (rect.right > rect.left && rect.bottom > rect.top) {
    left = rect.left < 0 ? 0 : rect.left;
    top = rect.top < 0 ? 0 : rect.top;
    const std::int64_t right = rect.right >= whole.width ? whole.width - 1 : rect.right;
    const std::int64_t bottom = rect.bottom >= whole.height ? whole.height - 1 : rect.bottom;
    areaWidth = right - left + 1;
    areaHeight = bottom - top + 1;
  }
  // A rectangle wholly off the surface leaves nothing to capture.
  if (areaWidth < 1 || areaHeight < 1) return std::nullopt;
  return CaptureArea{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                     static_cast<std::int32_t>(areaWidth), static_cast<std::int32_t>(areaHeight)};
}

}  // namespace zel

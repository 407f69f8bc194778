#include "image/capture.h"

#include <cstring>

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

bool DescribeSurface(GraphicsContext* context, SurfaceInfo* out) {
  std::memset(out, 0, sizeof *out);
  return context->ops->GetSurfaceInfo(context, out) == kStatusOk;
}

bool SurfaceSize(const SurfaceInfo& surface, std::int32_t* width, std::int32_t* height) {
  if (surface.kind == kSurfaceDeviceContext) {
    BitmapDescription bitmap{};
    if (!DescribeBitmap(CurrentBitmap(surface.deviceContext), &bitmap)) return false;
    *width = bitmap.width;
    *height = bitmap.height;
    return true;
  }
  if (!surface.header || !IsReadable(surface.header, sizeof(BitmapInfoHeader))) return false;
  *width = surface.header->biWidth;
  *height = surface.header->biHeight;
  return true;
}

MemHandle BitmapToDIB(BitmapHandle bitmap) {
  BitmapDescription description{};
  if (!DescribeBitmap(bitmap, &description)) return 0;
  OwnedBlock image(AllocDIB(description.width, description.height, description.bitsPerPixel));
  if (!image) return 0;
  {
    DibLock header(image.get());
    if (!header) return 0;
    ScreenContext screen;
    ReadBitmapBits(screen.get(), bitmap, 0, static_cast<std::uint32_t>(header->biHeight),
                   DIBBits(header.get()), header.get());
  }
  return image.release();
}

Result CaptureWindowDC(DeviceContext source, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height, MemHandle* out) {
  *out = 0;
  int screenDepth = 0;
  MemoryContext memory;
  CompatibleBitmap bitmap;
  {
    ScreenContext screen;
    memory = MemoryContext(screen.get());
    bitmap = CompatibleBitmap(screen.get(), width, height);
    screenDepth = DeviceBitsPerPixel(screen.get());
  }
  if (!memory || !bitmap) return Result::Ok;  // no image: *out stays 0
  OwnedBlock image;
  {
    Selection selected(memory.get(), bitmap.get());
    BlockCopy(memory.get(), 0, 0, width, height, source, x, y);
    image.reset(BitmapToDIB(bitmap.get()));
    if (image && screenDepth <= 8) {
      DibLock header(image.get());
      // The image has the screen's depth: 8 bits or fewer, so it has a table.
      if (header && ColourTableFromSystem(header.get(), source) != Result::Ok)
        return Result::Depth;
    }
  }
  *out = image.release();
  return Result::Ok;
}

Result CaptureOffscreenDIB(const BitmapInfoHeader* surfaceHeader, const void* surfaceBits,
                        DeviceContext surfaceContext, std::int32_t x, std::int32_t y,
                        std::int32_t width, std::int32_t height, MemHandle* out) {
  *out = 0;
  if (width < 1 || height < 1) return Result::Lock;  // nothing to allocate
  OwnedBlock image(AllocDIBLike(width, height, surfaceHeader));
  DibLock header(image.get());
  if (!header) return Result::Lock;
  Result result = Result::Ok;
  const auto* bits = static_cast<const std::uint8_t*>(surfaceBits);
  if (x == 0 && y == 0 && width == surfaceHeader->biWidth && height == surfaceHeader->biHeight) {
    std::memcpy(DIBBits(header.get()), bits,
                std::size_t{DIBStride(width, header->biBitCount)} * std::uint32_t(height));
  } else {
    result = CopyDIBRect(header.get(), 0, 0, width, height, surfaceHeader, x, y,
                         DIBBits(header.get()), bits);
  }
  if (result != Result::Ok) return result;
  if (header->biBitCount <= 8) {
    // On a display without a palette the surface's indices mean its own
    // colours; a palette display replaces them with the system's.
    if (CopyColourTable(header.get(), surfaceHeader) != Result::Ok ||
        ColourTableFromSystem(header.get(), surfaceContext) != Result::Ok)
      return Result::Depth;
  }
  *out = image.release();
  return Result::Ok;
}

Result CaptureSurface(GraphicsContext* context, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, MemHandle* out) {
  *out = 0;
  if (!context || !IsReadable(context, 1)) return Result::CaptureFailed;
  SurfaceInfo surface;
  if (!DescribeSurface(context, &surface)) return Result::CaptureFailed;
  Result result = Result::CaptureFailed;
  if (surface.kind == kSurfaceOffscreenDIB) {
    if (!UsableSurfaceHeader(surface.header) || !surface.bits) return Result::CaptureFailed;
    result = CaptureOffscreenDIB(surface.header, surface.bits, surface.deviceContext, x, y, width,
                                 height, out);
  } else if (surface.kind == kSurfaceDeviceContext) {
    result = CaptureWindowDC(surface.deviceContext, x, y, width, height, out);
  }
  return result == Result::Ok ? Result::Ok : Result::CaptureFailed;
}

bool AreaOfRect(const Rect& rect, std::int32_t width, std::int32_t height, CaptureArea* area) {
  std::int64_t left = 0, top = 0, areaWidth = width, areaHeight = height;
  if (rect.right > rect.left && rect.bottom > rect.top) {
    left = rect.left < 0 ? 0 : rect.left;
    top = rect.top < 0 ? 0 : rect.top;
    const std::int64_t right = rect.right >= width ? width - 1 : rect.right;
    const std::int64_t bottom = rect.bottom >= height ? height - 1 : rect.bottom;
    areaWidth = right - left + 1;
    areaHeight = bottom - top + 1;
  }
  // A rectangle wholly off the surface leaves nothing to capture.
  if (areaWidth < 1 || areaHeight < 1) return false;
  *area = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
           static_cast<std::int32_t>(areaWidth), static_cast<std::int32_t>(areaHeight)};
  return true;
}

}  // namespace zel

// Pictures from outside the cast and the stage: a block handle, a pointer
// or a graphics context handed over by a script, or the clipboard's image.
// What the script hands over stays its own: read, never changed or freed.
#include <algorithm>

#include "host/errors.h"
#include "image/capture.h"
#include "image/clipboard.h"
#include "image/pipeline.h"
#include "image/sources.h"
#include "image/validate.h"
#include "platform/outside_memory.h"

namespace zel {

namespace {

// Records the Lingo error for the script to read and returns the given code unchanged.
int Fail(ExporterInstance& inst, std::int32_t error, int code) {
  inst.lastError = error;
  return code;
}

// A lock on someone else's block: never freed here.
class BorrowedLock {
 public:
  // Locks on construction and unlocks only if that lock succeeded; the block itself is left to its
  // owner.
  explicit BorrowedLock(MemHandle block) : block_(block), data_(MemLock(block)) {}
  ~BorrowedLock() { if (data_) MemUnlock(block_); }
  BorrowedLock(const BorrowedLock&) = delete;
  BorrowedLock& operator=(const BorrowedLock&) = delete;
  const void* get() const { return data_; }

 private:
  MemHandle block_;
  const void* data_;
};

// The block stays locked through validation and the crop, since the header pointer handed on lives
// only inside the lock.
int SaveFromBlock(ExporterInstance& inst, MemHandle block, const char* fileName,
                  std::int32_t format, std::int32_t depth, std::int32_t width,
                  std::int32_t height, const Rect& rect) {
  BorrowedLock lock(block);
  if (!lock.get()) return Fail(inst, kLingoBadHandle, kFail);
  // Validation is bounded by the block's own size, so an image claiming more than its block holds
  // is refused.
  if (!ValidateOutsideDIB(lock.get(), MemSize(block))) return Fail(inst, kLingoBadHandle, kFail);
  return CropAndDeliver(inst, fileName, static_cast<const BitmapInfoHeader*>(lock.get()), format,
                        depth, width, height, rect);
}

int SaveFromPointer(ExporterInstance& inst, std::uint32_t address, const char* fileName,
                    std::int32_t format, std::int32_t depth, std::int32_t width,
                    std::int32_t height, const Rect& rect) {
  const void* header = ResolveOutsideAddress(address, sizeof(BitmapInfoHeader));
  // 0xFFFFFFFF lifts the size bound for the first check, since the true extent comes back in
  // packedSize.
  std::uint32_t packedSize = 0;
  // The header tells how far the image reaches; all of that must be readable.
  if (!header || !ValidateOutsideDIB(header, 0xFFFFFFFFu, &packedSize) ||
      !ResolveOutsideAddress(address, packedSize))
    return Fail(inst, kLingoBadHandle, kFail);
  return CropAndDeliver(inst, fileName, static_cast<const BitmapInfoHeader*>(header), format,
                        depth, width, height, rect);
}

int SaveFromContext(ExporterInstance& inst, std::uint32_t address, const char* fileName,
                    std::int32_t format, std::int32_t depth, std::int32_t width,
                    std::int32_t height, Rect rect) {
  // A value that resolves to no context object is a bad handle.
  auto* context = static_cast<GraphicsContext*>(ResolveOutsideObject(address));
  if (!context) return Fail(inst, kLingoBadHandle, kFail);
  SurfaceInfo surface{};
  std::int32_t surfaceWidth = 0, surfaceHeight = 0;
  if (context->ops->GetSurfaceInfo(context, &surface) != kStatusOk ||
      !SurfaceSize(surface, &surfaceWidth, &surfaceHeight))
    return Fail(inst, kLingoNoFunction, kFail);

  // Reversed corners are swapped first, so a rectangle given right-to-left or bottom-to-top asks
  // for the same area.
  if (rect.left > rect.right) std::swap(rect.left, rect.right);
  if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
  // An empty rectangle asks for the whole surface, as it does elsewhere.
  CaptureArea area;
  if (!AreaOfRect(rect, surfaceWidth, surfaceHeight, &area))
    return Fail(inst, kLingoImageFailed, kFail);

  MemHandle captured = 0;
  const int result = CaptureSurface(context, area.x, area.y, area.width, area.height, &captured);
  // Ownership is taken before the result is checked, so any block a failed capture left behind is
  // freed.
  OwnedBlock image(captured);
  if (result != kOk) return Fail(inst, kLingoImageFailed, result);
  DibLock header(image.get());
  // The header stays locked until delivery ends, since CropAndDeliver reads through it.
  if (!header) return Fail(inst, kLingoImageFailed, kErrLock);
  // The capture already holds only the area, so an empty rectangle passes the whole captured image
  // on.
  return CropAndDeliver(inst, fileName, header.get(), format, depth, width, height,
                        Rect{0, 0, 0, 0});
}

int SaveFromClipboard(ExporterInstance& inst, const char* fileName, std::int32_t format,
                      std::int32_t depth, std::int32_t width, std::int32_t height,
                      const Rect& rect) {
  MemHandle copy = 0;
  // The clipboard's image arrives as a private copy, freed by block when this returns.
  const int got = GetDIBFromClipboard(&copy);
  OwnedBlock block(copy);
  // Any failure to get it is reported to the script as an empty clipboard.
  if (got != kOk || !block) return Fail(inst, kLingoClipboardEmpty, kFail);
  // The copy then takes the block path, so it is validated like any handed-over block.
  return SaveFromBlock(inst, block.get(), fileName, format, depth, width, height, rect);
}

}  // namespace

// The type symbol picks the source; a symbol matching none of the four gives BadParameters.
int SaveExternal(ExporterInstance& inst, const char* fileName, HostSymbol extType,
                 std::int32_t data, std::int32_t format, std::int32_t depth, std::int32_t width,
                 std::int32_t height, const Rect& rect) {
  // Handles and addresses travel as Lingo integers: the same 32 bits.
  const auto raw = static_cast<std::uint32_t>(data);
  if (extType == inst.symbols[kSymHDIB])
    return SaveFromBlock(inst, raw, fileName, format, depth, width, height, rect);
  if (extType == inst.symbols[kSymPDIB])
    return SaveFromPointer(inst, raw, fileName, format, depth, width, height, rect);
  if (extType == inst.symbols[kSymGC])
    return SaveFromContext(inst, raw, fileName, format, depth, width, height, rect);
  if (extType == inst.symbols[kSymCLIPBOARD])
    return SaveFromClipboard(inst, fileName, format, depth, width, height, rect);
  return Fail(inst, kLingoBadParameters, kFail);
}

}  // namespace zel

// Pictures from outside the cast and the stage: a block handle, a pointer
// or a graphics context handed over by a script, or the clipboard's image.
// What the script hands over stays its own: read, never changed or freed.
#include <algorithm>

#include "image/capture.h"
#include "image/clipboard.h"
#include "save/pipeline.h"
#include "save/external_source.h"
#include "layout/validate.h"
#include "platform/outside_memory.h"

namespace zel {

namespace {

// A lock on someone else's block: never freed here.
class BorrowedLock {
 public:
  // Locking in the initializer leaves data_ null when the block is dead; only a lock that
  // succeeded is undone.
  explicit BorrowedLock(MemHandle block) : block_(block), data_(MemLock(block)) {}
  ~BorrowedLock() {
    if (data_) MemUnlock(block_);
  }
  BorrowedLock(const BorrowedLock&) = delete;
  BorrowedLock& operator=(const BorrowedLock&) = delete;
  // The pointer is good only while this lock lives.
  const void* get() const { return data_; }

 private:
  MemHandle block_;
  const void* data_;
};

SaveOutcome SaveFromBlock(const SaveContext& context, MemHandle block, const char* fileName,
                          std::int32_t format, std::int32_t depth, std::int32_t width,
                          std::int32_t height, const Rect& rect) {
  BorrowedLock lock(block);
  if (!lock.get()) return Outcome(Result::BadOutsideImage);
  // The block's own size bounds the check, so a header claiming more than the block holds is
  // refused.
  if (!ValidateOutsideDIB(lock.get(), MemSize(block))) return Outcome(Result::BadOutsideImage);
  return CropAndDeliver(context, fileName, static_cast<const BitmapInfoHeader*>(lock.get()), format,
                        depth, width, height, rect);
}

SaveOutcome SaveFromPointer(const SaveContext& context, std::uint32_t address, const char* fileName,
                            std::int32_t format, std::int32_t depth, std::int32_t width,
                            std::int32_t height, const Rect& rect) {
  // At first only the header has to be readable; the full extent is checked once the header has
  // been validated.
  const void* header = ResolveOutsideAddress(address, sizeof(BitmapInfoHeader));
  // Receives the extent the header declares; validation runs with no size bound because the real
  // one is not yet known.
  std::uint32_t packedSize = 0;
  // The header tells how far the image reaches; all of that must be readable.
  if (!header || !ValidateOutsideDIB(header, 0xFFFFFFFFu, &packedSize) ||
      !ResolveOutsideAddress(address, packedSize))
    return Outcome(Result::BadOutsideImage);
  return CropAndDeliver(context, fileName, static_cast<const BitmapInfoHeader*>(header), format,
                        depth, width, height, rect);
}

SaveOutcome SaveFromContext(const SaveContext& context, std::uint32_t address, const char* fileName,
                            std::int32_t format, std::int32_t depth, std::int32_t width,
                            std::int32_t height, Rect rect) {
  // Only an object whose interface table points at code is taken; anything else is refused before
  // any call goes through it.
  auto* gc = static_cast<GraphicsContext*>(ResolveOutsideObject(address));
  if (!gc) return Outcome(Result::BadOutsideImage);
  const std::optional<SurfaceInfo> surface = DescribeSurface(gc);
  // Failing to describe the surface or find its whole area counts as a missing host service.
  const std::optional<CaptureArea> whole = surface ? WholeSurface(*surface) : std::nullopt;
  if (!whole) return Outcome(Result::NoHostService);

  // Ordering the corners turns left 50, right 10 into left 10, right 50.
  if (rect.left > rect.right) std::swap(rect.left, rect.right);
  if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
  // An empty rectangle asks for the whole surface, as it does elsewhere.
  const std::optional<CaptureArea> area = AreaOfRect(rect, *whole);
  if (!area) return Outcome(Result::NothingToCapture);

  // Limit results pass through unchanged; any other failure becomes CaptureFailed with the
  // capture's own result attached.
  const Image image = CaptureSurface(gc, *area, context.limits);
  if (IsLimit(image.result())) return Outcome(image.result());
  if (!image) return Outcome(Result::CaptureFailed, image.result());
  // The captured image already covers the chosen area, so it goes on with an empty rectangle,
  // meaning the whole image.
  return CropAndDeliver(context, fileName, image.get(), format, depth, width, height,
                        Rect{0, 0, 0, 0});
}

SaveOutcome SaveFromClipboard(const SaveContext& context, const char* fileName, std::int32_t format,
                              std::int32_t depth, std::int32_t width, std::int32_t height,
                              const Rect& rect) {
  // A clipboard image that fails validation or hits a limit is reported as such; any other empty
  // result means ClipboardEmpty.
  const Image image = GetImageFromClipboard(context.limits);
  if (image.result() == Result::BadOutsideImage || IsLimit(image.result()))
    return Outcome(image.result());
  if (!image) return Outcome(Result::ClipboardEmpty);
  return CropAndDeliver(context, fileName, image.get(), format, depth, width, height, rect);
}

}  // namespace

SaveOutcome SaveExternal(const SaveContext& context, const char* fileName, ExternalKind kind,
                         std::int32_t data, std::int32_t format, std::int32_t depth,
                         std::int32_t width, std::int32_t height, const Rect& rect) {
  // Handles and addresses travel as Lingo integers: the same 32 bits.
  const auto raw = static_cast<std::uint32_t>(data);
  // The same 32 bits are a block handle, an address or an object address by kind; the clipboard
  // ignores them.
  switch (kind) {
    case ExternalKind::Handle:
      return SaveFromBlock(context, raw, fileName, format, depth, width, height, rect);
    case ExternalKind::Pointer:
      return SaveFromPointer(context, raw, fileName, format, depth, width, height, rect);
    case ExternalKind::GraphicsContext:
      return SaveFromContext(context, raw, fileName, format, depth, width, height, rect);
    case ExternalKind::Clipboard:
      return SaveFromClipboard(context, fileName, format, depth, width, height, rect);
    // Unknown, and any value outside the enumeration, falls through to UnknownExternalKind.
    case ExternalKind::Unknown:
      break;
  }
  return Outcome(Result::UnknownExternalKind);
}

}  // namespace zel

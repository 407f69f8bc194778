#include "image/clipboard.h"

#include <cstring>
#include <utility>

#include "layout/validate.h"
#include "platform/clipboard.h"

namespace zel {

OwnedBlock CopyGlobalBlock(MemHandle block) {
  const std::uint32_t size = MemSize(block);
  if (size == 0) return OwnedBlock();
  OwnedBlock copy(MemAlloc(size));
  if (!copy) return copy;
  BlockLock from(block);
  BlockLock to(copy.get());
  if (!from || !to) return OwnedBlock();
  std::memcpy(to.get(), from.get(), size);
  return copy;
}

Result PutImageOnClipboard(Image image) {
  if (!image) return Result::Failed;
  if (!ClipboardOpen()) return Result::Failed;
  ClipboardEmpty();
  OwnedBlock block(image.release());
  // A refused block stays ours and is freed; the caller learns of it.
  const bool placed = ClipboardSetData(kClipboardDIB, block.get());
  if (placed) static_cast<void>(block.release());
  ClipboardClose();
  return placed ? Result::Ok : Result::Failed;
}

Image GetImageFromClipboard(const ImageLimits& limits) {
  if (!ClipboardOpen()) return Image::Failure(Result::Failed);
  Result cause = Result::ClipboardEmpty;
  OwnedBlock copy;
  const MemHandle data = ClipboardGetData(kClipboardDIB);
  if (data && MemSize(data) > limits.bytes) {
    cause = Result::MemoryLimit;
  } else if (data) {
    copy = CopyGlobalBlock(data);
    if (!copy) cause = Result::Failed;
  } else if (ClipboardHasFormat(kClipboardDIB)) {
    cause = Result::Failed;  // an image is there but could not be reached
  }
  ClipboardClose();
  if (!copy) return Image::Failure(cause);
  const std::uint32_t size = MemSize(copy.get());
  Image image = Image::Adopt(copy.release());
  // Whatever put it there, it is outside input: read only once it checks out.
  if (image && !ValidateOutsideDIB(image.get(), size))
    return Image::Failure(Result::BadOutsideImage);
  if (image) {
    const std::int64_t height = image->biHeight;
    const Result limited = CheckImageLimits(
        std::uint32_t(image->biWidth), std::uint64_t(height < 0 ? -height : height), size, limits);
    if (limited != Result::Ok) return Image::Failure(limited);
  }
  return image;
}

}  // namespace zel

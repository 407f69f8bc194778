#include "image/clipboard.h"

#include <cstring>

#include "image/result.h"
#include "platform/clipboard.h"

namespace zel {

MemHandle CopyGlobalBlock(MemHandle block) {
  const std::uint32_t size = MemSize(block);
  if (size == 0) return 0;
  OwnedBlock copy(MemAlloc(size));
  if (!copy) return 0;
  BlockLock from(block);
  BlockLock to(copy.get());
  if (!from || !to) return 0;
  std::memcpy(to.get(), from.get(), size);
  return copy.release();
}

Result PutDIBOnClipboard(MemHandle block) {
  OwnedBlock copy(CopyGlobalBlock(block));
  if (!copy) return Result::Failed;
  if (!ClipboardOpen()) return Result::Failed;
  ClipboardEmpty();
  // A refused block stays ours and is freed; the caller learns of it.
  const bool placed = ClipboardSetData(kClipboardDIB, copy.get());
  if (placed) copy.release();
  ClipboardClose();
  return placed ? Result::Ok : Result::Failed;
}

Result GetDIBFromClipboard(MemHandle* out) {
  *out = 0;
  if (!ClipboardOpen()) return Result::Failed;
  Result result = Result::Ok;
  const MemHandle data = ClipboardGetData(kClipboardDIB);
  if (data) {
    *out = CopyGlobalBlock(data);
    if (!*out) result = Result::Failed;
  } else if (ClipboardHasFormat(kClipboardDIB)) {
    result = Result::Failed;  // an image is there but could not be reached
  }
  ClipboardClose();
  return result;
}

}  // namespace zel

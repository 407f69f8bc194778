// The owning image type: a packed DIB in one movable block (its layout in
// layout/dib_layout.h), made by the functions below and returned by value.
#pragma once
#include <cstdint>

#include "image/result.h"
#include "layout/dib_layout.h"
#include "platform/memory.h"

namespace zel {

// Owns an image block and keeps it locked for its whole life, so the header
// and rows stay where they are while it is held; frees it on every path.
// An Image that holds nothing knows why: result() is the cause the function
// that made it failed with (Ok only while it holds a block).
class [[nodiscard]] Image {
 public:
  Image() = default;
  // Takes over a block and locks it. A block that cannot be locked is freed
  // and the Image fails with Lock; a missing block fails with AllocImage.
  static Image Adopt(MemHandle block);
  // Holds nothing, for the cause given (never Ok).
  static Image Failure(Result cause);

  ~Image() { reset(); }
  Image(Image&& o) noexcept;
  Image& operator=(Image&& o) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  BitmapInfoHeader* get() const { return header_; }
  BitmapInfoHeader* operator->() const { return header_; }
  std::uint8_t* bits() const { return DIBBits(header_); }
  MemHandle handle() const { return block_; }
  explicit operator bool() const { return header_ != nullptr; }
  Result result() const { return header_ ? Result::Ok : cause_; }

  // Unlocks the block and hands it over (to the clipboard, say): the caller
  // owns it now. 0 when nothing is held.
  [[nodiscard]] MemHandle release();
  // Frees what is held; the Image then holds nothing.
  void reset();

 private:
  MemHandle block_ = 0;
  BitmapInfoHeader* header_ = nullptr;
  Result cause_ = Result::Failed;
};

// A new image, zeroed, with a full colour table (black) at indexed depths.
// Fails with Depth for a bit count the module does not handle, and with
// AllocImage for a size that is empty, negative, too big for the header's
// 32-bit fields or cannot be allocated.
Image AllocImage(std::int32_t width, std::int32_t height, unsigned bitCount);
// A new image of the model's depth. A model whose pixels follow its own colour
// masks (a 5-6-5 image, say) passes them on, with a 40-byte header and the
// masks behind it, so that copied pixel values keep their meaning.
Image AllocImageLike(std::int32_t width, std::int32_t height, const BitmapInfoHeader* model);
// A byte-exact copy of a readable packed DIB; fails with AllocImage or Lock.
Image DuplicateImage(const BitmapInfoHeader* h);

}  // namespace zel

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

// The most one image the module makes may hold (a scaled or converted
// picture, a crop, a capture, a working copy): the instance's zelMaxPixels
// and zelMaxMemory. An image over either is refused before anything is
// allocated, so that a request for a huge picture costs nothing.
struct ImageLimits {
  std::uint64_t pixels;
  std::uint64_t bytes;  // the whole packed block: header, masks, table and rows
};
// Only the image model's own bounds (its 32-bit sizes): for tools and tests.
inline constexpr ImageLimits kModelLimits = {~std::uint64_t{0}, ~std::uint64_t{0}};

// Ok, or PixelLimit or MemoryLimit (pixels judged first) for an image of
// width x height pixels in a packed block of `bytes`.
Result CheckImageLimits(std::uint64_t width, std::uint64_t height, std::uint64_t bytes,
                        const ImageLimits& limits);

// A new image, zeroed, with a full colour table (black) at indexed depths.
// Fails with Depth for a bit count the module does not handle, with
// PixelLimit or MemoryLimit for one over the limits, and with AllocImage for
// a size that is empty, negative, too big for the header's 32-bit fields or
// cannot be allocated.
Image AllocImage(std::int32_t width, std::int32_t height, unsigned bitCount,
                 const ImageLimits& limits);
// A new image of the model's depth. A model whose pixels follow its own colour
// masks (a 5-6-5 image, say) passes them on, with a 40-byte header and the
// masks behind it, so that copied pixel values keep their meaning.
Image AllocImageLike(std::int32_t width, std::int32_t height, const BitmapInfoHeader* model,
                     const ImageLimits& limits);
// A byte-exact copy of a readable packed DIB; fails with PixelLimit,
// MemoryLimit, AllocImage or Lock.
Image DuplicateImage(const BitmapInfoHeader* h, const ImageLimits& limits);

}  // namespace zel

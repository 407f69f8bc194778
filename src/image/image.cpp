/*
 * An Image owns a memory block and keeps it locked while held, header_ pointing into that lock; a
 * failed Image holds nothing and carries its cause instead. Adopt, release and reset keep block
 * and lock paired. AllocImage and AllocImageLike lay out new images through AllocLaidOut, and they
 * and DuplicateImage check the limits before any block is allocated.
 */
#include "image/image.h"

#include <cstring>
#include <utility>

namespace zel {

Image Image::Adopt(MemHandle block) {
  // A null block means the allocation failed; a block that cannot be locked is freed here, so
  // Adopt takes ownership on every path.
  if (!block) return Failure(Result::AllocImage);
  Image image;
  image.header_ = static_cast<BitmapInfoHeader*>(MemLock(block));
  if (!image.header_) {
    MemFree(block);
    return Failure(Result::Lock);
  }
  image.block_ = block;
  return image;
}

Image Image::Failure(Result cause) {
  Image image;
  // A failure never reads as Ok: an Ok cause is turned into Failed.
  image.cause_ = cause == Result::Ok ? Result::Failed : cause;
  return image;
}

Image::Image(Image&& o) noexcept
    : block_(std::exchange(o.block_, 0)),
      header_(std::exchange(o.header_, nullptr)),
      cause_(o.cause_) {}

Image& Image::operator=(Image&& o) noexcept {
  if (this != &o) {
    // The target's own block is unlocked and freed before it takes over the other's.
    reset();
    block_ = std::exchange(o.block_, 0);
    header_ = std::exchange(o.header_, nullptr);
    cause_ = o.cause_;
  }
  return *this;
}

// Hands the still-allocated block to the caller, unlocked, leaving the Image empty.
MemHandle Image::release() {
  if (header_) MemUnlock(block_);
  header_ = nullptr;
  return std::exchange(block_, 0);
}

void Image::reset() {
  if (header_) MemUnlock(block_);
  if (block_) MemFree(block_);
  block_ = 0;
  header_ = nullptr;
}

namespace {

// Lays out a new image: the header, maskBytes of masks, a full colour table
// for indexed depths, zeroed rows. Sizes are 32-bit quantities in the header:
// what would not fit is refused instead of allocating a short block.
Image AllocLaidOut(std::int32_t width, std::int32_t height, unsigned bitCount,
                   const std::uint32_t* masks, const ImageLimits& limits) {
  if (!IsSupportedBitCount(bitCount)) return Image::Failure(Result::Depth);
  // Only a zero-by-zero image is refused; one zero side is allowed and gives no row bytes.
  if ((width == 0 && height == 0) || width < 0 || height < 0)
    return Image::Failure(Result::AllocImage);
  // DIBStride is 0 for a row past 32 bits, and for a width of 0.
  std::uint64_t stride = DIBStride(width, bitCount);
  if (width > 0 && stride == 0) return Image::Failure(Result::AllocImage);
  std::uint64_t rows = stride * static_cast<std::uint64_t>(height);
  // Indexed depths get every colour: 8 bits means 256 entries, 1024 bytes of table.
  std::uint32_t colours = bitCount <= 8 ? (1u << bitCount) : 0;
  std::uint32_t maskBytes = masks ? 12 : 0;
  std::uint64_t total = sizeof(BitmapInfoHeader) + maskBytes + 4ull * colours + rows;
  const Result limited = CheckImageLimits(static_cast<std::uint64_t>(width),
                                          static_cast<std::uint64_t>(height), total, limits);
  if (limited != Result::Ok) return Image::Failure(limited);
  // Limits are checked first, so an over-limit request reports PixelLimit or MemoryLimit rather
  // than AllocImage.
  if (rows >= (std::uint64_t{1} << 32)) return Image::Failure(Result::AllocImage);
  if (total >= (std::uint64_t{1} << 32)) return Image::Failure(Result::AllocImage);
  Image image = Image::Adopt(MemAlloc(static_cast<std::uint32_t>(total)));
  if (!image) return image;
  BitmapInfoHeader* h = image.get();
  h->biSize = sizeof(BitmapInfoHeader);
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<std::uint16_t>(bitCount);
  h->biCompression = masks ? kBiBitfields : kBiRgb;
  h->biSizeImage = static_cast<std::uint32_t>(rows);
  h->biClrUsed = colours;
  if (masks) std::memcpy(h + 1, masks, maskBytes);
  return image;
}

}  // namespace

Result CheckImageLimits(std::uint64_t width, std::uint64_t height, std::uint64_t bytes,
                        const ImageLimits& limits) {
  // Both sides are below 2^32: the product cannot wrap.
  if (width * height > limits.pixels) return Result::PixelLimit;
  // Pixels are checked before bytes, so an image over both limits reports PixelLimit.
  if (bytes > limits.bytes) return Result::MemoryLimit;
  return Result::Ok;
}

Image AllocImage(std::int32_t width, std::int32_t height, unsigned bitCount,
                 const ImageLimits& limits) {
  return AllocLaidOut(width, height, bitCount, nullptr, limits);
}

Image AllocImageLike(std::int32_t width, std::int32_t height, const BitmapInfoHeader* model,
                     const ImageLimits& limits) {
  // The model gives only its depth and its mask words; the size comes from the arguments.
  return AllocLaidOut(width, height, model->biBitCount, DIBMaskWords(model), limits);
}

Image DuplicateImage(const BitmapInfoHeader* h, const ImageLimits& limits) {
  const std::uint32_t size = DIBPackedSize(h);
  // A negative height, a top-down image, counts by its magnitude against the pixel limit.
  const std::int64_t height = h->biHeight < 0 ? -std::int64_t{h->biHeight} : h->biHeight;
  const Result limited = CheckImageLimits(static_cast<std::uint32_t>(h->biWidth),
                                          static_cast<std::uint64_t>(height), size, limits);
  if (limited != Result::Ok) return Image::Failure(limited);
  Image copy = Image::Adopt(MemAlloc(size));
  // The whole packed block, header and colour table included, is copied byte for byte.
  if (copy) std::memcpy(copy.get(), h, size);
  return copy;
}

}  // namespace zel

// image/: the image model, the 16-bit codec, surface capture and the clipboard.
// The image model: an owned packed DIB in one movable block (its layout in
// layout/dib_layout.h), with copy, crop and colour-table operations.
#pragma once
#include <cstdint>

#include "image/result.h"
#include "layout/dib_layout.h"
#include "platform/memory.h"

namespace zel {

MemHandle AllocDIB(std::int32_t width, std::int32_t height, unsigned bitCount);
// A new image of the model's depth. A model whose pixels follow its own colour
// masks (a 5-6-5 image, say) passes them on, with a 40-byte header and the
// masks behind it, so that copied pixel values keep their meaning.
MemHandle AllocDIBLike(std::int32_t width, std::int32_t height, const BitmapInfoHeader* model);
MemHandle FreeDIB(MemHandle block);
Result DuplicateDIB(const BitmapInfoHeader* h, MemHandle* out);
const std::uint32_t* CheckedBitfieldMasks(const BitmapInfoHeader* h);
Result ClipCopyRect(const BitmapInfoHeader* dst, std::int32_t* dx, std::int32_t* dy,
                 std::int32_t* width, std::int32_t* height, const BitmapInfoHeader* src,
                 std::int32_t* sx, std::int32_t* sy);
Result CopyDIBRect(BitmapInfoHeader* dst, std::int32_t dx, std::int32_t dy, std::int32_t width,
                std::int32_t height, const BitmapInfoHeader* src, std::int32_t sx,
                std::int32_t sy, std::uint8_t* dstBits = nullptr,
                const std::uint8_t* srcBits = nullptr);
void CopyNibbles(std::uint8_t* dstRow, const std::uint8_t* srcRow, std::int32_t dx,
                 std::int32_t sx, std::int32_t count);
Result CopyColourTable(BitmapInfoHeader* dst, const BitmapInfoHeader* src);
// The colour table of an image of 8 bits or fewer from the system palette of
// the device context (platform/graphics.h); 1, or -1 for a deeper image.
// Entries the palette does not supply (all, on a display without one) keep
// what they held.
Result ColourTableFromSystem(BitmapInfoHeader* h, void* deviceContext);
void SwapRedBlue(RgbQuad* entries, std::uint32_t first, std::uint32_t count);
void NearestColour(const RgbQuad* palette, std::uint32_t count, std::uint32_t colour,
                  std::uint8_t* index, std::uint32_t* distance);
Result MapToPalette(const std::uint32_t* colours, const RgbQuad* palette, std::uint8_t* indices,
                 std::uint32_t colourCount, std::uint32_t paletteCount);
void GreyRamp(RgbQuad* entries, std::uint32_t count);

// A locked image block for one scope: the header, or null when the lock failed.
class DibLock {
 public:
  explicit DibLock(MemHandle block) : lock_(block) {}
  BitmapInfoHeader* get() const { return static_cast<BitmapInfoHeader*>(lock_.get()); }
  BitmapInfoHeader* operator->() const { return get(); }
  explicit operator bool() const { return static_cast<bool>(lock_); }
 private:
  BlockLock lock_;
};

}  // namespace zel

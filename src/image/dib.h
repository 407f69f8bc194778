// image/: the image model, the 16-bit codec, surface capture and the clipboard.
// The image model: the owning Image (image.h), and copy, crop and
// colour-table operations on packed DIBs.
#pragma once
#include <cstdint>

#include "image/image.h"
#include "image/result.h"
#include "layout/dib_layout.h"
#include "platform/memory.h"

namespace zel {

const std::uint32_t* CheckedBitfieldMasks(const BitmapInfoHeader* h);
Result ClipCopyRect(const BitmapInfoHeader* dst, std::int32_t* dx, std::int32_t* dy,
                    std::int32_t* width, std::int32_t* height, const BitmapInfoHeader* src,
                    std::int32_t* sx, std::int32_t* sy);
Result CopyDIBRect(BitmapInfoHeader* dst, std::int32_t dx, std::int32_t dy, std::int32_t width,
                   std::int32_t height, const BitmapInfoHeader* src, std::int32_t sx,
                   std::int32_t sy, std::uint8_t* dstBits = nullptr,
                   const std::uint8_t* srcBits = nullptr);
void CopyNibbles(std::uint8_t* dstRow, const std::uint8_t* srcRow, std::int32_t dx, std::int32_t sx,
                 std::int32_t count);
Result CopyColourTable(BitmapInfoHeader* dst, const BitmapInfoHeader* src);
void SwapRedBlue(RgbQuad* entries, std::uint32_t first, std::uint32_t count);
void NearestColour(const RgbQuad* palette, std::uint32_t count, std::uint32_t colour,
                   std::uint8_t* index, std::uint32_t* distance);
Result MapToPalette(std::uint8_t* indices, const std::uint32_t* colours, std::uint32_t colourCount,
                    const RgbQuad* palette, std::uint32_t paletteCount);
void GreyRamp(RgbQuad* entries, std::uint32_t count);

}  // namespace zel

// Images that come from outside the module (host media, the clipboard,
// handles and pointers from scripts) are checked before anything reads them.
#pragma once
#include <cstdint>

namespace zel {

// True when the `available` bytes at p hold a whole packed DIB that the
// image model handles: a header of at least 40 bytes, width and height of
// at least 1 (bottom-up), one plane, 1, 4, 8, 16, 24 or 32 bits, BI_RGB (or
// BI_BITFIELDS at 16 and 32 bits), no more colours than the depth has, sizes
// that fit 32 bits, and header, masks, colour table and rows all inside
// `available`. *packedSize (when given) receives the image's packed size
// whenever the header itself could be read. For memory of unknown extent,
// pass 0xFFFFFFFF after making sure 40 bytes are readable, then check that
// *packedSize bytes are.
bool ValidateOutsideDIB(const void* p, std::uint32_t available,
                        std::uint32_t* packedSize = nullptr);

}  // namespace zel

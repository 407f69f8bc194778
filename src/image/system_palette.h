// The colour table of a captured image from the display's system palette.
#pragma once

#include "image/dib.h"

namespace zel {

// The colour table of an image of 8 bits or fewer from the system palette of
// the device context (platform/graphics.h); Result::Ok, or Result::Depth for a
// deeper image. Entries the palette does not supply (all, on a display
// without one) keep what they held.
Result ColourTableFromSystem(BitmapInfoHeader* h, void* deviceContext);

}  // namespace zel

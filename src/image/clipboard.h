// Moving images between the module and the clipboard's CF_DIB data. The
// clipboard takes the image it is given; what it holds stays its own, and
// callers get a private copy.
#pragma once
#include "image/image.h"
#include "image/result.h"
#include "platform/memory.h"

namespace zel {

// A new block with the same size and contents; empty when the block is empty
// or dead, or the copy cannot be made.
OwnedBlock CopyGlobalBlock(MemHandle block);
// Places the image on the clipboard as its only data. Failed (the image
// freed, the clipboard unchanged) when there is no image, the clipboard
// cannot be opened, or it refuses the data.
Result PutImageOnClipboard(Image image);
// A copy of the clipboard's image. Fails with ClipboardEmpty when it holds no
// image, with Failed when it cannot be opened or its image copied, with
// BadOutsideImage when its data is no image the module can read, and with
// MemoryLimit (before copying) or PixelLimit when it is over the limits.
Image GetImageFromClipboard(const ImageLimits& limits);

}  // namespace zel

// The clipboard as the stand-alone host reads it: the module's own, through
// the desktop table it hands over when loaded (module_interface.h).
#pragma once
#include <string>

namespace zelhost {

// hostClipboardSave(path): writes the clipboard's CF_DIB block as a BMP file
// (a 14-byte file header, then the block unchanged). 1 when written, 0 when
// the clipboard holds no image (nothing written), -1 with *error on failure.
int SaveClipboardImage(const std::string& path, std::string* error);

}  // namespace zelhost

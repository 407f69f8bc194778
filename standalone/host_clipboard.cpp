/*
 * Writes the image on the attached desktop's clipboard to a BMP file. It opens the clipboard,
 * fetches the DIB-format block, locks it, passes its bytes and size to WritePackedDIBAsBmpFile,
 * then unlocks it. Once the clipboard is open it is closed on every path, and a clipboard with no
 * DIB block leaves the result at 0.
 */
#include "host_clipboard.h"

#include <cstdint>

#include "desktop_host.h"
#include "image_files.h"
#include "module_interface.h"

namespace zelhost {

int SaveClipboardImage(const std::string& path, std::string* error) {
  const zel::DesktopTable* desktop = AttachedDesktop();
  if (!desktop) {
    *error = "no module offers a clipboard";
    return -1;
  }
  if (!desktop->clipboardOpen()) {
    *error = "the clipboard is busy";
    return -1;
  }
  int result = 0;
  const zel::MemHandle block = desktop->clipboardGetData(zel::kClipboardDIB);
  if (block) {
    const void* bytes = desktop->memLock(block);
    if (!bytes) {
      *error = "the clipboard's image cannot be read";
      result = -1;
    } else {
      result = zel::WritePackedDIBAsBmpFile(path.c_str(), bytes, desktop->memSize(block), error)
                   ? 1
                   : -1;
      desktop->memUnlock(block);
    }
  }
  desktop->clipboardClose();
  return result;
}

}  // namespace zelhost

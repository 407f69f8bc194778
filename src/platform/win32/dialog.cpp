// The common Save As dialog, with the structure of its first version (76
// bytes on 32-bit Windows), which every version of the dialog accepts.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <commdlg.h>

#include <cstddef>

#include "platform/dialog.h"

namespace zel {

namespace {
// The structure up to lpTemplateName, without the fields added later.
constexpr DWORD kFirstVersionSize = offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR);
#if !defined(_WIN64)
static_assert(kFirstVersionSize == 76);
#endif
}  // namespace

bool RunSaveFileDialog(SaveFileRequest& request) {
  if (!request.file || request.maxFile == 0) return false;
  OPENFILENAMEA ofn{};
  ofn.lStructSize = kFirstVersionSize;
  ofn.hwndOwner = static_cast<HWND>(request.owner);
  ofn.lpstrFilter = request.filter;
  ofn.nFilterIndex = request.filterIndex;
  ofn.lpstrFile = request.file;
  ofn.nMaxFile = request.maxFile;
  ofn.lpstrInitialDir = request.initialDir;
  ofn.lpstrTitle = request.title;
  ofn.Flags = request.flags;
  return GetSaveFileNameA(&ofn) != 0;
}

}  // namespace zel

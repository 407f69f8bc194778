// The system's Save As dialog (GetSaveFileNameA with an OPENFILENAME).
#pragma once
#include <cstdint>

namespace zel {

constexpr std::uint32_t kDialogReadOnly = 0x1;      // OFN_READONLY
constexpr std::uint32_t kDialogHideReadOnly = 0x4;  // OFN_HIDEREADONLY

struct SaveFileRequest {
  void* owner;         // window that owns the dialog, or null
  const char* filter;  // pairs of NUL-ended strings, ended by an empty one
  std::uint32_t filterIndex;
  char* file;             // in: the starting name; out: the chosen path
  std::uint32_t maxFile;  // bytes of `file`, the NUL included
  const char* initialDir;
  const char* title;
  std::uint32_t flags;
};

// True with the chosen path in request.file; false when the user cancels or
// the dialog cannot be shown (the path would not fit, say).
bool RunSaveFileDialog(SaveFileRequest& request);

}  // namespace zel

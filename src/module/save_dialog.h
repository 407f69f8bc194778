// The Save As dialog of ZelSaveImageDlg.
#pragma once
#include <cstddef>
#include <cstdint>

#include "module/instance.h"

namespace zel {

// One mark per FormatCode 0 to 37.
constexpr std::int32_t kDialogFormatMarks = 38;
// Bytes of the filter buffer: room for every row of the format table.
constexpr std::size_t kFilterBufferSize = 10754;
constexpr std::size_t kDialogPathSize = 260;

// Fills the cleared buffer with a (description, pattern) pair per marked
// format, ascending by code, the patterns "*.EXT" of its table rows joined
// by ";". The cleared rest of the buffer ends the list.
void BuildFilterString(const bool marks[kDialogFormatMarks], char* filter);
// The host's window, or null when the host does not say.
WindowHandle GetHostWindow(ExporterInstance& inst);
// 1 with the chosen path in result (kDialogPathSize bytes), or -1 when the
// user cancels or the dialog fails. mode 1 saves.
Result ShowSaveDialog(const char* title, const char* initialDir, const char* filter, char* result,
                      WindowHandle owner, int mode);

}  // namespace zel

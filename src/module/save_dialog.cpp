/*
 * Implements ZelSaveImageDlg. The script's list of format symbols becomes one mark per format
 * code, and the marks become a filter string of NUL-separated description and pattern pairs, ended
 * by the zeroed rest of the buffer. The platform save dialog is then shown with that filter, owned
 * by the host window when the window service gives one. The chosen path, or an empty string on
 * cancel or failure, becomes the call's result. A bad filter list fails the call with lastError
 * set before any dialog appears.
 */
#include "module/save_dialog.h"

#include <cctype>
#include <cstring>

#include "module/dispatch.h"
#include "module/errors.h"
#include "module/values.h"
#include "platform/dialog.h"
#include "writers/format_table.h"

namespace zel {

namespace {

constexpr std::int32_t kMaxTitle = 255;
constexpr std::int32_t kMaxFolder = 259;

HostStatus FailCall(ExporterInstance& inst, Result result) {
  ReportResult(inst, result);
  return kStatusCallFailed;
}

// Reads the filter list into marks; kStatusOk, or the failing status with
// lastError set.
HostStatus MarkFormats(ExporterInstance& inst, const HostValue* list,
                       bool marks[kDialogFormatMarks]) {
  // Stops at the first non-list, unreadable element, non-symbol or unknown format, returning the
  // failing status. Marks set by earlier elements are then left unused, because the caller returns
  // at once.
  if (ValueTypeOf(inst, list) != kValueList) return FailCall(inst, Result::NotAList);
  ListService* ls = inst.listService;
  ValueService* vs = inst.valueService;
  if (!ls) return FailCall(inst, Result::NoHostService);
  const std::int32_t count = ls->ops->Count(ls, list);
  for (std::int32_t position = 1; position <= count; ++position) {
    HostValue element{};
    if (ls->ops->GetElement(ls, list, position, &element) != kStatusOk)
      return FailCall(inst, Result::ListElement);
    HostSymbol symbol = 0;
    const Result isSymbol = ArgToSymbol(inst, &element, &symbol);
    vs->ops->ReleaseValue(vs, &element);
    if (isSymbol != Result::Ok) return FailCall(inst, Result::ArgumentType);
    if (symbol == inst.symbols[kSymDefault]) {
      // Every format the methods accept; the rest of the list is not read.
      for (std::int32_t code = 1; code < kDialogFormatMarks; ++code)
        if (SymbolFromFormat(inst, code) != 0) marks[code] = true;
      return kStatusOk;
    }
    const std::int32_t code = FormatFromSymbol(inst, symbol);
    if (code <= 0 || code >= kDialogFormatMarks) return FailCall(inst, Result::UnknownFilterFormat);
    marks[code] = true;
  }
  return kStatusOk;
}

}  // namespace

void BuildFilterString(const bool marks[kDialogFormatMarks], char* filter) {
  char* at = filter;
  // Walks the formats in kFormats order and writes one pair per marked format with the patterns of
  // all its table rows. For example, rows "jpg" and "jpeg" give "*.JPG;*.JPE".
  for (const FormatEntry& format : kFormats) {
    const std::int32_t code = format.code;
    if (code >= kDialogFormatMarks || !marks[code]) continue;
    bool first = true;
    for (const ExtensionRow& row : kFormatTable) {
      if (row.code != code) continue;
      // Extensions are cut to three characters: "JPEG" offers "*.JPE".
      char extension[8] = {};
      // Copies and uppercases at most three characters; the zeroed array keeps the result
      // NUL-ended.
      for (int i = 0; i < 3 && row.extension[i]; ++i)
        extension[i] =
            static_cast<char>(std::toupper(static_cast<unsigned char>(row.extension[i])));
      if (first) {
        // The description is copied with its NUL, which separates it from the pattern that
        // follows.
        const std::size_t length = std::strlen(format.description) + 1;
        std::memcpy(at, format.description, length);
        at += length;
        first = false;
      } else {
        at[-1] = ';';  // the NUL that ended the pattern so far
      }
      std::memcpy(at, "*.", 2);
      at += 2;
      const std::size_t length = std::strlen(extension) + 1;
      std::memcpy(at, extension, length);
      at += length;
    }
  }
}

WindowHandle GetHostWindow(ExporterInstance& inst) {
  WindowService* ws = inst.windowService;
  if (!ws) return nullptr;
  // first starts at 0 and is passed by address; only the window answered by this single call is
  // used.
  std::uintptr_t first = 0;
  WindowHandle window = nullptr;
  if (ws->ops->GetWindow(ws, &first, &window) != kStatusOk) return nullptr;
  return window;
}

Result ShowSaveDialog(const char* title, const char* initialDir, const char* filter, char* result,
                      WindowHandle owner, int mode) {
  char file[kDialogPathSize] = {};
  SaveFileRequest request{};
  request.owner = owner;
  request.filter = filter;
  request.filterIndex = 1;
  request.file = file;
  request.maxFile = kDialogPathSize;
  request.initialDir = initialDir;
  request.title = title;
  // Mode 1 adds the read-only flag; the read-only box is hidden in every mode.
  request.flags = (mode == 1 ? kDialogReadOnly : 0) | kDialogHideReadOnly;
  if (!RunSaveFileDialog(request)) return Result::Failed;
  // The last byte is forced to NUL before the whole buffer is copied, so result always holds a
  // terminated path of at most kDialogPathSize - 1 characters.
  file[kDialogPathSize - 1] = '\0';
  std::memcpy(result, file, kDialogPathSize);
  return Result::Ok;
}

HostStatus ZelSaveImageDlg(ExporterInstance& inst, CallRecord* call) {
  // Cleared first so that a cancelled dialog, which answers an empty path, leaves no error behind.
  inst.lastError = kLingoNoError;
  bool marks[kDialogFormatMarks] = {};
  char filter[kFilterBufferSize] = {};
  // Two bytes past kMaxTitle, because ConvertToString clears the byte at maxLength + 1. The folder
  // buffer is sized the same way.
  char title[kMaxTitle + 2] = {};
  char folder[kMaxFolder + 2] = {};
  char path[kDialogPathSize] = {};

  // A title is only shown: a long one is shortened. A folder cut short could
  // be another folder: a long one leaves the dialog in its own starting place.
  if (!ConvertToString(inst, &call->args[1], title, kMaxTitle)) title[kMaxTitle] = '\0';
  if (!ConvertToString(inst, &call->args[2], folder, kMaxFolder)) folder[0] = '\0';
  const HostStatus listed = MarkFormats(inst, &call->args[3], marks);
  if (listed != kStatusOk) return listed;
  BuildFilterString(marks, filter);
  const WindowHandle owner = GetHostWindow(inst);
  if (ShowSaveDialog(title, folder, filter, path, owner, 1) != Result::Ok) path[0] = '\0';
  SetResultString(inst, call, path);
  return kStatusOk;
}

}  // namespace zel

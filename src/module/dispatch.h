// The Lingo method dispatch: method numbers, the trailing arguments of the
// save methods and the format symbols they accept.
#pragma once
#include <cstdint>

#include "module/instance.h"
#include "image/dib.h"

namespace zel {

// Method numbers: the lines of the method table, `new` counting as 0.
enum MethodNumber : std::int32_t {
  kMethodNew = 0,
  kMethodSaveCastMemberFromIndex = 1,
  kMethodSaveCastMemberFromName = 2,
  kMethodSaveStage = 3,
  kMethodSaveFileFromExternal = 4,
  kMethodSaveImageDlg = 5,
  kMethodGetProp = 6,
  kMethodSetProp = 7,
};

// File names hold at most 259 characters, member names 255.
constexpr std::int32_t kMaxFileName = 259;
constexpr std::int32_t kMaxMemberName = 255;

struct TrailingArgs {
  std::int32_t width;
  std::int32_t height;
  std::int32_t depth;
  std::int32_t format;  // FormatCode; 0 = by the file name's extension
  Rect rect;            // empty = the whole source
};

// Reads the optional width, height, depth, format and rect from position
// `first` on. Result::Ok, or the result of the first that is wrong.
Result ReadTrailingArguments(ExporterInstance& inst, const CallRecord* call, std::int32_t first,
                             TrailingArgs* out);

bool IsSupportedDepth(std::int32_t depth);
// The FormatCode of a format symbol accepted by the save methods and the
// Save As filter list; 0 when the symbol names none of them.
std::int32_t FormatFromSymbol(const ExporterInstance& inst, HostSymbol symbol);
// The inverse; 0 (no symbol) for a code outside the table.
HostSymbol SymbolFromFormat(const ExporterInstance& inst, std::int32_t code);

// The whole call, with the instance already found.
HostStatus DispatchInstanceCall(ExporterInstance& inst, CallRecord* call);

// Methods 6 and 7 (properties.cpp); previousError is lastError as the call found it.
HostStatus ZelGetProp(ExporterInstance& inst, CallRecord* call, std::int32_t previousError);
HostStatus ZelSetProp(ExporterInstance& inst, CallRecord* call);
// Method 5 (save_dialog.cpp).
HostStatus ZelSaveImageDlg(ExporterInstance& inst, CallRecord* call);

}  // namespace zel

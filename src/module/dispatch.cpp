#include "module/dispatch.h"

#include "module/errors.h"
#include "module/values.h"
#include "module/xtra_classes.h"
#include "save/sources.h"
#include "writers/format_table.h"
#include "save/save_context.h"

namespace zel {

namespace {

// Minimum argument count (with `me`) of each method.
constexpr std::int32_t kRequiredArgs[] = {0, 4, 3, 2, 4, 4, 2, 3};

// A width or height: kLingoNoError, or the number of what is wrong with it.
std::int32_t ReadSize(ExporterInstance& inst, const HostValue* value, std::int32_t* out) {
  if (ArgToInteger(inst, value, out) != Result::Ok) return kLingoBadType;
  if (*out < 0) return kLingoNegative;
  return kLingoNoError;
}

SaveContext ContextOf(const ExporterInstance& inst) {
  return SaveContext{inst.movieService, inst.mediaService, inst.nameService, inst.valueService,
                     &inst.options, inst.scalingMethod};
}

ExternalKind ExternalKindOf(const ExporterInstance& inst, HostSymbol extType) {
  if (extType == inst.symbols[kSymHDIB]) return ExternalKind::Handle;
  if (extType == inst.symbols[kSymPDIB]) return ExternalKind::Pointer;
  if (extType == inst.symbols[kSymGC]) return ExternalKind::GraphicsContext;
  if (extType == inst.symbols[kSymCLIPBOARD]) return ExternalKind::Clipboard;
  return ExternalKind::Unknown;
}

void AnswerSave(ExporterInstance& inst, CallRecord* call, SaveOutcome outcome) {
  if (outcome.error != kLingoNoError) inst.lastError = outcome.error;
  if (outcome.result == Result::Ok) {
    SetResultBool(inst, call, true);
    return;
  }
  if (inst.lastError == kLingoNoError) inst.lastError = kLingoNotSaved;
  SetResultBool(inst, call, false);
}

}  // namespace

bool IsSupportedDepth(std::int32_t depth) {
  return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

std::int32_t FormatFromSymbol(const ExporterInstance& inst, HostSymbol symbol) {
  for (const WriterRow& row : kWriters)
    if (row.symbol && inst.symbols[SymbolIndexOf(row.symbol)] == symbol) return row.code;
  return 0;
}

HostSymbol SymbolFromFormat(const ExporterInstance& inst, std::int32_t code) {
  const WriterRow* row = FindWriter(code);
  return row && row->symbol ? inst.symbols[SymbolIndexOf(row->symbol)] : 0;
}

std::int32_t ReadTrailingArguments(ExporterInstance& inst, const CallRecord* call,
                                   std::int32_t first, TrailingArgs* out) {
  *out = TrailingArgs{};
  std::int32_t pos = first;
  if (pos >= call->argCount) return kLingoNoError;
  if (const std::int32_t error = ReadSize(inst, &call->args[pos++], &out->width)) return error;
  if (pos >= call->argCount) return kLingoNoError;
  if (const std::int32_t error = ReadSize(inst, &call->args[pos++], &out->height)) return error;
  if (pos >= call->argCount) return kLingoNoError;
  if (ArgToInteger(inst, &call->args[pos++], &out->depth) != Result::Ok) return kLingoBadType;
  if (out->depth != 0 && !IsSupportedDepth(out->depth)) return kLingoBadDepth;
  if (pos >= call->argCount) return kLingoNoError;
  HostSymbol format = 0;
  if (ArgToSymbol(inst, &call->args[pos++], &format) != Result::Ok) return kLingoBadType;
  if (format != inst.symbols[kSymDefault]) {
    out->format = FormatFromSymbol(inst, format);
    if (out->format == 0) return kLingoUnknownFormat;
  }
  if (pos >= call->argCount) return kLingoNoError;
  if (ArgToRect(inst, &call->args[pos], &out->rect) != Result::Ok) return kLingoBadType;
  return kLingoNoError;
}

HostStatus DispatchInstanceCall(ExporterInstance& inst, CallRecord* call) {
  const std::int32_t previousError = inst.lastError;
  inst.lastError = kLingoNoError;
  const std::int32_t method = call->methodNumber;
  if (method < kMethodNew || method > kMethodSetProp) return kStatusOk;
  if (call->argCount < kRequiredArgs[method]) {
    inst.lastError = kLingoBadParameters;
    if (method != kMethodSaveImageDlg) SetResultBool(inst, call, false);
    return kStatusOk;
  }
  TrailingArgs trailing{};
  char fileName[kMaxFileName + 1] = {};
  switch (method) {
    case kMethodNew:
      return kStatusOk;
    case kMethodSaveCastMemberFromIndex: {
      std::int32_t memberIndex = 0;
      ConvertToInteger(inst, &call->args[1], &memberIndex);
      if (memberIndex < 1) {
        inst.lastError = kLingoNegative;
        return kStatusOk;
      }
      std::int32_t castIndex = 0;
      ConvertToInteger(inst, &call->args[2], &castIndex);
      if (castIndex < 1) {
        inst.lastError = kLingoNegative;
        return kStatusOk;
      }
      ConvertToString(inst, &call->args[3], fileName, kMaxFileName);
      inst.lastError = ReadTrailingArguments(inst, call, 4, &trailing);
      if (inst.lastError != kLingoNoError) {
        SetResultBool(inst, call, false);
        return kStatusOk;
      }
      AnswerSave(inst, call,
                 SaveCastMember(ContextOf(inst), nullptr, fileName, castIndex, memberIndex, trailing.format,
                                trailing.depth, trailing.width, trailing.height, trailing.rect));
      return kStatusOk;
    }
    case kMethodSaveCastMemberFromName: {
      char memberName[kMaxMemberName + 1] = {};
      ConvertToString(inst, &call->args[1], memberName, kMaxMemberName);
      ConvertToString(inst, &call->args[2], fileName, kMaxFileName);
      inst.lastError = ReadTrailingArguments(inst, call, 3, &trailing);
      if (inst.lastError != kLingoNoError) {
        SetResultBool(inst, call, false);
        return kStatusOk;
      }
      AnswerSave(inst, call,
                 SaveCastMember(ContextOf(inst), memberName, fileName, 0, 0, trailing.format, trailing.depth,
                                trailing.width, trailing.height, trailing.rect));
      return kStatusOk;
    }
    case kMethodSaveStage:
      ConvertToString(inst, &call->args[1], fileName, kMaxFileName);
      inst.lastError = ReadTrailingArguments(inst, call, 2, &trailing);
      if (inst.lastError != kLingoNoError) {
        SetResultBool(inst, call, false);
        return kStatusOk;
      }
      AnswerSave(inst, call,
                 SaveStageArea(ContextOf(inst), fileName, trailing.format, trailing.depth, trailing.width,
                               trailing.height, trailing.rect));
      return kStatusOk;
    case kMethodSaveFileFromExternal: {
      HostSymbol extType = 0;
      ConvertToSymbol(inst, &call->args[1], &extType);
      std::int32_t data = 0;
      ConvertToInteger(inst, &call->args[2], &data);
      ConvertToString(inst, &call->args[3], fileName, kMaxFileName);
      inst.lastError = ReadTrailingArguments(inst, call, 4, &trailing);
      if (inst.lastError != kLingoNoError) {
        SetResultBool(inst, call, false);
        return kStatusOk;
      }
      AnswerSave(inst, call,
                 SaveExternal(ContextOf(inst), fileName, ExternalKindOf(inst, extType), data, trailing.format, trailing.depth,
                              trailing.width, trailing.height, trailing.rect));
      return kStatusOk;
    }
    case kMethodSaveImageDlg:
      return ZelSaveImageDlg(inst, call);
    case kMethodGetProp:
      return ZelGetProp(inst, call, previousError);
    case kMethodSetProp:
      return ZelSetProp(inst, call);
  }
  return kStatusOk;
}

HostStatus ZEL_COM DispatchCall(ScriptingInterface* self, CallRecord* call) {
  return DispatchInstanceCall(*AsExporter(OwnerOf(self)), call);
}

}  // namespace zel

/*
 * Routes a Lingo call by method number. DispatchInstanceCall clears lastError, keeping its old
 * value for the get-property method, and refuses calls with too few arguments. For the four save
 * methods it reads the source arguments, the file name and the optional trailing width, height,
 * depth, format and rect. It then hands them, with a SaveContext built from the instance, to the
 * matching save function. AnswerSave turns each outcome into lastError and a boolean result, while
 * the dialog and property methods are forwarded whole.
 */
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

// A width or height.
Result ReadSize(ExporterInstance& inst, const HostValue* value, std::int32_t* out) {
  // Any conversion failure becomes ArgumentType, whatever ArgToInteger returned; zero passes as a
  // size.
  if (ArgToInteger(inst, value, out) != Result::Ok) return Result::ArgumentType;
  if (*out < 0) return Result::NegativeNumber;
  return Result::Ok;
}

SaveContext ContextOf(const ExporterInstance& inst) {
  // maxMemory is in megabytes: widened to 64 bits, then shifted by 20, so 64 becomes 67108864
  // bytes without overflowing.
  const ImageLimits limits{static_cast<std::uint64_t>(inst.maxPixels),
                           static_cast<std::uint64_t>(inst.maxMemory) << 20};
  return SaveContext{inst.movieService, inst.mediaService,  inst.nameService, inst.valueService,
                     &inst.options,     inst.scalingMethod, inst.dither,      limits};
}

ExternalKind ExternalKindOf(const ExporterInstance& inst, HostSymbol extType) {
  // A symbol matching none of the four external types yields Unknown rather than an error here;
  // the kind is passed on as it is.
  if (extType == inst.symbols[kSymHDIB]) return ExternalKind::Handle;
  if (extType == inst.symbols[kSymPDIB]) return ExternalKind::Pointer;
  if (extType == inst.symbols[kSymGC]) return ExternalKind::GraphicsContext;
  if (extType == inst.symbols[kSymCLIPBOARD]) return ExternalKind::Clipboard;
  return ExternalKind::Unknown;
}

void AnswerSave(ExporterInstance& inst, CallRecord* call, SaveOutcome outcome) {
  ReportResult(inst, outcome.result);
  if (outcome.result == Result::Ok) {
    SetResultBool(inst, call, true);
    return;
  }
  // A failed save whose result mapped to no error still reports kLingoNotSaved, so a false answer
  // always comes with an error number.
  if (inst.lastError == kLingoNoError) inst.lastError = kLingoNotSaved;
  SetResultBool(inst, call, false);
}

// A failed argument read: lastError set and the call answers false.
HostStatus RefuseArguments(ExporterInstance& inst, CallRecord* call, Result read) {
  // Returns kStatusOk: the failure reaches Lingo through lastError and the false result, not
  // through the host status.
  ReportResult(inst, read);
  SetResultBool(inst, call, false);
  return kStatusOk;
}

// The file name at argument `nameArg` and the trailing arguments after it,
// read in that order. False when a read failed: the call is answered then.
// A file name longer than the module takes is refused before anything is
// created: cut, it would name another file.
bool ReadSaveTarget(ExporterInstance& inst, CallRecord* call, std::int32_t nameArg, char* fileName,
                    TrailingArgs* trailing) {
  // The buffer has kMaxFileName plus two spare characters; the refusal goes through AnswerSave, so
  // the call answers false with NameTooLong's error.
  if (!ConvertToString(inst, &call->args[nameArg], fileName, kMaxFileName)) {
    AnswerSave(inst, call, {Result::NameTooLong, kLingoNotSaved, Result::NameTooLong});
    return false;
  }
  // The trailing arguments start right after the file name.
  if (const Result read = ReadTrailingArguments(inst, call, nameArg + 1, trailing);
      read != Result::Ok) {
    RefuseArguments(inst, call, read);
    return false;
  }
  return true;
}

}  // namespace

bool IsSupportedDepth(std::int32_t depth) {
  return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

std::int32_t FormatFromSymbol(const ExporterInstance& inst, HostSymbol symbol) {
  // Rows without a symbol are skipped; formatSymbols is indexed in parallel with kFormats.
  for (std::size_t i = 0; i < std::size(kFormats); ++i)
    if (kFormats[i].symbol && inst.formatSymbols[i] == symbol) return kFormats[i].code;
  return 0;
}

HostSymbol SymbolFromFormat(const ExporterInstance& inst, std::int32_t code) {
  for (std::size_t i = 0; i < std::size(kFormats); ++i)
    if (kFormats[i].code == code) return inst.formatSymbols[i];
  return 0;
}

Result ReadTrailingArguments(ExporterInstance& inst, const CallRecord* call, std::int32_t first,
                             TrailingArgs* out) {
  *out = TrailingArgs{};
  std::int32_t pos = first;
  // Each optional argument is read only while positions remain; stopping early is Ok.
  if (pos >= call->argCount) return Result::Ok;
  if (const Result read = ReadSize(inst, &call->args[pos++], &out->width); read != Result::Ok)
    return read;
  if (pos >= call->argCount) return Result::Ok;
  if (const Result read = ReadSize(inst, &call->args[pos++], &out->height); read != Result::Ok)
    return read;
  if (pos >= call->argCount) return Result::Ok;
  if (ArgToInteger(inst, &call->args[pos++], &out->depth) != Result::Ok)
    return Result::ArgumentType;
  // Depth 0 passes unchecked; any other value must be one of the six depths, e.g. 12 gives
  // DepthArgument.
  if (out->depth != 0 && !IsSupportedDepth(out->depth)) return Result::DepthArgument;
  if (pos >= call->argCount) return Result::Ok;
  HostSymbol format = 0;
  if (ArgToSymbol(inst, &call->args[pos++], &format) != Result::Ok) return Result::ArgumentType;
  // The default symbol leaves format 0, choosing by the file name's extension; any other symbol
  // must be in the format table.
  if (format != inst.symbols[kSymDefault]) {
    out->format = FormatFromSymbol(inst, format);
    if (out->format == 0) return Result::UnknownFormatSymbol;
  }
  if (pos >= call->argCount) return Result::Ok;
  // The rect is the last argument read; anything after it is ignored.
  if (ArgToRect(inst, &call->args[pos], &out->rect) != Result::Ok) return Result::ArgumentType;
  return Result::Ok;
}

HostStatus DispatchInstanceCall(ExporterInstance& inst, CallRecord* call) {
  // Saved before clearing, so the get-property method can still see the previous call's error.
  const std::int32_t previousError = inst.lastError;
  inst.lastError = kLingoNoError;
  const std::int32_t method = call->methodNumber;
  // Numbers outside 0..7 return without touching the result; this also keeps the kRequiredArgs
  // index in range.
  if (method < kMethodNew || method > kMethodSetProp) return kStatusOk;
  if (call->argCount < kRequiredArgs[method]) {
    ReportResult(inst, Result::TooFewArguments);
    // The Save As method gets no result here; every other method answers false.
    if (method != kMethodSaveImageDlg) SetResultBool(inst, call, false);
    return kStatusOk;
  }
  TrailingArgs trailing{};
  char fileName[kMaxFileName + 2] = {};
  switch (method) {
    case kMethodNew:
      return kStatusOk;
    case kMethodSaveCastMemberFromIndex: {
      std::int32_t memberIndex = 0;
      // Conversion results are not checked: a value that does not convert leaves 0, which is then
      // refused as NegativeNumber. These refusals set lastError but no call result.
      ConvertToInteger(inst, &call->args[1], &memberIndex);
      if (memberIndex < 1) {
        ReportResult(inst, Result::NegativeNumber);
        return kStatusOk;
      }
      std::int32_t castIndex = 0;
      ConvertToInteger(inst, &call->args[2], &castIndex);
      if (castIndex < 1) {
        ReportResult(inst, Result::NegativeNumber);
        return kStatusOk;
      }
      if (!ReadSaveTarget(inst, call, 3, fileName, &trailing)) return kStatusOk;
      AnswerSave(inst, call,
                 SaveCastMember(ContextOf(inst), nullptr, fileName, castIndex, memberIndex,
                                trailing.format, trailing.depth, trailing.width, trailing.height,
                                trailing.rect));
      return kStatusOk;
    }
    case kMethodSaveCastMemberFromName: {
      char memberName[kMaxMemberName + 2] = {};
      // No member has a name longer than a member name may be.
      if (!ConvertToString(inst, &call->args[1], memberName, kMaxMemberName)) {
        // Answered through AnswerSave, so the call returns false with kLingoNoMember.
        AnswerSave(inst, call, {Result::NoMember, kLingoNoMember, Result::NoMember});
        return kStatusOk;
      }
      if (!ReadSaveTarget(inst, call, 2, fileName, &trailing)) return kStatusOk;
      AnswerSave(inst, call,
                 SaveCastMember(ContextOf(inst), memberName, fileName, 0, 0, trailing.format,
                                trailing.depth, trailing.width, trailing.height, trailing.rect));
      return kStatusOk;
    }
    case kMethodSaveStage:
      if (!ReadSaveTarget(inst, call, 1, fileName, &trailing)) return kStatusOk;
      AnswerSave(inst, call,
                 SaveStageArea(ContextOf(inst), fileName, trailing.format, trailing.depth,
                               trailing.width, trailing.height, trailing.rect));
      return kStatusOk;
    case kMethodSaveFileFromExternal: {
      HostSymbol extType = 0;
      // Neither conversion is checked: an unconverted type stays 0 and is classified by
      // ExternalKindOf like any other symbol.
      ConvertToSymbol(inst, &call->args[1], &extType);
      std::int32_t data = 0;
      ConvertToInteger(inst, &call->args[2], &data);
      if (!ReadSaveTarget(inst, call, 3, fileName, &trailing)) return kStatusOk;
      AnswerSave(inst, call,
                 SaveExternal(ContextOf(inst), fileName, ExternalKindOf(inst, extType), data,
                              trailing.format, trailing.depth, trailing.width, trailing.height,
                              trailing.rect));
      return kStatusOk;
    }
    case kMethodSaveImageDlg:
      // Forwarded whole: these methods read their own arguments and set their own results.
      return ZelSaveImageDlg(inst, call);
    case kMethodGetProp:
      return ZelGetProp(inst, call, previousError);
    case kMethodSetProp:
      return ZelSetProp(inst, call);
  }
  return kStatusOk;
}

HostStatus ZEL_COM DispatchCall(ScriptingInterface* self, CallRecord* call) {
  // The instance is reached from the interface pointer through OwnerOf and AsExporter; the rest of
  // the call works only on that instance.
  return DispatchInstanceCall(*AsExporter(OwnerOf(self)), call);
}

}  // namespace zel

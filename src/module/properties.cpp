// ZelGetProp and ZelSetProp: the options of one instance and the read-only
// properties, driven by one table.
#include <cstddef>
#include <cstdio>

#include "module/dispatch.h"
#include "module/errors.h"
#include "module/values.h"
#include "platform/parallel.h"
#include "writers/format_table.h"

namespace zel {

namespace {

using Kind = OptionKind;

// A property found: its row and the record its field offset counts from.
struct Property {
  const OptionRow* row;
  char* base;
  // row->field is a byte offset from base, so one row type can address a field in either the
  // ExportOptions record or the whole instance. The accessor used must match row->kind.
  std::int32_t* field() const { return reinterpret_cast<std::int32_t*>(base + row->field); }
  RgbQuad* colour() const { return reinterpret_cast<RgbQuad*>(base + row->field); }
  IconSizeList* sizes() const { return reinterpret_cast<IconSizeList*>(base + row->field); }
};

// The properties of the instance itself; the formats' options come from the
// format registry.
struct InstanceProperty {
  SymbolIndex symbol;
  OptionRow row;
};

// These offsets count from the start of ExporterInstance, because FindProperty pairs these rows
// with the instance as base. zelThreads reaches into the nested options record by adding both
// offsets. min and max bound the Integer rows when ZelSetProp stores a value.
const InstanceProperty kInstanceProperties[] = {
    {kSymUseWinPalette,
     {"zelUseWinPalette", Kind::Boolean, 0, 0, 0, offsetof(ExporterInstance, useWinPalette)}},
    {kSymKeepSameCount,
     {"zelKeepSameCount", Kind::Boolean, 0, 0, 0, offsetof(ExporterInstance, keepSameCount)}},
    {kSymScalingMethod,
     {"zelScalingMethod", Kind::ScalingMethod, 0, 0, 0, offsetof(ExporterInstance, scalingMethod)}},
    {kSymDither, {"zelDither", Kind::Boolean, 0, 0, 0, offsetof(ExporterInstance, dither)}},
    {kSymMaxPixels,
     {"zelMaxPixels", Kind::Integer, 1, 0x7FFFFFFF, kInitialMaxPixels,
      offsetof(ExporterInstance, maxPixels)}},
    {kSymMaxMemory,
     {"zelMaxMemory", Kind::Integer, 1, 0x7FFFFFFF, kInitialMaxMemory,
      offsetof(ExporterInstance, maxMemory)}},
    // Kept with the writers' options, which carry it down to the row bands.
    {kSymThreads,
     {"zelThreads", Kind::Integer, 0, kMaxTransformThreads, 0,
      offsetof(ExporterInstance, options) + offsetof(ExportOptions, zelThreads)}},
};

// The scaling methods by symbol: today's bilinear scaler and the area mean.
struct ScalingRow {
  SymbolIndex symbol;
  std::int32_t method;
};
// The method numbers are the values scalingMethod stores. Both property directions search this
// table, so a number missing here reads back as symbol 0.
constexpr ScalingRow kScalingMethods[] = {{kSymBilinear, 2}, {kSymAreaAverage, 3}};

struct TiffRow {
  SymbolIndex symbol;
  std::int32_t code;
};

// Maps the Lingo compression symbols to the TIFF codes stored in the options, and back again.
// MapTiffCompression searches by symbol; TiffSymbol searches by code and takes the first row that
// matches.
constexpr TiffRow kTiffCodes[] = {
    {kSymUncompressed, kTiffUncompressed}, {kSymDEFLATE, kTiffDeflate},
    {kSymPackBits, kTiffPackBits},         {kSymJPEG, kTiffJpeg},
    {kSymThunder, kTiffThunderScan},       {kSymNEXT, kTiffNeXT},
};

// Indexed by the stored mask mode: 0 is zelICONoMask, 1 zelICOPoint, 2 zelICOColor. Both getter
// and setter use the position as the stored value.
constexpr SymbolIndex kMaskModes[] = {kSymICONoMask, kSymICOPoint, kSymICOColor};

// The row of `symbol`; a null row when the module has no such property.
Property FindProperty(ExporterInstance& inst, HostSymbol symbol) {
  // The format options are searched before the instance's own properties, so the option row wins
  // for a symbol found in both.
  for (std::size_t i = 0; i < OptionCount(); ++i)
    if (inst.optionSymbols[i] == symbol)
      return {&OptionAt(i), reinterpret_cast<char*>(&inst.options)};
  for (const InstanceProperty& p : kInstanceProperties)
    if (inst.symbols[p.symbol] == symbol) return {&p.row, reinterpret_cast<char*>(&inst)};
  return {nullptr, nullptr};
}

// Symbol to code, refusing JPEG for the depths that cannot carry it; 0 when refused.
std::int32_t MapTiffCompression(const ExporterInstance& inst, HostSymbol symbol,
                                std::int32_t depth) {
  // Returns 0 both for a symbol not in the table and for a refused JPEG, and the caller treats
  // either as a refusal. ZelSetProp passes the row's min as depth. For example, a row with min 8
  // refuses zelJPEG (8 <= 9) but accepts zelDEFLATE.
  for (const TiffRow& row : kTiffCodes) {
    if (inst.symbols[row.symbol] != symbol) continue;
    if (row.code == kTiffJpeg && depth <= 9) return 0;
    return row.code;
  }
  return 0;
}

// Gives symbol 0 when the stored code is none of the table's.
HostSymbol TiffSymbol(const ExporterInstance& inst, std::int32_t code) {
  for (const TiffRow& row : kTiffCodes)
    if (row.code == code) return inst.symbols[row.symbol];
  return 0;
}

// Only the upper bound is clamped: 300 becomes 255, while a negative coordinate is stored as
// given.
std::int32_t ClampCoordinate(std::int32_t c) { return c > 255 ? 255 : c; }

// Answers a new host list of red, green and blue; the reserved byte is not reported. A missing
// list service yields FALSE and lastError but still kStatusOk. A component the value service
// cannot convert is skipped, so the list can hold fewer than three items.
HostStatus GetColour(ExporterInstance& inst, CallRecord* call, const RgbQuad& colour) {
  ListService* ls = inst.listService;
  ValueService* vs = inst.valueService;
  if (!ls) {
    ReportResult(inst, Result::NoHostService);
    SetResultBool(inst, call, false);
    return kStatusOk;
  }
  HostValue list{};
  if (ls->ops->NewList(ls, &list) != kStatusOk) {
    ReportResult(inst, Result::NoHostService);
    SetResultBool(inst, call, false);
    return kStatusOk;
  }
  const std::int32_t parts[3] = {colour.rgbRed, colour.rgbGreen, colour.rgbBlue};
  for (std::int32_t part : parts) {
    HostValue item{};
    if (vs->ops->IntegerToValue(vs, part, &item) != kStatusOk) continue;
    // Each item is released right after it is appended; only the list is handed on as the result.
    ls->ops->Append(ls, &list, &item);
    vs->ops->ReleaseValue(vs, &item);
  }
  SetResultValue(inst, call, list);
  return kStatusOk;
}

// args[2] holds the new value and args[1] the property name. A type error returns
// kStatusCallFailed, while a missing list service returns kStatusOk with FALSE.
HostStatus SetColour(ExporterInstance& inst, CallRecord* call, RgbQuad* colour) {
  ListService* ls = inst.listService;
  ValueService* vs = inst.valueService;
  const HostValue* value = &call->args[2];
  if (ValueTypeOf(inst, value) != kValueList) {
    ReportResult(inst, Result::NotAList);
    SetResultBool(inst, call, false);
    return kStatusCallFailed;
  }
  if (!ls) {
    ReportResult(inst, Result::NoHostService);
    SetResultBool(inst, call, false);
    return kStatusOk;
  }
  std::int32_t count = ls->ops->Count(ls, value);
  // A fourth element fills rgbReserved and any further elements are ignored. For example, [10, 20,
  // 30, 40, 50] sets red 10, green 20, blue 30 and reserved 40.
  if (count > 4) count = 4;
  if (count < 3) {
    ReportResult(inst, Result::ShortColourList);
    SetResultBool(inst, call, false);
    return kStatusCallFailed;
  }
  std::uint8_t* slots[4] = {&colour->rgbRed, &colour->rgbGreen, &colour->rgbBlue,
                            &colour->rgbReserved};
  // Each element is written into the colour as soon as it is read. A failure at position 2
  // therefore leaves red already changed.
  for (std::int32_t pos = 1; pos <= count; ++pos) {
    HostValue item{};
    if (ls->ops->GetElement(ls, value, pos, &item) != kStatusOk) {
      ReportResult(inst, Result::ArgumentType);
      SetResultBool(inst, call, false);
      return kStatusCallFailed;
    }
    std::int32_t n = 0;
    const Result read = ArgToInteger(inst, &item, &n);
    vs->ops->ReleaseValue(vs, &item);
    if (read != Result::Ok) {
      ReportResult(inst, Result::ArgumentType);
      SetResultBool(inst, call, false);
      return kStatusCallFailed;
    }
    // An out-of-range component is stored as 0 and recorded in lastError, yet the loop goes on and
    // the call still answers TRUE. For example, [300, 5, 6] stores 0, 5, 6.
    if (n < 0 || n > 255) {
      n = 0;
      ReportResult(inst, Result::PropertyValue);
    }
    *slots[pos - 1] = static_cast<std::uint8_t>(n);
  }
  SetResultBool(inst, call, true);
  return kStatusOk;
}

// Answers the stored sizes in their stored order; an empty stored list gives an empty list.
HostStatus GetSizes(ExporterInstance& inst, CallRecord* call, const IconSizeList& sizes) {
  ListService* ls = inst.listService;
  ValueService* vs = inst.valueService;
  HostValue list{};
  if (!ls || ls->ops->NewList(ls, &list) != kStatusOk) {
    ReportResult(inst, Result::NoHostService);
    SetResultBool(inst, call, false);
    return kStatusOk;
  }
  for (std::int32_t i = 0; i < sizes.count; ++i) {
    HostValue item{};
    if (vs->ops->IntegerToValue(vs, sizes.sizes[i], &item) != kStatusOk) continue;
    ls->ops->Append(ls, &list, &item);
    vs->ops->ReleaseValue(vs, &item);
  }
  SetResultValue(inst, call, list);
  return kStatusOk;
}

// A list of sizes, each row->min..row->max; the stored list changes only when
// every element is one.
HostStatus SetSizes(ExporterInstance& inst, CallRecord* call, const OptionRow& row,
                    IconSizeList* sizes) {
  ListService* ls = inst.listService;
  ValueService* vs = inst.valueService;
  const HostValue* value = &call->args[2];
  // As for colour lists, a value that is no list of integers fails the call.
  auto refuse = [&](Result why, HostStatus status) {
    ReportResult(inst, why);
    SetResultBool(inst, call, false);
    return status;
  };
  if (ValueTypeOf(inst, value) != kValueList) return refuse(Result::NotAList, kStatusCallFailed);
  if (!ls) return refuse(Result::NoHostService, kStatusOk);
  const std::int32_t count = ls->ops->Count(ls, value);
  // Checked before any element is read, so the fixed array in IconSizeList cannot be overrun. A
  // list of exactly kIconSizeListMax elements is accepted.
  if (count > kIconSizeListMax) return refuse(Result::PropertyValue, kStatusOk);
  // Elements are collected in a local copy, so a refusal at any element leaves the stored list
  // untouched. An empty list replaces the stored one with an empty list.
  IconSizeList read{};
  for (std::int32_t pos = 1; pos <= count; ++pos) {
    HostValue item{};
    if (ls->ops->GetElement(ls, value, pos, &item) != kStatusOk)
      return refuse(Result::ArgumentType, kStatusCallFailed);
    std::int32_t n = 0;
    const Result isNumber = ArgToInteger(inst, &item, &n);
    vs->ops->ReleaseValue(vs, &item);
    if (isNumber != Result::Ok) return refuse(Result::ArgumentType, kStatusCallFailed);
    // A range refusal returns kStatusOk with FALSE, unlike the type refusals above, which return
    // kStatusCallFailed.
    if (n < row.min || n > row.max) return refuse(Result::PropertyValue, kStatusOk);
    read.sizes[read.count++] = n;
  }
  *sizes = read;
  SetResultBool(inst, call, true);
  return kStatusOk;
}

}  // namespace

// previousError is lastError as it stood before this call. Reading either error property writes it
// back, so asking for the error leaves it as it was.
HostStatus ZelGetProp(ExporterInstance& inst, CallRecord* call, std::int32_t previousError) {
  HostSymbol property = 0;
  ConvertToSymbol(inst, &call->args[1], &property);
  const HostSymbol* sym = inst.symbols;
  if (property == sym[kSymLastErrorCode]) {
    inst.lastError = previousError;
    SetResultInteger(inst, call, previousError);
    return kStatusOk;
  }
  if (property == sym[kSymLastErrorCodeString]) {
    inst.lastError = previousError;
    std::int32_t number = previousError;
    // With a third argument, the text of that number is answered instead; an argument that is not
    // an integer passes -1 to SetErrorText.
    if (call->argCount == 3) {
      // A value that is no number has no text of its own.
      std::int32_t given = 0;
      number = ArgToInteger(inst, &call->args[2], &given) == Result::Ok ? given : -1;
    }
    SetErrorText(inst, call, number);
    return kStatusOk;
  }
  if (property == sym[kSymVersion]) {
    // The patch number follows the minor one with no dot: major 2, minor 1, patch 3 gives "2.13".
    // snprintf cuts the text to fit the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u%u", ZEL_VERSION_MAJOR, ZEL_VERSION_MINOR,
                  ZEL_VERSION_PATCH);
    SetResultString(inst, call, text);
    return kStatusOk;
  }
  const Property found = FindProperty(inst, property);
  const OptionRow* row = found.row;
  if (!row) {
    ReportResult(inst, Result::UnknownProperty);
    SetResultBool(inst, call, false);
    return kStatusOk;
  }
  switch (row->kind) {
    case Kind::Integer:
    case Kind::MaskIndex:
      SetResultInteger(inst, call, *found.field());
      break;
    case Kind::Boolean:
      SetResultBool(inst, call, *found.field() != 0);
      break;
    case Kind::Compression:
      // Compression is stored as a flag: any nonzero value reads back as zelRLE, and 0 reads back
      // as zelUncompressed.
      SetResultSymbol(inst, call, sym[*found.field() != 0 ? kSymRLE : kSymUncompressed]);
      break;
    case Kind::TiffCompression:
      SetResultSymbol(inst, call, TiffSymbol(inst, *found.field()));
      break;
    case Kind::MaskMode: {
      const std::int32_t mode = *found.field();
      // A stored mode outside 0..2 reads back as symbol 0.
      SetResultSymbol(inst, call, mode >= 0 && mode <= 2 ? sym[kMaskModes[mode]] : 0);
      break;
    }
    case Kind::Point: {
      const std::int32_t* xy = found.field();
      // The field holds x then y, while the host's point is vertical first, so the pair is
      // swapped. For example, a stored (10, 20) is sent as vh {20, 10}.
      const std::int32_t vh[2] = {xy[1], xy[0]};
      HostValue v{};
      if (inst.valueService->ops->PointToValue(inst.valueService, vh, &v) == kStatusOk)
        SetResultValue(inst, call, v);
      break;
    }
    case Kind::Colour:
      return GetColour(inst, call, *found.colour());
    case Kind::SizeList:
      return GetSizes(inst, call, *found.sizes());
    case Kind::ScalingMethod: {
      HostSymbol name = 0;
      // The loop does not stop at a match, so the last matching row wins. A stored number with no
      // row answers symbol 0.
      for (const ScalingRow& method : kScalingMethods)
        if (method.method == *found.field()) name = sym[method.symbol];
      SetResultSymbol(inst, call, name);
      break;
    }
  }
  return kStatusOk;
}

// Finds the row, reads args[2] in the form the row's kind needs, then checks the value and stores
// it. Colour and size lists are handled entirely by their own helpers. A value of the wrong type
// is reported as PropertyValueType, and a value of the right type outside the allowed set as
// PropertyValue. Both answer FALSE with kStatusOk.
HostStatus ZelSetProp(ExporterInstance& inst, CallRecord* call) {
  HostSymbol property = 0;
  ConvertToSymbol(inst, &call->args[1], &property);
  const Property found = FindProperty(inst, property);
  const OptionRow* row = found.row;
  if (!row) {
    ReportResult(inst, Result::UnknownProperty);
    SetResultBool(inst, call, false);
    return kStatusOk;
  }
  if (row->kind == Kind::Colour) return SetColour(inst, call, found.colour());
  if (row->kind == Kind::SizeList) return SetSizes(inst, call, *row, found.sizes());

  const HostValue* value = &call->args[2];
  const HostSymbol* sym = inst.symbols;
  std::int32_t number = 0;
  HostSymbol symbol = 0;
  std::int32_t x = 0, y = 0;
  // Starts as Failed, so a kind that reads nothing is refused. Colour and SizeList have already
  // returned above.
  Result read = Result::Failed;
  switch (row->kind) {
    case Kind::Integer:
    case Kind::MaskIndex:
      read = ArgToInteger(inst, value, &number);
      break;
    case Kind::Boolean:
    case Kind::Compression:
    case Kind::TiffCompression:
    case Kind::MaskMode:
    case Kind::ScalingMethod:
      read = ArgToSymbol(inst, value, &symbol);
      break;
    case Kind::Point:
      read = ArgToPoint(inst, value, &x, &y);
      break;
    case Kind::Colour:
    case Kind::SizeList:
      break;
  }
  if (read != Result::Ok) {
    ReportResult(inst, Result::PropertyValueType);
    SetResultBool(inst, call, false);
    return kStatusOk;
  }

  std::int32_t* field = found.field();
  bool accepted = true;
  switch (row->kind) {
    case Kind::Integer:
      // Both bounds are inclusive. For zelMaxMemory, 1 and 0x7FFFFFFF are accepted and 0 is
      // refused.
      accepted = number >= row->min && number <= row->max;
      if (accepted) *field = number;
      break;
    case Kind::MaskIndex:
      accepted = number <= 255;
      // Any negative number is stored as -1. For example, -7 stores -1, 255 stores 255, and 256 is
      // refused.
      if (accepted) *field = number < 0 ? -1 : number;
      break;
    case Kind::Boolean:
      accepted = symbol == sym[kSymTrue] || symbol == sym[kSymFalse];
      if (accepted) *field = symbol == sym[kSymTrue] ? 1 : 0;
      break;
    case Kind::Compression:
      accepted = symbol == sym[kSymUncompressed] || symbol == sym[kSymRLE];
      if (accepted) *field = symbol == sym[kSymRLE] ? 1 : 0;
      break;
    case Kind::TiffCompression: {
      // row->min is passed as the depth, so for TIFF rows min holds a bit depth rather than a
      // lower bound. A refusal here reports its own error, not PropertyValue.
      const std::int32_t code = MapTiffCompression(inst, symbol, row->min);
      if (code == 0) {
        ReportResult(inst, Result::TiffCompressionRefused);
        SetResultBool(inst, call, false);
        return kStatusOk;
      }
      *field = code;
      break;
    }
    case Kind::MaskMode:
      accepted = false;
      for (std::int32_t mode = 0; mode < 3; ++mode)
        if (symbol == sym[kMaskModes[mode]]) {
          *field = mode;
          accepted = true;
        }
      break;
    case Kind::Point:
      // The stored order is x then y; each coordinate is capped at 255, and a Point value is never
      // refused.
      field[0] = ClampCoordinate(x);
      field[1] = ClampCoordinate(y);
      break;
    case Kind::ScalingMethod:
      accepted = false;
      for (const ScalingRow& method : kScalingMethods)
        if (symbol == sym[method.symbol]) {
          *field = method.method;
          accepted = true;
        }
      break;
    case Kind::Colour:
    case Kind::SizeList:
      break;
  }
  if (!accepted) {
    ReportResult(inst, Result::PropertyValue);
    SetResultBool(inst, call, false);
    return kStatusOk;
  }
  SetResultBool(inst, call, true);
  return kStatusOk;
}

}  // namespace zel

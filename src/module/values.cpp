/*
 * Wraps the host value service for the module. The typed readers check a value's type before
 * converting it and answer Result::Failed on a mismatch. The loose converters leave their output
 * untouched when the host refuses. The result setters replace a call's result value. Each function
 * here goes through inst.valueService; only ValueTypeOf checks it for null, and the rest rely on
 * CreateInstance having refused an instance without it.
 */
#include "module/values.h"

#include <cstring>

namespace zel {

std::int32_t ValueTypeOf(ExporterInstance& inst, const HostValue* value) {
  ValueService* vs = inst.valueService;
  std::int32_t type = -1;
  // -1 stands for both a missing service and a failed type query.
  if (!vs || vs->ops->ValueType(vs, value, &type) != kStatusOk) return -1;
  return type;
}

Result ArgToInteger(ExporterInstance& inst, const HostValue* value, std::int32_t* out) {
  if (ValueTypeOf(inst, value) != kValueInteger) return Result::Failed;
  std::int32_t n = 0;
  if (inst.valueService->ops->ValueToInteger(inst.valueService, value, &n) != kStatusOk)
    return Result::Failed;
  *out = n;
  return Result::Ok;
}

Result ArgToSymbol(ExporterInstance& inst, const HostValue* value, HostSymbol* out) {
  if (ValueTypeOf(inst, value) != kValueSymbol) return Result::Failed;
  HostSymbol s = 0;
  if (inst.valueService->ops->ValueToSymbol(inst.valueService, value, &s) != kStatusOk)
    return Result::Failed;
  *out = s;
  return Result::Ok;
}

Result ArgToRect(ExporterInstance& inst, const HostValue* value, Rect* out) {
  if (ValueTypeOf(inst, value) != kValueRect) return Result::Failed;
  std::int32_t tlbr[4] = {0, 0, 0, 0};
  if (inst.valueService->ops->ValueToRect(inst.valueService, value, tlbr) != kStatusOk)
    return Result::Failed;
  // The host keeps each pair vertical first.
  out->left = tlbr[1];
  out->top = tlbr[0];
  out->right = tlbr[3];
  out->bottom = tlbr[2];
  return Result::Ok;
}

Result ArgToPoint(ExporterInstance& inst, const HostValue* value, std::int32_t* x,
                  std::int32_t* y) {
  if (ValueTypeOf(inst, value) != kValuePoint) return Result::Failed;
  std::int32_t vh[2] = {0, 0};
  if (inst.valueService->ops->ValueToPoint(inst.valueService, value, vh) != kStatusOk)
    return Result::Failed;
  *x = vh[1];
  *y = vh[0];
  return Result::Ok;
}

// Unlike ArgToInteger, this does no type check, and out keeps its prior value when the host cannot
// convert.
void ConvertToInteger(ExporterInstance& inst, const HostValue* value, std::int32_t* out) {
  std::int32_t n = 0;
  if (inst.valueService->ops->ValueToInteger(inst.valueService, value, &n) == kStatusOk) *out = n;
}

void ConvertToSymbol(ExporterInstance& inst, const HostValue* value, HostSymbol* out) {
  HostSymbol s = 0;
  if (inst.valueService->ops->ValueToSymbol(inst.valueService, value, &s) == kStatusOk) *out = s;
}

bool ConvertToString(ExporterInstance& inst, const HostValue* value, char* buffer,
                     std::int32_t maxLength) {
  // The host is given maxLength + 1 bytes, and the byte after them is then cleared, so buffer must
  // hold maxLength + 2 bytes. A failed conversion leaves an empty string. The answer is true when
  // the text has at most maxLength characters.
  if (inst.valueService->ops->ValueToString(inst.valueService, value, buffer, maxLength + 1) !=
      kStatusOk)
    buffer[0] = '\0';
  buffer[maxLength + 1] = '\0';
  return std::strlen(buffer) <= static_cast<std::size_t>(maxLength);
}

void SetResultValue(ExporterInstance& inst, CallRecord* call, const HostValue& value) {
  // The old result is released before it is overwritten. value is not released here, so the caller
  // hands it over and must not release it afterwards.
  inst.valueService->ops->ReleaseValue(inst.valueService, &call->result);
  call->result = value;
}

void SetResultInteger(ExporterInstance& inst, CallRecord* call, std::int32_t number) {
  HostValue v{};
  if (inst.valueService->ops->IntegerToValue(inst.valueService, number, &v) == kStatusOk)
    SetResultValue(inst, call, v);
}

void SetResultSymbol(ExporterInstance& inst, CallRecord* call, HostSymbol symbol) {
  HostValue v{};
  if (inst.valueService->ops->SymbolToValue(inst.valueService, symbol, &v) == kStatusOk)
    SetResultValue(inst, call, v);
}

void SetResultString(ExporterInstance& inst, CallRecord* call, const char* text) {
  HostValue v{};
  if (inst.valueService->ops->StringToValue(inst.valueService, text, &v) == kStatusOk)
    SetResultValue(inst, call, v);
}

void SetResultBool(ExporterInstance& inst, CallRecord* call, bool value) {
  // Booleans are answered as the symbols TRUE and FALSE resolved at creation.
  SetResultSymbol(inst, call, inst.symbols[value ? kSymTrue : kSymFalse]);
}

}  // namespace zel

// Reading the Lingo arguments of a call and writing its result, through the
// instance's ValueService.
#pragma once
#include <cstdint>

#include "module/instance.h"
#include "image/dib.h"

namespace zel {

// The value's type code, or -1 when the host cannot tell.
std::int32_t ValueTypeOf(ExporterInstance& inst, const HostValue* value);

// The typed readers: 1 with *out set, or -1 (nothing converted) when the
// value is of another type.
Result ArgToInteger(ExporterInstance& inst, const HostValue* value, std::int32_t* out);
Result ArgToSymbol(ExporterInstance& inst, const HostValue* value, HostSymbol* out);
// As a Windows RECT: left, top, right, bottom.
Result ArgToRect(ExporterInstance& inst, const HostValue* value, Rect* out);
Result ArgToPoint(ExporterInstance& inst, const HostValue* value, std::int32_t* x, std::int32_t* y);

// Conversions without a type check: the host decides what another type
// becomes; a failed conversion leaves *out (or the buffer) as it was.
void ConvertToInteger(ExporterInstance& inst, const HostValue* value, std::int32_t* out);
void ConvertToSymbol(ExporterInstance& inst, const HostValue* value, HostSymbol* out);
// buffer holds maxLength + 1 bytes.
void ConvertToString(ExporterInstance& inst, const HostValue* value, char* buffer,
                     std::int32_t maxLength);

// Replace the call's result (the value held there is released first).
void SetResultValue(ExporterInstance& inst, CallRecord* call, const HostValue& value);
void SetResultInteger(ExporterInstance& inst, CallRecord* call, std::int32_t number);
void SetResultSymbol(ExporterInstance& inst, CallRecord* call, HostSymbol symbol);
void SetResultString(ExporterInstance& inst, CallRecord* call, const char* text);
// The symbols TRUE and FALSE.
void SetResultBool(ExporterInstance& inst, CallRecord* call, bool value);

}  // namespace zel

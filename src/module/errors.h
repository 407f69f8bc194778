// The texts of the Lingo-visible error numbers (lastError).
#pragma once
#include <cstdint>

#include "interface/host_services.h"
#include "save/save_context.h"  // the numbers

namespace zel {

// The text of any number; numbers without a text of their own share one.
const char* ErrorText(std::int32_t number);

struct ExporterInstance;
// Replaces the call's result with the text of `number` as a string value.
void SetErrorText(ExporterInstance& inst, CallRecord* call, std::int32_t number);

// Sets lastError to the number of `result` (LingoErrorOf): the one way the
// module reports a failure.
void ReportResult(ExporterInstance& inst, Result result);

}  // namespace zel

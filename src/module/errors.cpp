/*
 * Maps Lingo error numbers to message texts and records call results. ReportResult stores the
 * Lingo number of a Result as the instance's lastError, and SetErrorText answers a call with the
 * text for a given number.
 */
#include "module/errors.h"

#include "module/instance.h"
#include "module/values.h"

namespace zel {

namespace {

struct ErrorRow {
  std::int32_t number;
  const char* text;
};

constexpr ErrorRow kErrorTexts[] = {
    {kLingoNoError, "No error"},
    {kLingoNoFunction, "Could not access the needed function"},
    {kLingoNoMemory, "Could not allocate needed memory"},
    {kLingoBadParameters, "Unknown type or too many or few parameters"},
    {kLingoBadType, "A parameter's data type was incorrect"},
    {kLingoNotSaved, "File could not be saved"},
    {kLingoNegative, "A negative value was used where a positive one was expected"},
    {kLingoBadDepth, "The bit depth is not supported"},
    {kLingoUnknownFormat, "Unknown file format"},
    {kLingoBadValue, "Value of variable can not be used"},
    {kLingoClipboardEmpty, "Clipboard is empty"},
    {kLingoBadHandle, "The pointer or handle specified is invalid"},
    {kLingoImageFailed, "Failed to create image"},
    {kLingoNoMember, "Failed to find specified cast member"},
};

}  // namespace

const char* ErrorText(std::int32_t number) {
  // Linear search of the table; a number not in it gets the fallback text asking for a valid code.
  for (const ErrorRow& row : kErrorTexts)
    if (row.number == number) return row.text;
  return "Need to specify a valid error code";
}

// Overwrites lastError on every call, so a later success clears an earlier error.
void ReportResult(ExporterInstance& inst, Result result) { inst.lastError = LingoErrorOf(result); }

void SetErrorText(ExporterInstance& inst, CallRecord* call, std::int32_t number) {
  SetResultString(inst, call, ErrorText(number));
}

}  // namespace zel

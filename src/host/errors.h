// Lingo-visible error numbers (lastError) and their texts.
#pragma once
#include <cstdint>

#include "host/host_services.h"

namespace zel {

enum LingoError : std::int32_t {
  kLingoNoError = 0,
  kLingoNoFunction = 2,       // a host service or the active movie is missing; not a bitmap
  kLingoNoMemory = 3,         // never set
  kLingoBadParameters = 4,    // wrong type, too many or too few parameters
  kLingoBadType = 6,          // a parameter of the wrong data type
  kLingoNotSaved = 7,         // a save failed without a number of its own
  kLingoNegative = 8,
  kLingoBadDepth = 9,
  kLingoUnknownFormat = 10,
  kLingoBadValue = 11,
  kLingoClipboardEmpty = 12,
  kLingoBadHandle = 13,
  kLingoImageFailed = 14,
  kLingoNoMember = 15,
};

// The text of any number; numbers without a text of their own share one.
const char* ErrorText(std::int32_t number);

struct ExporterInstance;
// Replaces the call's result with the text of `number` as a string value.
void SetErrorText(ExporterInstance& inst, CallRecord* call, std::int32_t number);

}  // namespace zel

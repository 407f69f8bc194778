// What a save needs of the module (the host's services, the writers' options,
// the scaling method) and what it answers (a result and a Lingo error number).
#pragma once
#include <cstdint>

#include "image/result.h"
#include "interface/host_services.h"
#include "writers/options.h"

namespace zel {

// Lingo-visible error numbers (the module's lastError).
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

struct SaveContext {
  MovieService* movieService;
  MediaService* mediaService;
  NameService* nameService;
  ValueService* valueService;
  const ExportOptions* options;
  std::int32_t scalingMethod;
};

// The result and the Lingo error number the module reports for it
// (kLingoNoError when the save knows none of its own). The number depends on
// the stage as well as the result: a transform's failure is "failed to
// create image", the same result from a writer is not.
struct [[nodiscard]] SaveOutcome {
  Result result;
  std::int32_t error;
};

inline SaveOutcome Failed(std::int32_t error, Result result) { return {result, error}; }

}  // namespace zel

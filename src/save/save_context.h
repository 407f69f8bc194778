// What a save needs of the module (the host's services, the writers' options,
// the scaling method) and what it answers (a result and a Lingo error number).
#pragma once
#include <cstdint>

#include "image/image.h"
#include "image/result.h"
#include "interface/host_services.h"
#include "writers/options.h"

namespace zel {

// Lingo-visible error numbers (the module's lastError).
enum LingoError : std::int32_t {
  kLingoNoError = 0,
  kLingoNoFunction = 2,     // a host service or the active movie is missing; not a bitmap
  kLingoNoMemory = 3,       // an image over the instance's zelMaxPixels or zelMaxMemory
  kLingoBadParameters = 4,  // wrong type, too many or too few parameters
  kLingoBadType = 6,        // a parameter of the wrong data type
  kLingoNotSaved = 7,       // a save failed without a number of its own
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
  std::int32_t dither;  // nonzero: reductions to 1, 4 and 8 bits diffuse their error
  ImageLimits limits;   // every image the save makes stays within them
};

// The one table from a result to the Lingo error number the module reports
// for it; kLingoNoError for a result without a number of its own (a failed
// save then reports kLingoNotSaved). Where the same cause deserves two
// numbers by stage, the stage has a result of its own (ScaleFailed, ...).
std::int32_t LingoErrorOf(Result result);

// A save's result, its Lingo error number (from LingoErrorOf) and the result
// below the stage that failed (the same as result when none lies below).
struct [[nodiscard]] SaveOutcome {
  Result result;
  std::int32_t error;
  Result cause;
};

inline SaveOutcome Outcome(Result result) { return {result, LingoErrorOf(result), result}; }
inline SaveOutcome Outcome(Result result, Result cause) {
  return {result, LingoErrorOf(result), cause};
}

}  // namespace zel

// Not written yet: the format is refused as one without a writer.
#include "writers/writers.h"

namespace zel {

int WritePcxFile(const char*, const BitmapInfoHeader*) { return kErrNoWriter; }

}  // namespace zel

// Not written yet: the format is refused as one without a writer.
#include "writers/writers.h"

namespace zel {

int WritePnmFile(const char*, const BitmapInfoHeader*, int) { return kErrNoWriter; }

}  // namespace zel

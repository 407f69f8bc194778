// Not written yet: the format is refused as one without a writer.
#include "writers/writers.h"

namespace zel {

int WriteTiffFile(const char*, const BitmapInfoHeader*, std::int32_t, int, int) { return kErrNoWriter; }

}  // namespace zel

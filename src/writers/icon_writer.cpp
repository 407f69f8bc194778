// Not written yet: the format is refused as one without a writer.
#include "writers/writers.h"

namespace zel {

int WriteIconFile(const char*, const BitmapInfoHeader*, std::int32_t, const ExportOptions&) { return kErrNoWriter; }

}  // namespace zel

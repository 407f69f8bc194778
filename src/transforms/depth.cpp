// Colour-depth conversion (being built).
#include "transforms/transforms.h"

namespace zel {

int ConvertImageDepth(const BitmapInfoHeader*, BitmapInfoHeader*) { return kFail; }

}  // namespace zel

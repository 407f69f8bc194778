// Image scaling (being built).
#include "transforms/transforms.h"

namespace zel {

int ScaleDIB(const BitmapInfoHeader*, BitmapInfoHeader*, std::int32_t, std::int32_t, int) {
  return kFail;
}

}  // namespace zel

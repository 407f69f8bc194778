// Interim: lets the tests that still compare results with the old integer
// codes build until they are rewritten to the Result names on the layers
// branch. Remove with that change.
#pragma once
#include "image/result.h"

namespace zel {
inline bool operator==(Result r, int v) { return static_cast<int>(r) == v; }
inline bool operator==(long v, Result r) { return static_cast<long>(r) == v; }
inline bool operator<(Result r, int v) { return static_cast<int>(r) < v; }
}  // namespace zel

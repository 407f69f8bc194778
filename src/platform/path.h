// Path splitting in the manner of the C runtime's _splitpath / _makepath, the
// same on every platform: '\' and '/' both separate directories and a leading
// drive letter ("c:") is recognised.
#pragma once
#include <cstddef>

namespace zel {

constexpr std::size_t kMaxPath = 260;

struct PathParts {
  char drive[3];           // "c:" or ""
  char dir[kMaxPath];      // with its trailing separator
  char fname[kMaxPath];    // base name
  char ext[kMaxPath];      // from the last '.' of the last component, dot included
};

void SplitPath(const char* path, PathParts* out);
// Joins the parts; a missing separator after dir and a missing dot before ext
// are supplied. The result is cut to out_size - 1 characters.
void MakePath(char* out, std::size_t out_size, const char* drive, const char* dir,
              const char* fname, const char* ext);

}  // namespace zel

// Path splitting in the manner of the C runtime's _splitpath / _makepath, the
// same on every platform: '\' and '/' both separate directories and a leading
// drive letter ("c:") is recognised.
#pragma once
#include <cstddef>

namespace zel {

constexpr std::size_t kMaxPath = 260;

struct PathParts {
  char drive[3];         // "c:" or ""
  char dir[kMaxPath];    // with its trailing separator
  char fname[kMaxPath];  // base name
  char ext[kMaxPath];    // from the last '.' of the last component, dot included
};

// False when a part does not fit its field (the parts are then empty): a
// name is refused, never cut.
[[nodiscard]] bool SplitPath(const char* path, PathParts* out);
// Joins the parts; a missing separator after dir and a missing dot before ext
// are supplied. False (and out empty) when the result does not fit in
// out_size - 1 characters.
[[nodiscard]] bool MakePath(char* out, std::size_t out_size, const char* drive, const char* dir,
                            const char* fname, const char* ext);

// A save's temporary file is its target's name with this ending, beside it,
// so that a save that dies leaves at most one, recognisably ours.
inline constexpr char kTempMarker[] = ".zelsave~";
// target + kTempMarker into out. A target too long for that (Windows' file
// calls stop at 260 characters) gets the short name "~zs" + 8 hex digits of a
// hash of its whole name + "~" in its folder: still one per target. False
// when neither fits in size bytes.
bool TempNameBeside(const char* target, char* out, std::size_t size);

}  // namespace zel

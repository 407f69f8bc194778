// Where a save's bytes go and how its end is settled, so that a failed or
// killed save never damages the user's file. WriteImageFile opens the writer's
// output on a temporary file beside the target (the target's name and
// kTempMarker); only a complete, closed file replaces the target, in one
// rename. A failure removes the temporary file and leaves the target as it
// was, absent or with its old bytes. A target that is no regular file (a
// device, a FIFO) cannot be replaced: it is written in place and never removed.
#pragma once

#include "image/result.h"
#include "platform/file.h"

namespace zel {

struct SaveTarget {
  char target[kMaxSystemPath];   // the file the picture is for, links followed
  char writeTo[kMaxSystemPath];  // where the output goes
  bool inPlace;                  // writeTo is the target itself
  bool created;                  // in place, and nothing was there before
};

// Ok with *out filled; NameTooLong when a name does not fit, CreateFile when
// the target may not be replaced (read-only) or the temporary name is taken
// by something that is not a file. Creates nothing.
Result OpenSaveTarget(const char* fileName, SaveTarget* out);
// Given what the writer answered: on success the temporary file replaces the
// target (ReplaceFile when it cannot, the temporary file then removed); on
// failure the temporary file goes. Answers the save's result.
Result SettleSaveTarget(const SaveTarget& target, Result written);

}  // namespace zel

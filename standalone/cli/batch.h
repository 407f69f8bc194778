// Several inputs into one folder (--out-dir): each save runs as a process of
// zelexport of its own (the module's process state is not meant for
// threads), several at a time; a failure does not stop the others.
#pragma once
#include "cli/save_options.h"

namespace zelcli {

// Returns 0 when every input was saved, else the highest exit status of the
// saves (2 when the batch itself cannot start).
int RunBatch(const SaveOptions& o);

}  // namespace zelcli

// The host's current movie, held for one save.
#pragma once

#include "save/host_ref.h"
#include "save/save_context.h"

namespace zel {

// The host's current movie, or none when the host has none to give.
HostRef<Movie> TakeCurrentMovie(const SaveContext& context);

}  // namespace zel

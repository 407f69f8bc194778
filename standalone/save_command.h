// `zelexport save`: one save from the command line, run through the same
// stand-alone host as `zelexport run` (host_session.h).
#pragma once
#include <string>

#include "host_session.h"

namespace zelhost {

// A Lingo literal as --set takes it (90, -3, #symbol, "text", TRUE, FALSE,
// VOID, point(x, y), rect(l, t, r, b), [item, ...]); false when the whole
// text is not one.
bool ParseLingoLiteral(Session& session, const std::string& text, Value* out);

// argv[0] is "save"; returns the process exit code.
int RunSaveCommand(int argc, char** argv);

}  // namespace zelhost

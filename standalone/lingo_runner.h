// `zelexport run`: a small Lingo interpreter over the stand-alone host.
#pragma once
#include <iosfwd>
#include <string>

#include "host_session.h"

namespace zelhost {

// Runs the script's lines against the session. `put` output goes to out,
// status reports and errors (as "NAME:LINE: message") to err. Returns the
// exit code: 0 when the script ran to its end, 2 on a syntax or runtime error.
// Every value the script held is released before it returns.
int RunLingoScript(Session& session, const std::string& scriptName, std::istream& script,
                   std::ostream& out, std::ostream& err);

}  // namespace zelhost

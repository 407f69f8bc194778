/*
 * Parses --set literals with the shared grammar, dropping the error detail, and forwards `save` to
 * the command-line save job.
 */
#include "save_command.h"

#include "cli/save_job.h"
#include "host_session.h"
#include "lingo_values.h"

namespace zelhost {

bool ParseLingoLiteral(Session& session, const std::string& text, Value* out) {
  ParseError ignored;
  return ParseLiteral(session, text, out, &ignored);
}

int RunSaveCommand(int argc, char** argv) { return zelcli::SaveMain(argc, argv); }

}  // namespace zelhost

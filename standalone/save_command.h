// `zelexport save`: one save from the command line, run through the same
// stand-alone host as `zelexport run` (host_session.h).
#pragma once

namespace zelhost {

// argv[0] is "save"; returns the process exit code.
int RunSaveCommand(int argc, char** argv);

}  // namespace zelhost

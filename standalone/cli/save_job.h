// `zelexport save`: one picture into one file (in this process), or several
// into a folder (each in a process of its own, batch.h).
#pragma once

namespace zelcli {

// argv[0] is "save"; returns the exit status.
int SaveMain(int argc, char** argv);

}  // namespace zelcli

// One-line usage errors with a hint, and the help of each command.
#pragma once
#include <string>

namespace zelcli {

// Prints "zelexport: PROBLEM" and a hint to COMMAND's help ("save", "run" or
// "" for the program); returns 2, the exit status of bad usage.
int UsageError(const std::string& problem, const std::string& command);

// The program's overview (`zelexport --help`).
const char* ProgramHelp();

}  // namespace zelcli

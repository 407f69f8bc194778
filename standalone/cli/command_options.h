// What `zelexport save` and `zelexport run` set up alike in their CLI11
// readers: the help layout, the option style, the repeatable options, the
// options both take, and how a parse ends.
#pragma once
#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace zelcli {

// Our usage lines, description and footer; `-x`/`--x` options only (on
// Windows the library would take a path such as /tmp/x.png for a /option);
// words it does not know are left for ParseCommand to judge.
void SetUpCommand(CLI::App& app, std::string usage, std::string description,
                  const std::string& footer);

// An option that takes one value each time it is given.
void AddRepeatable(CLI::App& app, const char* name, std::vector<std::string>& into,
                   const char* type, const char* help);

// --max-pixels, --max-memory and --module, one after the other.
void AddModuleOptions(CLI::App& app, std::string& maxPixels, std::string& maxMemory,
                      std::string& module);

// --no-auto-orient, handed to the image readers once argv is read.
void AddOrientOption(CLI::App& app, bool& noAutoOrient);

// ZEL_THREADS, zelexport's own variable (the module reads no environment):
// the zelThreads every instance is given. *text empty when it is unset or
// empty; false with *error when it holds no whole number.
bool ReadThreadsVariable(std::string* text, std::int32_t* threads, std::string* error);

// Reads argv. -1 to go on; otherwise the exit status, after printing the
// help or a one-line usage error for `command` (an unknown option among them).
int ParseCommand(CLI::App& app, int argc, char** argv, const std::string& command);

}  // namespace zelcli

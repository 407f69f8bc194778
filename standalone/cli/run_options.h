// The options of `zelexport run`, read with CLI11.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelcli {

struct MemberOption {
  int cast = 0, member = 0;
  std::string file, name;
  bool bitmap = true;
};

struct RunOptions {
  std::string script;  // a path, or - for standard input
  std::vector<MemberOption> members;
  std::vector<std::string> dialogAnswers, refused;
  std::string stage, module, maxPixels, maxMemory;
  int screenDepth = 32;
  bool noAutoOrient = false;
  std::string threadsText;  // ZEL_THREADS; empty: not set
  std::int32_t threads = 0;
};

// Reads argv (argv[0] is "run"). Returns -1 to go on; otherwise the exit
// status, after printing the help or a one-line usage error.
int ParseRunOptions(int argc, char** argv, RunOptions* out);

}  // namespace zelcli

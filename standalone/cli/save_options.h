// The options of `zelexport save`, read with CLI11.
#pragma once
#include <string>
#include <vector>

namespace zelcli {

struct SaveOptions {
  std::vector<std::string> positionals;  // INPUT OUTPUT, or the inputs of a batch
  std::string outDir;
  int jobs = 0;  // 0: one per core
  // The module's trailing arguments as given (empty: not given).
  std::string width, height, depth, format, rect;
  std::string resize, crop, quality, maxPixels, maxMemory, module;
  std::vector<std::string> settings;  // PROPERTY=VALUE
  bool toClipboard = false, listFormats = false, listProperties = false, noAutoOrient = false;
};

// Reads argv (argv[0] is "save"). Returns -1 to go on; otherwise the exit
// status, after printing the help or a one-line usage error.
int ParseSaveOptions(int argc, char** argv, SaveOptions* out);

// The options again, for a save run as a separate process; without the
// positionals, --out-dir and --jobs.
std::vector<std::string> OptionArguments(const SaveOptions& o);

// --format names a format symbol (zelPNG, #zelPNG) or an extension (png).
bool FormatIsSymbol(const std::string& format);
// The symbol without a leading '#'.
std::string FormatSymbol(const std::string& format);

}  // namespace zelcli

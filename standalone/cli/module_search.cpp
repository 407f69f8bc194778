#include "cli/module_search.h"

#include <cstdlib>
#include <filesystem>

#include "module_loader.h"

namespace zelcli {

std::string FindModule(const std::string& explicitPath, std::string* error) {
  if (!explicitPath.empty()) return explicitPath;
  if (const char* env = std::getenv("ZEL_MODULE"); env && *env) return env;
  const std::string beside = zelhost::DefaultModulePath();
  std::error_code ec;
  if (std::filesystem::is_regular_file(beside, ec)) return beside;
  std::string tried = beside;
#ifdef ZEL_INSTALLED_MODULE
  if (std::filesystem::is_regular_file(ZEL_INSTALLED_MODULE, ec)) return ZEL_INSTALLED_MODULE;
  tried += ", ";
  tried += ZEL_INSTALLED_MODULE;
#endif
  *error = "no module found (looked for " + tried + "; give --module PATH or set ZEL_MODULE)";
  return std::string();
}

}  // namespace zelcli

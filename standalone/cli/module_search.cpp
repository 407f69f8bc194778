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
#ifdef ZEL_MODULE_FROM_PROGRAM
  // The installed library folder, found from the program's own folder so
  // that an installed tree can be moved (or staged with DESTDIR) whole.
  const std::string installed =
      (std::filesystem::path(beside).parent_path() / ZEL_MODULE_FROM_PROGRAM)
          .lexically_normal()
          .string();
  if (std::filesystem::is_regular_file(installed, ec)) return installed;
  tried += ", " + installed;
#endif
  *error = "no module found (looked for " + tried + "; give --module PATH or set ZEL_MODULE)";
  return std::string();
}

}  // namespace zelcli

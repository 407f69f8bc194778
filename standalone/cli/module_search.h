// Where zelexport finds the module: --module, then the environment variable
// ZEL_MODULE, then beside the program, then the installed library folder.
#pragma once
#include <string>

namespace zelcli {

// The first of the places above that names an existing file (an explicit
// --module or ZEL_MODULE is taken as it is, existing or not, so that its
// own error is reported); empty with *error listing the places tried.
std::string FindModule(const std::string& explicitPath, std::string* error);

}  // namespace zelcli

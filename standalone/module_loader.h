// Loading the module the way the multimedia host does on each system:
// dlopen on POSIX systems, LoadLibrary on Windows (posix/ and win32/, one of
// them built).
#pragma once
#include <string>

namespace zelhost {

using LoadedModule = void*;  // null: nothing loaded

// Null with *error (naming the path and the system's reason) on failure.
LoadedModule OpenModule(const std::string& path, std::string* error);
// An export of the module, or null.
void* ModuleExport(LoadedModule module, const char* name);
void CloseModule(LoadedModule module);

// The module's file beside the running executable: zelimageexport.so, or
// zelimageexport.dll on Windows.
std::string DefaultModulePath();

}  // namespace zelhost

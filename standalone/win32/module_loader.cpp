// The module as a DLL. Windows has no loader hook for the host's desktop the
// way the portable module offers one, so the host attaches its own
// (win32/win32_desktop.cpp) while the module is loaded.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "module_loader.h"
#include "module_interface.h"
#include "win32/win32_desktop.h"

namespace zelhost {

LoadedModule OpenModule(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    *error = "cannot load module " + path + ": error " + std::to_string(GetLastError());
    return nullptr;
  }
  ZelDesktopAttach(WindowsDesktop());
  WatchModuleDialogs(module);
  return module;
}

void* ModuleExport(LoadedModule module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void CloseModule(LoadedModule module) {
  if (!module) return;
  ZelDesktopAttach(nullptr);
  FreeLibrary(static_cast<HMODULE>(module));
}

std::string DefaultModulePath() {
  char buf[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  std::string exe = n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
  const std::size_t slash = exe.find_last_of("\\/");
  std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
  return dir + "\\zelimageexport.dll";
}

}  // namespace zelhost

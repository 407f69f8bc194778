/*
 * Loads the module with dlopen, binding every symbol at load time and keeping them local, finds
 * exports with dlsym and closes it with dlclose. The default path comes from /proc/self/exe.
 */
#include "module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

namespace zelhost {

LoadedModule OpenModule(const std::string& path, std::string* error) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) *error = "cannot load module " + path + ": " + dlerror();
  return module;
}

void* ModuleExport(LoadedModule module, const char* name) {
  return module ? dlsym(module, name) : nullptr;
}

void CloseModule(LoadedModule module) {
  if (module) dlclose(module);
}

std::string DefaultModulePath() {
  char buf[4096];
  // readlink does not terminate the buffer, so only n bytes are used. On failure the module is
  // looked for in the current directory.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  const std::size_t slash = exe.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
  return dir + "/zelimageexport.so";
}

}  // namespace zelhost

// The stand-alone host's side of the desktop: the portable module hands it
// its global memory, clipboard, graphics devices and registries when it is
// loaded (on Windows the host attaches the system's own through the module's
// Win32 platform library, win32/win32_desktop.cpp), and the host sets the
// screen's depth and answers the Save As dialog. On top of that, the host
// built-ins of `zelexport run` that put images where the module's outside
// sources find them.
#pragma once
#include <string>
#include <vector>

#include "host_session.h"
#include "module_interface.h"

namespace zelhost {

// Call after Session::LoadModule: the depth that device contexts report and
// the dialog, which answers with the session's dialog answers in turn, then
// asks on the terminal when standard input is one, else cancels. Printing
// goes to standard error. False (with *error) when the module offers no
// desktop or refuses the depth.
bool SetUpDesktop(Session& session, int screenDepth, std::string* error);
// Gives back everything the built-ins made and empties the clipboard; call
// while the module is still loaded. Safe to call more than once.
void TearDownDesktop();

// Keeps the desktop for one scope.
class DesktopScope {
 public:
  DesktopScope() = default;
  ~DesktopScope() { TearDownDesktop(); }
  DesktopScope(const DesktopScope&) = delete;
  DesktopScope& operator=(const DesktopScope&) = delete;
};

// The built-ins, by lower-case name: hostglobaldib, hostpointerdib,
// hostgraphicscontext, hostclipboardimage, hostclipboardtext.
bool IsHostBuiltin(const std::string& lowerName);
// False with *error (the runtime message) when the call cannot be done.
bool CallHostBuiltin(Session& session, const std::string& lowerName, const std::vector<Value>& args,
                     Value* out, std::string* error);

// The module's desktop table while the module is loaded, else null.
const zel::DesktopTable* AttachedDesktop();

}  // namespace zelhost

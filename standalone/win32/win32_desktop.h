// The stand-alone host's desktop on Windows: the system's own services.
#pragma once

namespace zel {
struct DesktopTable;
}

namespace zelhost {

// The table that the host works on while the module is loaded.
const zel::DesktopTable* WindowsDesktop();
// Lets the host see each Save As dialog the module asks for (to report it
// and to type the answer into it); call once the module is loaded.
void WatchModuleDialogs(void* module);

}  // namespace zelhost

// What the stand-alone host shares with the module's sources: the binary
// interface of the host services, the desktop table with the clipboard's
// format numbers, the header layout of a packed DIB, and on Windows the
// module's Win32 backend as a desktop table. The one file of standalone/
// that includes from src/.
#pragma once

#include "interface/desktop_table.h"
#include "interface/host_services.h"
#include "layout/dib_layout.h"
#if defined(_WIN32)
#include "interface/win32_desktop_table.h"
#endif

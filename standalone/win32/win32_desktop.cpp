// The desktop of the stand-alone host on Windows is the real one: global
// memory handles, the system clipboard, GDI device contexts and bitmaps and
// addresses that are what they say come from the module's own Win32
// backend; the host adds memory handed over by address and the common Save
// As dialog, into which a helper thread types the session's answers.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <commdlg.h>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "module_interface.h"
#include "win32/win32_desktop.h"

namespace zelhost {

namespace {

// --- Readable memory -----------------------------------------------------------
//
// Memory handed over by address is a copy that ends where a page ends, with
// the next page reserved but never committed: reading one byte past it fails
// as it does for any buffer that ends at an unmapped page, so the module's
// readability test sees exactly the bytes handed over. It lies below 4 GB so
// that its address fits a script's integer.

struct Copy {
  void* region;
};
std::mutex g_memoryMutex;
std::map<std::uint32_t, Copy> g_memory;

void* ReserveLow(SIZE_T size) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const std::uintptr_t step = info.dwAllocationGranularity;
  for (std::uintptr_t at = 0x10000000; at + size <= 0xFFFF0000u; at += step) {
    if (void* p = VirtualAlloc(reinterpret_cast<void*>(at), size, MEM_RESERVE, PAGE_NOACCESS))
      return p;
  }
  return nullptr;
}

std::uint32_t RegisterReadableMemory(const void* p, std::uint32_t size) {
  if (!p || size == 0) return 0;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const SIZE_T page = info.dwPageSize;
  const SIZE_T committed = (SIZE_T{size} + page - 1) / page * page;
  void* region = ReserveLow(committed + page);
  if (!region || !VirtualAlloc(region, committed, MEM_COMMIT, PAGE_READWRITE)) {
    if (region) VirtualFree(region, 0, MEM_RELEASE);
    return 0;
  }
  unsigned char* start = static_cast<unsigned char*>(region) + (committed - size);
  std::memcpy(start, p, size);
  DWORD old = 0;
  VirtualProtect(region, committed, PAGE_READONLY, &old);
  const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(start));
  std::lock_guard<std::mutex> lock(g_memoryMutex);
  g_memory[address] = Copy{region};
  return address;
}

void UnregisterReadableMemory(std::uint32_t address) {
  std::lock_guard<std::mutex> lock(g_memoryMutex);
  auto it = g_memory.find(address);
  if (it == g_memory.end()) return;
  VirtualFree(it->second.region, 0, MEM_RELEASE);
  g_memory.erase(it);
}

// --- The Save As dialog --------------------------------------------------------

std::mutex g_dialogMutex;
zel::SaveDialogHook g_hook = nullptr;
void* g_hookContext = nullptr;

void SetSaveDialogHook(zel::SaveDialogHook hook, void* context) {
  std::lock_guard<std::mutex> lock(g_dialogMutex);
  g_hook = hook;
  g_hookContext = context;
}

constexpr int kFileNameCombo = 0x47c;          // cmb13: the file name box
constexpr UINT kComboExGetEdit = WM_USER + 7;  // CBEM_GETEDITCONTROL

struct DialogSearch {
  HWND except;        // the dialog itself, when looking for a box above it
  const char* title;  // null: any visible window but `except`
  HWND found;
};

BOOL CALLBACK FindWindowOfThread(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<DialogSearch*>(param);
  char text[512] = {};
  if (window == search->except || !IsWindowVisible(window)) return TRUE;
  GetWindowTextA(window, text, sizeof text);
  if (search->title && std::strcmp(text, search->title) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

HWND WaitForWindow(DWORD thread, HWND except, const char* title, int milliseconds) {
  for (int waited = 0; waited <= milliseconds; waited += 5) {
    DialogSearch search{except, title, nullptr};
    EnumThreadWindows(thread, FindWindowOfThread, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(5);
  }
  return nullptr;
}

void Press(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Waits for the dialog of `thread` titled `title`, types `answer` and
// presses Save, or presses Cancel when there is no answer. A dialog that
// refuses the answer (a message box about it) is reported and cancelled, so
// the run goes on.
void DriveDialog(DWORD thread, std::string title, bool answered, std::string answer) {
  HWND dialog = WaitForWindow(thread, nullptr, title.c_str(), 10000);
  if (!dialog) return;
  if (!answered) {
    Press(dialog, IDCANCEL);
    return;
  }
  // The file name box is a ComboBoxEx in current versions: its edit control
  // takes the text; older versions have a plain edit there.
  HWND box = GetDlgItem(dialog, kFileNameCombo);
  HWND edit = box ? reinterpret_cast<HWND>(SendMessageA(box, kComboExGetEdit, 0, 0)) : nullptr;
  if (!edit) edit = box;
  // Typed as on Windows: the dialog takes no forward slashes.
  for (char& c : answer)
    if (c == '/') c = '\\';
  SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer.c_str()));
  Press(dialog, IDOK);
  for (int waited = 0; IsWindow(dialog) && waited < 5000; waited += 5) {
    if (HWND refusal = WaitForWindow(thread, dialog, nullptr, 0)) {
      char text[512] = {};
      GetWindowTextA(refusal, text, sizeof text);
      std::fprintf(stderr, "dialog: refused: %s\n", text);
      PostMessageA(refusal, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      for (int closing = 0; IsWindow(refusal) && closing < 2000; closing += 5) Sleep(5);
      Press(dialog, IDCANCEL);
      return;
    }
    Sleep(5);
  }
}

using GetSaveFileNameFn = BOOL(WINAPI*)(LPOPENFILENAMEA);
GetSaveFileNameFn g_realGetSaveFileName = nullptr;

// Takes the module's place as the caller of the dialog: reports what it is
// asked to show through the session's hook, which also gives the answer,
// and runs the real dialog with a helper thread typing that answer.
BOOL WINAPI WatchedGetSaveFileName(LPOPENFILENAMEA ofn) {
  zel::SaveDialogHook hook;
  void* context;
  {
    std::lock_guard<std::mutex> lock(g_dialogMutex);
    hook = g_hook;
    context = g_hookContext;
  }
  const char* title = ofn && ofn->lpstrTitle ? ofn->lpstrTitle : "";
  bool answered = false;
  char answer[4096] = {};
  if (hook && ofn) {
    const zel::SaveDialogShown shown{title, ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "",
                                     ofn->lpstrFilter ? ofn->lpstrFilter : ""};
    answered = hook(context, shown, answer, sizeof answer);
  }
  // An empty title shows as "Save As"; the helper looks for what is shown.
  std::string shownTitle = *title ? title : "Save As";
  std::thread helper(DriveDialog, GetCurrentThreadId(), shownTitle, answered, std::string(answer));
  const BOOL result = g_realGetSaveFileName(ofn);
  helper.join();
  return result;
}

// The backend's table with what the host adds.
zel::DesktopTable MakeTable() {
  zel::DesktopTable table;
  zel::FillWin32DesktopTable(&table);
  table.registerReadableMemory = RegisterReadableMemory;
  table.unregisterReadableMemory = UnregisterReadableMemory;
  table.setSaveDialogHook = SetSaveDialogHook;
  return table;
}

}  // namespace

const zel::DesktopTable* WindowsDesktop() {
  static const zel::DesktopTable table = MakeTable();
  return &table;
}

void WatchModuleDialogs(void* module) {
  // The module's import of GetSaveFileNameA, found through its import table.
  auto* base = static_cast<unsigned char*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.Size == 0) return;
  for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       desc->Name; ++desc) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + desc->Name), "comdlg32.dll") != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "GetSaveFileNameA") != 0)
        continue;
      g_realGetSaveFileName = reinterpret_cast<GetSaveFileNameFn>(slots->u1.Function);
      DWORD old = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old))
        return;
      slots->u1.Function = reinterpret_cast<std::uintptr_t>(&WatchedGetSaveFileName);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      return;
    }
  }
}

}  // namespace zelhost

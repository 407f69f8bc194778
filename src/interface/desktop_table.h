// What a host program shares with the module's portable backend: the handle
// types and clipboard formats both sides name, and the table of desktop
// functions (memory, clipboard, graphics, the Save As dialog, the registries
// through which integers given by scripts resolve to memory and contexts).
//
// The module keeps the desktop inside itself; when it is loaded by a program
// that exports ZelDesktopAttach (the stand-alone host), the backend hands that
// program this table at load time and null when it is unloaded, so that the
// host works on the very same blocks, clipboard and registries as the module.
// Programs that link the module's code directly (tests) call the functions
// below themselves. Not part of the Windows backend.
#pragma once
#include <cstdint>

#include "layout/dib_layout.h"

namespace zel {

// A block handle travels through scripts as a Lingo integer, so it is 32 bits
// on every platform. 0 names no block.
using MemHandle = std::uint32_t;
// Handles are opaque (HDC and HBITMAP on Windows).
using DeviceContext = void*;  // null: no context
using BitmapHandle = void*;   // null: no bitmap

// One entry of the system palette: red, green, blue, flags.
struct PaletteEntry {
  std::uint8_t red, green, blue, flags;
};

constexpr std::uint32_t kClipboardText = 1;  // CF_TEXT
constexpr std::uint32_t kClipboardDIB = 8;   // CF_DIB: a packed DIB

// What the host's dialog answers: true with the path copied into `path`
// (at most maxPath bytes with the NUL), false for a cancel.
struct SaveDialogShown {
  const char* title;
  const char* initialDir;
  const char* filter;  // pairs of NUL-ended strings, ended by an empty one
};
using SaveDialogHook = bool (*)(void* context, const SaveDialogShown& shown, char* path,
                                std::uint32_t maxPath);

// Registers `size` readable bytes at p under a new 32-bit address (every
// byte of the range resolves, from that address on); 0 when there is no
// room or size is 0. The host keeps the memory alive until it unregisters.
std::uint32_t RegisterReadableMemory(const void* p, std::uint32_t size);
void UnregisterReadableMemory(std::uint32_t address);
// Registers a host object (a graphics context) under a new 32-bit address.
std::uint32_t RegisterOutsideObject(void* object);
void UnregisterOutsideObject(std::uint32_t address);

// The depth that device contexts report: 1, 4, 8, 16, 24 or 32 (the
// default); anything else is refused.
bool SetScreenDepth(int bitsPerPixel);
// Installs the dialog; without one (null) every dialog is cancelled.
void SetSaveDialogHook(SaveDialogHook hook, void* context);
// Makes the display one with a palette of these entries (count 0, the
// default: none), for trying what a palette display does.
void SetSystemPalette(const PaletteEntry* entries, std::uint32_t count);

struct DesktopTable {
  std::uint32_t size;  // sizeof(DesktopTable) of the module
  MemHandle (*memAlloc)(std::uint32_t size);
  void* (*memLock)(MemHandle block);
  bool (*memUnlock)(MemHandle block);
  void (*memFree)(MemHandle block);
  bool (*clipboardOpen)();
  bool (*clipboardEmpty)();
  bool (*clipboardSetData)(std::uint32_t format, MemHandle block);
  bool (*clipboardClose)();
  std::uint32_t (*registerReadableMemory)(const void* p, std::uint32_t size);
  void (*unregisterReadableMemory)(std::uint32_t address);
  std::uint32_t (*registerOutsideObject)(void* object);
  void (*unregisterOutsideObject)(std::uint32_t address);
  bool (*setScreenDepth)(int bitsPerPixel);
  void (*setSaveDialogHook)(SaveDialogHook hook, void* context);
  DeviceContext (*createMemoryDC)(DeviceContext model);
  bool (*deleteMemoryDC)(DeviceContext dc);
  BitmapHandle (*createCompatibleBitmap)(DeviceContext model, std::int32_t width,
                                         std::int32_t height);
  bool (*deleteBitmap)(BitmapHandle bitmap);
  BitmapHandle (*selectBitmap)(DeviceContext dc, BitmapHandle bitmap);
  std::int32_t (*writeBitmapBits)(DeviceContext dc, BitmapHandle bitmap, std::uint32_t startLine,
                                  std::uint32_t lines, const void* bits,
                                  const BitmapInfoHeader* info);
  // Reading the clipboard: its block (valid while it is open) and the size.
  MemHandle (*clipboardGetData)(std::uint32_t format);
  std::uint32_t (*memSize)(MemHandle block);
};

}  // namespace zel

// Defined by a host program that wants the table; looked up when the
// module is loaded. Called with null when the module goes away.
extern "C" void ZelDesktopAttach(const zel::DesktopTable* table);

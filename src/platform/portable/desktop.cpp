// The portable desktop: registries of memory and objects handed over by
// scripts, the dialog hook, and the hand-over of all shared services to a
// host program that asks for them.
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/clipboard.h"
#include "interface/desktop_table.h"
#include "platform/dialog.h"
#include "platform/graphics.h"
#include "platform/memory.h"
#include "platform/outside_memory.h"

namespace zel {

namespace {

struct Region {
  const unsigned char* data;
  std::uint32_t size;
};

// Readable memory gets addresses from here up, each range followed by an
// unmapped gap so that running off its end does not reach the next one.
constexpr std::uint64_t kMemoryBase = 0x10000000;
constexpr std::uint64_t kMemoryEnd = 0x70000000;
constexpr std::uint64_t kGranule = 0x10000;
// Objects get addresses of their own, never inside a memory range.
constexpr std::uint32_t kObjectBase = 0x70000000;
constexpr std::uint32_t kObjectStep = 0x10;

struct Registries {
  std::mutex mutex;
  std::map<std::uint32_t, Region> memory;
  std::uint64_t nextMemory = kMemoryBase;
  std::map<std::uint32_t, void*> objects;
  std::uint32_t nextObject = kObjectBase;
  SaveDialogHook dialogHook = nullptr;
  void* dialogContext = nullptr;
};

Registries& TheRegistries() {
  static Registries r;
  return r;
}

}  // namespace

std::uint32_t RegisterReadableMemory(const void* p, std::uint32_t size) {
  if (!p || size == 0) return 0;
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> lock(r.mutex);
  const std::uint64_t span = (std::uint64_t{size} + kGranule - 1) / kGranule * kGranule + kGranule;
  std::uint64_t base = r.nextMemory;
  if (base + span > kMemoryEnd) {
    // Addresses run out at the top: the first gap that takes the range.
    base = kMemoryBase;
    for (const auto& [start, region] : r.memory) {
      if (base + span <= start) break;
      base = start + (std::uint64_t{region.size} + kGranule - 1) / kGranule * kGranule + kGranule;
    }
    if (base + span > kMemoryEnd) return 0;
  } else {
    r.nextMemory = base + span;
  }
  const auto address = static_cast<std::uint32_t>(base);
  r.memory[address] = Region{static_cast<const unsigned char*>(p), size};
  return address;
}

void UnregisterReadableMemory(std::uint32_t address) {
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.memory.erase(address);
}

std::uint32_t RegisterOutsideObject(void* object) {
  if (!object) return 0;
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.nextObject > 0xFFFFFF00u) return 0;
  const std::uint32_t address = r.nextObject;
  r.nextObject += kObjectStep;
  r.objects[address] = object;
  return address;
}

void UnregisterOutsideObject(std::uint32_t address) {
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.objects.erase(address);
}

const void* ResolveOutsideAddress(std::uint32_t address, std::uint32_t size) {
  if (size == 0) return nullptr;
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.memory.upper_bound(address);
  if (it == r.memory.begin()) return nullptr;
  --it;
  const std::uint64_t offset = std::uint64_t{address} - it->first;
  if (offset + size > it->second.size) return nullptr;
  return it->second.data + offset;
}

void* ResolveOutsideObject(std::uint32_t address) {
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.objects.find(address);
  return it == r.objects.end() ? nullptr : it->second;
}

void SetSaveDialogHook(SaveDialogHook hook, void* context) {
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.dialogHook = hook;
  r.dialogContext = context;
}

bool RunSaveFileDialog(SaveFileRequest& request) {
  SaveDialogHook hook;
  void* context;
  {
    Registries& r = TheRegistries();
    std::lock_guard<std::mutex> lock(r.mutex);
    hook = r.dialogHook;
    context = r.dialogContext;
  }
  if (!hook || !request.file || request.maxFile == 0) return false;
  const SaveDialogShown shown{request.title ? request.title : "",
                              request.initialDir ? request.initialDir : "",
                              request.filter ? request.filter : ""};
  // The host may answer more than fits; such an answer fails the dialog.
  char answer[4096] = {};
  if (!hook(context, shown, answer, sizeof answer)) return false;
  answer[sizeof answer - 1] = '\0';
  const std::size_t length = std::strlen(answer);
  if (length + 1 > request.maxFile) return false;
  std::memcpy(request.file, answer, length + 1);
  return true;
}

namespace {

const DesktopTable kTable = {
    sizeof(DesktopTable),
    MemAlloc,
    MemLock,
    MemUnlock,
    MemFree,
    ClipboardOpen,
    ClipboardEmpty,
    ClipboardSetData,
    ClipboardClose,
    RegisterReadableMemory,
    UnregisterReadableMemory,
    RegisterOutsideObject,
    UnregisterOutsideObject,
    SetScreenDepth,
    SetSaveDialogHook,
    CreateMemoryDC,
    DeleteMemoryDC,
    CreateCompatibleBitmapFor,
    DeleteBitmap,
    SelectBitmap,
    WriteBitmapBits,
    ClipboardGetData,
    MemSize,
};

using AttachFn = void (*)(const DesktopTable*);

// Offers the table to the program that loaded the module, and takes it back
// when the module is unloaded.
struct DesktopHandOver {
  AttachFn attach;
  DesktopHandOver() : attach(reinterpret_cast<AttachFn>(dlsym(RTLD_DEFAULT, "ZelDesktopAttach"))) {
    if (attach) attach(&kTable);
  }
  ~DesktopHandOver() {
    if (attach) attach(nullptr);
  }
};

DesktopHandOver g_handOver;

}  // namespace

}  // namespace zel

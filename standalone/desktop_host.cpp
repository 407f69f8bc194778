// The stand-alone host's desktop and the built-ins that hand images to the
// module's outside sources: memory blocks, readable memory, graphics
// contexts and the clipboard.
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "desktop_host.h"
#include "image_files.h"
#include "module_interface.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// The desktop table the module hands over; it is null until then and after a rejected attach.
// Every built-in below relies on CallHostBuiltin having checked it.
const zel::DesktopTable* g_desktop = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) void ZelDesktopAttach(
    const zel::DesktopTable* table) {
  // A table is kept only when its size field covers at least this host's DesktopTable. A null
  // table, or one declaring fewer bytes, leaves the host acting as if no desktop were offered.
  g_desktop = table && table->size >= sizeof(zel::DesktopTable) ? table : nullptr;
}

namespace zelhost {

const zel::DesktopTable* AttachedDesktop() { return g_desktop; }

namespace {

// --- The Save As dialog ------------------------------------------------------

struct DialogState {
  Session* session = nullptr;
  // Index of the next prepared answer; each dialog that takes one advances it, so answers are used
  // in order across dialogs.
  std::size_t nextAnswer = 0;
};
DialogState g_dialog;

// Someone to ask. On Windows that is a console: the C runtime counts any
// character device as a terminal, the null device included.
bool StdinIsTerminal() {
#ifdef _WIN32
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

// Answers the module's Save As dialog through the hook SetUpDesktop installs. It takes the next
// prepared answer, else a line from a terminal, and copies it into path cut to maxPath - 1 bytes
// plus the terminator; returning false stands for cancel.
bool AnswerDialog(void* context, const zel::SaveDialogShown& shown, char* path,
                  std::uint32_t maxPath) {
  auto* state = static_cast<DialogState*>(context);
  std::cerr << "dialog: title \"" << shown.title << "\" folder \"" << shown.initialDir << "\"\n";
  // The filter is walked as pairs of NUL-terminated strings, description then pattern, ending at
  // an empty string. For "PNG\0*.png\0\0" it prints one pair, then stops on the empty description.
  for (const char* at = shown.filter; *at;) {
    const char* description = at;
    at += std::strlen(at) + 1;
    const char* pattern = at;
    at += std::strlen(at) + 1;
    std::cerr << "dialog: filter \"" << description << "\" \"" << pattern << "\"\n";
    // An empty pattern also ends the walk, so nothing past that pair is read.
    if (!*pattern) break;
  }
  std::string answer;
  bool answered = false;
  const std::vector<std::string>& answers = state->session->DialogAnswers();
  if (state->nextAnswer < answers.size()) {
    answer = answers[state->nextAnswer++];
    answered = true;
  } else if (StdinIsTerminal()) {
    std::cerr << "dialog: file name (empty to cancel)? " << std::flush;
    // End of input and an empty line both count as cancel.
    answered = static_cast<bool>(std::getline(std::cin, answer)) && !answer.empty();
  }
  if (!answered) {
    std::cerr << "dialog: cancel\n";
    return false;
  }
  std::cerr << "dialog: answer \"" << answer << "\"\n";
  // Leaves room for the terminator: with maxPath 260, a 300-character answer keeps its first 259
  // characters.
  const std::size_t n = answer.size() < maxPath - 1 ? answer.size() : maxPath - 1;
  std::memcpy(path, answer.data(), n);
  path[n] = '\0';
  return true;
}

// --- What the built-ins made ------------------------------------------------

struct ContextObject {
  // First member, so the GraphicsContext pointer handed to the module can be cast back to the
  // whole ContextObject in the ops below.
  zel::GraphicsContext iface;
  long refs;
  // What ContextSurface copies out: the kind, the device context and, for the offscreen kind,
  // header and bits pointing into dib.
  zel::SurfaceInfo surface;
  zel::ImageBlock dib;  // kind 2: the surface itself
  zel::BitmapHandle bitmap;
  // The address registerOutsideObject gave the interface, which is also the integer the built-in
  // returns; zero when not registered.
  std::uint32_t address;
};

// Everything the built-ins handed out, kept until TearDownDesktop gives it back.
struct Made {
  std::vector<zel::MemHandle> blocks;
  std::vector<std::pair<std::uint32_t, std::unique_ptr<unsigned char[]>>> memory;
  // Held through unique_ptr so each object's address, and with it the registered interface
  // pointer, stays put as the vector grows.
  std::vector<std::unique_ptr<ContextObject>> contexts;
};
Made g_made;

zel::HostStatus ZEL_COM ContextQueryInterface(zel::GraphicsContext*, const zel::InterfaceId*,
                                              void** out) {
  *out = nullptr;
  return zel::kStatusNoInterface;
}
std::uint32_t ZEL_COM ContextAddRef(zel::GraphicsContext* self) {
  return static_cast<std::uint32_t>(++reinterpret_cast<ContextObject*>(self)->refs);
}
// The host keeps its contexts for the whole run; references only count.
std::uint32_t ZEL_COM ContextRelease(zel::GraphicsContext* self) {
  auto* obj = reinterpret_cast<ContextObject*>(self);
  // The count never drops below 1, so no release by the module frees the object; FreeContext at
  // teardown does that.
  if (obj->refs > 1) --obj->refs;
  return static_cast<std::uint32_t>(obj->refs);
}
zel::HostStatus ZEL_COM ContextSurface(zel::GraphicsContext* self, zel::SurfaceInfo* out) {
  *out = reinterpret_cast<ContextObject*>(self)->surface;
  return zel::kStatusOk;
}
const zel::GraphicsContextOps kContextOps = {ContextQueryInterface, ContextAddRef, ContextRelease,
                                             ContextSurface};

// Gives back the outside-object registration first, so the module can no longer reach the context,
// then the device context and the bitmap. Resetting the object to zero fields means a second call
// finds nothing to free.
void FreeContext(ContextObject& c) {
  if (!g_desktop) return;
  if (c.address) g_desktop->unregisterOutsideObject(c.address);
  if (c.surface.deviceContext) g_desktop->deleteMemoryDC(c.surface.deviceContext);
  if (c.bitmap) g_desktop->deleteBitmap(c.bitmap);
  c = ContextObject{};
}

// --- The built-ins -------------------------------------------------------------

bool Problem(std::string* error, const std::string& builtin, const std::string& message) {
  *error = builtin + ": " + message;
  return false;
}

// Each built-in that takes a file starts here, so a missing or non-string first argument is
// reported before any other argument is checked.
bool LoadPath(const std::vector<Value>& args, const std::string& builtin, zel::ImageBlock* dib,
              std::string* error) {
  if (args.empty() || args[0].type() != zel::kValueString)
    return Problem(error, builtin, "needs a file name");
  std::string why;
  if (!zel::LoadImageBlock(args[0].AsString().c_str(), true, dib, &why))
    return Problem(error, builtin, "cannot read " + args[0].AsString() + ": " + why);
  return true;
}

// The optional byte count of the second argument; the image's own size without one.
bool ByteCount(const std::vector<Value>& args, const std::string& builtin,
               const zel::ImageBlock& dib, std::uint32_t* size, std::string* error) {
  if (args.size() > 2) return Problem(error, builtin, "takes a file name and a size");
  *size = dib.size();
  if (args.size() < 2) return true;
  // For example, hostGlobalDIB("in.bmp", 100) gives a size of 100; 0, a negative number or a
  // non-integer is refused.
  if (args[1].type() != zel::kValueInteger || args[1].AsInteger() < 1)
    return Problem(error, builtin, "the size must be an integer of at least 1");
  *size = static_cast<std::uint32_t>(args[1].AsInteger());
  return true;
}

// hostGlobalDIB(file [, size]) copies the image into a fresh desktop memory block and returns the
// block's handle as an integer. The block is recorded in g_made.blocks and freed at teardown.
bool GlobalDIB(const std::vector<Value>& args, Value* out, std::string* error) {
  const std::string name = "hostGlobalDIB";
  zel::ImageBlock dib;
  std::uint32_t size = 0;
  if (!LoadPath(args, name, &dib, error) || !ByteCount(args, name, dib, &size, error)) return false;
  const zel::MemHandle block = g_desktop->memAlloc(size);
  // The block is locked only when it was allocated, and it is freed again when locking fails.
  void* data = block ? g_desktop->memLock(block) : nullptr;
  if (!data) {
    if (block) g_desktop->memFree(block);
    return Problem(error, name, "out of memory");
  }
  // Copies the smaller of the two sizes: a 1078-byte image with size 64 copies 64 bytes. With a
  // larger size, the bytes past the image stay as memAlloc gave them.
  std::memcpy(data, dib.data(), dib.size() < size ? dib.size() : size);
  g_desktop->memUnlock(block);
  g_made.blocks.push_back(block);
  *out = Value::Integer(static_cast<std::int32_t>(block));
  return true;
}

// hostPointerDIB(file [, size]) copies the image into a host buffer and registers the buffer as
// readable memory. It returns the 32-bit address the desktop gave, and the buffer lives in
// g_made.memory until teardown.
bool PointerDIB(const std::vector<Value>& args, Value* out, std::string* error) {
  const std::string name = "hostPointerDIB";
  zel::ImageBlock dib;
  std::uint32_t size = 0;
  if (!LoadPath(args, name, &dib, error) || !ByteCount(args, name, dib, &size, error)) return false;
  // Only what lies past the picture is cleared; the rest is copied over.
  std::unique_ptr<unsigned char[]> memory(new (std::nothrow) unsigned char[size]);
  if (!memory) return Problem(error, name, "out of memory");
  const std::uint32_t copied = dib.size() < size ? dib.size() : size;
  std::memcpy(memory.get(), dib.data(), copied);
  // A 1078-byte image with size 2000 zeroes 922 bytes; a size no larger than the image zeroes
  // none.
  std::memset(memory.get() + copied, 0, size - copied);
  const std::uint32_t address = g_desktop->registerReadableMemory(memory.get(), size);
  if (!address) return Problem(error, name, "no address left");
  g_made.memory.emplace_back(address, std::move(memory));
  *out = Value::Integer(static_cast<std::int32_t>(address));
  return true;
}

// hostGraphicsContext(file [, #dc]) builds a context around a fresh memory device context and
// returns its outside-object address. Without #dc the surface is the loaded packed DIB itself;
// with #dc the image is written into a bitmap selected into the device context.
bool GraphicsContext(Session& session, const std::vector<Value>& args, Value* out,
                     std::string* error) {
  const std::string name = "hostGraphicsContext";
  zel::ImageBlock dib;
  if (!LoadPath(args, name, &dib, error)) return false;
  if (args.size() > 2) return Problem(error, name, "takes a file name and #dc");
  bool deviceOnly = false;
  if (args.size() == 2) {
    // A non-symbol yields an empty name and so the error below. The lower-casing means #DC passes
    // too.
    std::string kind =
        args[1].type() == zel::kValueSymbol ? session.SymbolName(args[1].AsSymbol()) : "";
    for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (kind != "dc") return Problem(error, name, "the second argument must be #dc");
    deviceOnly = true;
  }
  // Offset of the pixel bits within the packed DIB; 0, or an offset past the end, leaves no bits
  // to point at.
  const std::uint32_t offset = zel::PackedDIBBitsOffset(dib.data(), dib.size());
  if (offset == 0 || offset > dib.size()) return Problem(error, name, "not an image it can draw");

  auto context = std::make_unique<ContextObject>();
  context->iface.ops = &kContextOps;
  context->refs = 1;
  ContextObject& c = *context;
  c.surface.deviceContext = g_desktop->createMemoryDC(nullptr);
  if (!c.surface.deviceContext) return Problem(error, name, "cannot make a device context");
  // Recorded as soon as it holds a device context, so after any later failure here TearDownDesktop
  // still frees its device context and bitmap.
  g_made.contexts.push_back(std::move(context));
  if (deviceOnly) {
    // The picture as the display keeps it, in a bitmap of the screen's depth.
    const auto* header = reinterpret_cast<const zel::BitmapInfoHeader*>(dib.data());
    c.bitmap = g_desktop->createCompatibleBitmap(nullptr, header->biWidth, header->biHeight);
    if (!c.bitmap || !g_desktop->selectBitmap(c.surface.deviceContext, c.bitmap) ||
        g_desktop->writeBitmapBits(c.surface.deviceContext, c.bitmap, 0,
                                   static_cast<std::uint32_t>(header->biHeight),
                                   dib.data() + offset, header) == 0)
      return Problem(error, name, "cannot draw " + args[0].AsString());
    c.surface.kind = zel::kSurfaceDeviceContext;
  } else {
    // The image moves into the context, so header and bits point into storage the context keeps
    // until teardown.
    c.dib = std::move(dib);
    c.surface.kind = zel::kSurfaceOffscreenDIB;
    c.surface.header = reinterpret_cast<zel::BitmapInfoHeader*>(c.dib.data());
    c.surface.bits = c.dib.data() + offset;
  }
  // Registered only once the surface is complete, so the module never reaches a half-built
  // context.
  c.address = g_desktop->registerOutsideObject(&c.iface);
  if (!c.address) return Problem(error, name, "no address left");
  *out = Value::Integer(static_cast<std::int32_t>(c.address));
  return true;
}

// Leaves only this block of this format on the clipboard.
bool PutOnClipboard(std::uint32_t format, const void* data, std::size_t size,
                    const std::string& name, std::string* error) {
  // Each failure path below frees the block again; on success it is neither freed nor recorded in
  // g_made.
  const zel::MemHandle block = g_desktop->memAlloc(static_cast<std::uint32_t>(size));
  void* p = block ? g_desktop->memLock(block) : nullptr;
  if (!p) {
    if (block) g_desktop->memFree(block);
    return Problem(error, name, "out of memory");
  }
  std::memcpy(p, data, size);
  g_desktop->memUnlock(block);
  if (!g_desktop->clipboardOpen()) {
    g_desktop->memFree(block);
    return Problem(error, name, "the clipboard is busy");
  }
  // Emptying before setting drops every other format.
  g_desktop->clipboardEmpty();
  const bool placed = g_desktop->clipboardSetData(format, block);
  g_desktop->clipboardClose();
  if (!placed) {
    g_desktop->memFree(block);
    return Problem(error, name, "the clipboard refused the data");
  }
  return true;
}

// hostClipboardImage(file) puts the whole packed DIB on the clipboard in the DIB format and
// returns void; a bad file is reported before an extra argument.
bool ClipboardImage(const std::vector<Value>& args, Value* out, std::string* error) {
  const std::string name = "hostClipboardImage";
  zel::ImageBlock dib;
  if (!LoadPath(args, name, &dib, error)) return false;
  if (args.size() > 1) return Problem(error, name, "takes a file name");
  if (!PutOnClipboard(zel::kClipboardDIB, dib.data(), dib.size(), name, error)) return false;
  *out = Value();
  return true;
}

bool ClipboardText(const std::vector<Value>& args, Value* out, std::string* error) {
  const std::string name = "hostClipboardText";
  if (args.size() != 1 || args[0].type() != zel::kValueString)
    return Problem(error, name, "needs a string");
  const std::string& text = args[0].AsString();
  // The size includes the terminating NUL: "hi" puts 3 bytes on the clipboard.
  if (!PutOnClipboard(zel::kClipboardText, text.c_str(), text.size() + 1, name, error))
    return false;
  *out = Value();
  return true;
}

}  // namespace

bool SetUpDesktop(Session& session, int screenDepth, std::string* error) {
  if (!g_desktop) {
    *error = "the module offers no desktop";
    return false;
  }
  if (!g_desktop->setScreenDepth(screenDepth)) {
    *error = "the screen cannot have a depth of " + std::to_string(screenDepth);
    return false;
  }
  // The prepared answers start again from the first at each setup; the hook's context is this
  // g_dialog.
  g_dialog = DialogState{&session, 0};
  g_desktop->setSaveDialogHook(AnswerDialog, &g_dialog);
  return true;
}

// The dialog hook goes first, then blocks, registrations and contexts are given back while the
// desktop is attached. Clearing g_made afterwards frees the host buffers only once they are
// unregistered.
void TearDownDesktop() {
  if (g_desktop) {
    g_desktop->setSaveDialogHook(nullptr, nullptr);
    for (zel::MemHandle block : g_made.blocks) g_desktop->memFree(block);
    for (auto& [address, memory] : g_made.memory) g_desktop->unregisterReadableMemory(address);
    for (auto& context : g_made.contexts) FreeContext(*context);
    // A clipboard that cannot be opened is left as it is.
    if (g_desktop->clipboardOpen()) {
      g_desktop->clipboardEmpty();
      g_desktop->clipboardClose();
    }
  }
  g_made = Made{};
  g_dialog = DialogState{};
}

bool IsHostBuiltin(const std::string& lowerName) {
  return lowerName == "hostglobaldib" || lowerName == "hostpointerdib" ||
         lowerName == "hostgraphicscontext" || lowerName == "hostclipboardimage" ||
         lowerName == "hostclipboardtext";
}

bool CallHostBuiltin(Session& session, const std::string& lowerName, const std::vector<Value>& args,
                     Value* out, std::string* error) {
  // The one desktop check for all built-ins; the functions above use g_desktop without testing it.
  if (!g_desktop) {
    *error = lowerName + ": the module offers no desktop";
    return false;
  }
  if (lowerName == "hostglobaldib") return GlobalDIB(args, out, error);
  if (lowerName == "hostpointerdib") return PointerDIB(args, out, error);
  if (lowerName == "hostgraphicscontext") return GraphicsContext(session, args, out, error);
  if (lowerName == "hostclipboardimage") return ClipboardImage(args, out, error);
  if (lowerName == "hostclipboardtext") return ClipboardText(args, out, error);
  *error = "unknown handler " + lowerName;
  return false;
}

}  // namespace zelhost

// One clipboard for the whole process: a block per format, guarded by a
// mutex so that opening and closing pair up as on a desktop clipboard. A
// program that loads the module reaches this same clipboard through the
// desktop table (desktop.h).
#include <mutex>

#include "platform/clipboard.h"

namespace zel {

namespace {

struct Entry {
  std::uint32_t format;
  MemHandle block;
};

struct Clipboard {
  std::mutex mutex;
  bool open = false;
  Entry entries[2] = {{kClipboardText, 0}, {kClipboardDIB, 0}};

  // The clipboard lives as long as the process: what it holds at the end is
  // given back then. Touching the block table first makes it outlive us.
  Clipboard() { MemLiveBlockCount(); }
  ~Clipboard() {
    for (Entry& e : entries) MemFree(e.block);
  }

  Entry* Find(std::uint32_t format) {
    for (Entry& e : entries)
      if (e.format == format) return &e;
    return nullptr;
  }
};

Clipboard& TheClipboard() {
  static Clipboard clipboard;
  return clipboard;
}

}  // namespace

bool ClipboardOpen() {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.open) return false;
  c.open = true;
  return true;
}

bool ClipboardClose() {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.open) return false;
  c.open = false;
  return true;
}

bool ClipboardEmpty() {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.open) return false;
  for (Entry& e : c.entries) {
    MemFree(e.block);
    e.block = 0;
  }
  return true;
}

bool ClipboardSetData(std::uint32_t format, MemHandle block) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  Entry* e = c.Find(format);
  if (!c.open || !e || MemSize(block) == 0) return false;
  if (e->block != block) MemFree(e->block);
  e->block = block;
  return true;
}

MemHandle ClipboardGetData(std::uint32_t format) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  Entry* e = c.Find(format);
  return c.open && e ? e->block : 0;
}

bool ClipboardHasFormat(std::uint32_t format) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  Entry* e = c.Find(format);
  return e && e->block != 0;
}

}  // namespace zel

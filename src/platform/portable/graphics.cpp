// Device contexts and bitmaps without a window system. A bitmap keeps one
// 0x00RRGGBB colour per pixel, top row first, already reduced to what its
// depth can hold: the colours of the depth's palette at 8 bits and fewer,
// five bits a component at 16. The display has no palette of its own
// unless a test gives it one.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "layout/dib_layout.h"
#include "interface/desktop_table.h"
#include "platform/graphics.h"

namespace zel {

namespace {

// Pixels are stored already reduced by KeepColour to this depth. selected marks a bitmap held by a
// context, which DeleteBitmap refuses and another context cannot take.
struct Bitmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  int depth = 1;
  std::uint32_t* pixels = nullptr;  // width x height, top row first
  bool selected = false;
};

// A memory context starts with placeholder, a 1 x 1 one-bit bitmap it owns and frees on deletion;
// selected is what BlockCopy draws into and reads from. The screen context has no selected bitmap.
struct Context {
  bool screen = false;
  int depth = 32;  // memory contexts: the depth of their model
  Bitmap* placeholder = nullptr;
  Bitmap* selected = nullptr;
};

// Handles given out are raw pointers; the two sets let every call check a handle is live before
// casting it. The system palette stays empty unless SetSystemPalette fills it.
struct Devices {
  std::mutex mutex;
  std::set<const void*> bitmaps;
  std::set<const void*> contexts;
  Context screen{true};
  int screenDepth = 32;
  PaletteEntry systemPalette[256] = {};
  std::uint32_t systemPaletteCount = 0;
};

Devices& TheDevices() {
  static Devices d;
  return d;
}

// Callers hold the mutex.
Context* LiveContext(Devices& d, DeviceContext dc) {
  // The screen is recognised by address, since it lives inside Devices and is never in the
  // contexts set.
  if (dc == &d.screen) return &d.screen;
  return d.contexts.count(dc) ? static_cast<Context*>(dc) : nullptr;
}
Bitmap* LiveBitmap(Devices& d, BitmapHandle b) {
  return d.bitmaps.count(b) ? static_cast<Bitmap*>(b) : nullptr;
}
// The screen follows the current screenDepth, so SetScreenDepth changes it at once; a memory
// context keeps the depth it was created with.
int ContextDepth(Devices& d, const Context* c) { return c->screen ? d.screenDepth : c->depth; }

// Caps a bitmap at 2^28 pixels: 16384 x 16384 is accepted, 16385 x 16384 refused. calloc skips
// Bitmap's default member values, so each field is set below; zeroed pixels read as black.
Bitmap* NewBitmap(Devices& d, std::int32_t width, std::int32_t height, int depth) {
  if (width < 1 || height < 1) return nullptr;
  const std::uint64_t count = std::uint64_t(width) * std::uint64_t(height);
  if (count > (std::uint64_t{1} << 28)) return nullptr;
  auto* b = static_cast<Bitmap*>(std::calloc(1, sizeof(Bitmap)));
  if (!b) return nullptr;
  b->pixels = static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
  if (!b->pixels) {
    std::free(b);
    return nullptr;
  }
  b->width = width;
  b->height = height;
  b->depth = depth;
  d.bitmaps.insert(b);
  return b;
}

// Leaves the set first, so the handle fails every later lookup.
void FreeBitmap(Devices& d, Bitmap* b) {
  d.bitmaps.erase(b);
  std::free(b->pixels);
  std::free(b);
}

// The palette a bitmap of 1, 4 or 8 bits draws with: black and white; the
// sixteen colours of the standard VGA palette; a 6 x 6 x 6 colour cube
// followed by 40 greys. As 0x00RRGGBB.
std::uint32_t PaletteColour(int depth, std::uint32_t index) {
  // Cube components step by 51: index 215 gives 5 x 51 = 255 each, white. Greys for 216..255 run
  // from (255 + 20) / 41 = 6 up to 10220 / 41 = 249. At depth 1 any nonzero index is white.
  static constexpr std::uint32_t kVga[16] = {
      0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
      0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (depth == 1) return index ? 0xFFFFFF : 0x000000;
  if (depth == 4) return kVga[index & 15];
  if (index < 216) {
    const std::uint32_t r = index / 36 * 51, g = index / 6 % 6 * 51, b = index % 6 * 51;
    return (r << 16) | (g << 8) | b;
  }
  const std::uint32_t grey = ((index - 215) * 255 + 20) / 41;
  return (grey << 16) | (grey << 8) | grey;
}

std::uint32_t PaletteSize(int depth) { return 1u << depth; }

// Squared RGB distance; the strict comparison keeps the lowest index on a tie. For depth 1 and
// 0x808080, black is 3 x 128^2 = 49152 away and white 3 x 127^2 = 48387, so index 1 wins.
std::uint32_t NearestIndex(int depth, std::uint32_t colour) {
  std::uint32_t best = 0, bestDistance = 0xFFFFFFFF;
  for (std::uint32_t i = 0; i < PaletteSize(depth); ++i) {
    const std::uint32_t p = PaletteColour(depth, i);
    const int dr = int((p >> 16) & 255) - int((colour >> 16) & 255);
    const int dg = int((p >> 8) & 255) - int((colour >> 8) & 255);
    const int db = int(p & 255) - int(colour & 255);
    const auto distance = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// 5-bit and back, so that a 16-bit bitmap reads back what it was given.
std::uint32_t Reduce5(std::uint32_t c) {
  // The top 5 bits are kept and their top 3 repeated below: 0xFF gives 31, back to 255; 132 gives
  // 16, back to 128 | 4 = 132, a fixed point.
  const std::uint32_t v = c >> 3;
  return (v << 3) | (v >> 2);
}

// The colour as a bitmap of this depth keeps it.
std::uint32_t KeepColour(int depth, std::uint32_t colour) {
  // The top byte is dropped; depths 24 and 32 keep the colour exactly.
  colour &= 0xFFFFFF;
  if (depth <= 8) return PaletteColour(depth, NearestIndex(depth, colour));
  if (depth == 16)
    return (Reduce5((colour >> 16) & 255) << 16) | (Reduce5((colour >> 8) & 255) << 8) |
           Reduce5(colour & 255);
  return colour;
}

// A component at `mask` of a pixel, scaled to 8 bits.
std::uint32_t MaskComponent(std::uint32_t pixel, std::uint32_t mask) {
  // Shifts to the mask's lowest set bit, then scales the field by its maximum: for 0x7C00, shift
  // 10 and max 31, so 31 gives 255 and 16 gives 16 x 255 / 31 = 131. A zero mask returns 0 before
  // the loop.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const std::uint32_t max = mask >> shift;
  return ((pixel & mask) >> shift) * 255 / max;
}

// The colour of pixel x of a DIB row.
std::uint32_t ReadDibPixel(const BitmapInfoHeader* info, const std::uint32_t* masks,
                           const RgbQuad* table, std::uint32_t tableCount, const std::uint8_t* row,
                           std::int32_t x) {
  std::uint32_t index = 0;
  // Indexed pixels are packed from the high bit of a byte, high nibble first at 4 bits; 16-bit
  // pixels are little-endian with 5-5-5 masks when none are given; 24-bit pixels are stored blue,
  // green, red; 32-bit pixels without masks ignore their top byte.
  switch (info->biBitCount) {
    case 1:
      index = (row[x / 8] >> (7 - x % 8)) & 1;
      break;
    case 4:
      index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
      break;
    case 8:
      index = row[x];
      break;
    case 16: {
      const std::uint32_t p = row[2 * x] | (row[2 * x + 1] << 8);
      const std::uint32_t rm = masks ? masks[0] : 0x7C00, gm = masks ? masks[1] : 0x03E0,
                          bm = masks ? masks[2] : 0x001F;
      return (MaskComponent(p, rm) << 16) | (MaskComponent(p, gm) << 8) | MaskComponent(p, bm);
    }
    case 24:
      return (std::uint32_t(row[3 * x + 2]) << 16) | (row[3 * x + 1] << 8) | row[3 * x];
    case 32: {
      std::uint32_t p;
      std::memcpy(&p, row + 4 * x, 4);
      if (!masks) return p & 0xFFFFFF;
      return (MaskComponent(p, masks[0]) << 16) | (MaskComponent(p, masks[1]) << 8) |
             MaskComponent(p, masks[2]);
    }
    default:
      return 0;
  }
  // An index past the table, or a bit count not handled above, reads as black.
  if (index >= tableCount) return 0;
  const RgbQuad& q = table[index];
  return (std::uint32_t(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
}

void WriteDibPixel(const BitmapInfoHeader* info, std::uint8_t* row, std::int32_t x,
                   std::uint32_t colour) {
  // Indexed depths store the nearest index of the built-in palette, the same table ReadBitmapBits
  // writes; 16 bits are always written as 5-5-5 and 32 bits with a zero top byte. Other bit counts
  // leave the row untouched.
  const std::uint32_t r = (colour >> 16) & 255, g = (colour >> 8) & 255, b = colour & 255;
  switch (info->biBitCount) {
    case 1: {
      const std::uint8_t bit = std::uint8_t(0x80 >> (x % 8));
      if (NearestIndex(1, colour))
        row[x / 8] |= bit;
      else
        row[x / 8] &= std::uint8_t(~bit);
      break;
    }
    case 4: {
      const std::uint32_t i = NearestIndex(4, colour);
      std::uint8_t& byte = row[x / 2];
      byte = x % 2 ? std::uint8_t((byte & 0xF0) | i) : std::uint8_t((byte & 0x0F) | (i << 4));
      break;
    }
    case 8:
      row[x] = std::uint8_t(NearestIndex(8, colour));
      break;
    case 16: {
      const std::uint32_t p = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
      row[2 * x] = std::uint8_t(p);
      row[2 * x + 1] = std::uint8_t(p >> 8);
      break;
    }
    case 24:
      row[3 * x] = std::uint8_t(b);
      row[3 * x + 1] = std::uint8_t(g);
      row[3 * x + 2] = std::uint8_t(r);
      break;
    case 32:
      row[4 * x] = std::uint8_t(b);
      row[4 * x + 1] = std::uint8_t(g);
      row[4 * x + 2] = std::uint8_t(r);
      row[4 * x + 3] = 0;
      break;
  }
}

}  // namespace

// Needs no lock: the screen context is never created or freed, and ReleaseScreenDC does nothing
// for the same reason.
DeviceContext GetScreenDC() {
  Devices& d = TheDevices();
  return &d.screen;
}

void ReleaseScreenDC(DeviceContext) {}

// The depth comes from the model, or from the screen when none is given; a model that is not live
// gives null. The placeholder is selected at once, so SelectBitmap always has a previous bitmap to
// hand back.
DeviceContext CreateMemoryDC(DeviceContext model) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  int depth = d.screenDepth;
  if (model) {
    Context* m = LiveContext(d, model);
    if (!m) return nullptr;
    depth = ContextDepth(d, m);
  }
  auto* c = static_cast<Context*>(std::calloc(1, sizeof(Context)));
  if (!c) return nullptr;
  c->depth = depth;
  c->placeholder = NewBitmap(d, 1, 1, 1);
  if (!c->placeholder) {
    std::free(c);
    return nullptr;
  }
  c->placeholder->selected = true;
  c->selected = c->placeholder;
  d.contexts.insert(c);
  return c;
}

// Releases whatever bitmap is selected so the caller can then delete it; the screen is refused.
bool DeleteMemoryDC(DeviceContext dc) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  Context* c = LiveContext(d, dc);
  if (!c || c->screen) return false;
  if (c->selected) c->selected->selected = false;
  FreeBitmap(d, c->placeholder);
  d.contexts.erase(c);
  std::free(c);
  return true;
}

int DeviceBitsPerPixel(DeviceContext dc) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  Context* c = LiveContext(d, dc);
  return c ? ContextDepth(d, c) : 0;
}

BitmapHandle CreateCompatibleBitmapFor(DeviceContext model, std::int32_t width,
                                       std::int32_t height) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  // Like a memory context's selected bitmap, as Windows does it (a fresh
  // memory context makes monochrome bitmaps); like the screen otherwise.
  int depth = d.screenDepth;
  if (model) {
    Context* m = LiveContext(d, model);
    if (!m) return nullptr;
    // For a fresh memory context the placeholder is selected, so a 32-bit context still yields a
    // 1-bit bitmap until another bitmap is selected into it.
    depth = m->screen ? d.screenDepth : (m->selected ? m->selected->depth : m->depth);
  }
  return NewBitmap(d, width, height, depth);
}

bool DeleteBitmap(BitmapHandle bitmap) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  Bitmap* b = LiveBitmap(d, bitmap);
  if (!b || b->selected) return false;  // a selected bitmap cannot be deleted
  FreeBitmap(d, b);
  return true;
}

// Returns the bitmap it displaced so the caller can select it back, the same bitmap if it was
// already selected, and null on any refusal; the screen cannot take a bitmap.
BitmapHandle SelectBitmap(DeviceContext dc, BitmapHandle bitmap) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  Context* c = LiveContext(d, dc);
  Bitmap* b = LiveBitmap(d, bitmap);
  if (!c || c->screen || !b) return nullptr;
  if (b == c->selected) return b;
  if (b->selected) return nullptr;  // one context at a time
  Bitmap* previous = c->selected;
  previous->selected = false;
  b->selected = true;
  c->selected = b;
  return previous;
}

BitmapHandle CurrentBitmap(DeviceContext dc) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  Context* c = LiveContext(d, dc);
  return c ? c->selected : nullptr;
}

bool DescribeBitmap(BitmapHandle bitmap, BitmapDescription* out) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  Bitmap* b = LiveBitmap(d, bitmap);
  if (!b || !out) return false;
  out->width = b->width;
  out->height = b->height;
  out->planes = 1;
  out->bitsPerPixel = static_cast<std::uint16_t>(b->depth);
  return true;
}

// Clips pixel by pixel: positions outside either bitmap are skipped without failing. Each pixel is
// reduced to the destination's depth, so 0x123456 copied into a 16-bit bitmap becomes 0x103152.
// Coordinates are summed in 64 bits.
bool BlockCopy(DeviceContext dst, std::int32_t dx, std::int32_t dy, std::int32_t width,
               std::int32_t height, DeviceContext src, std::int32_t sx, std::int32_t sy) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  Context* dc = LiveContext(d, dst);
  Context* sc = LiveContext(d, src);
  if (!dc || !sc) return false;
  Bitmap* to = dc->selected;
  Bitmap* from = sc->selected;
  if (!to) return false;
  if (!from) return true;  // the screen shows nothing here
  for (std::int64_t row = 0; row < height; ++row) {
    const std::int64_t ty = dy + row, fy = sy + row;
    if (ty < 0 || ty >= to->height || fy < 0 || fy >= from->height) continue;
    for (std::int64_t col = 0; col < width; ++col) {
      const std::int64_t tx = dx + col, fx = sx + col;
      if (tx < 0 || tx >= to->width || fx < 0 || fx >= from->width) continue;
      to->pixels[ty * to->width + tx] = KeepColour(to->depth, from->pixels[fy * from->width + fx]);
    }
  }
  return true;
}

std::int32_t ReadBitmapBits(DeviceContext dc, BitmapHandle bitmap, std::uint32_t startLine,
                            std::uint32_t lines, void* bits, BitmapInfoHeader* info) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  Bitmap* b = LiveBitmap(d, bitmap);
  if (!LiveContext(d, dc) || !b || !bits || !info) return 0;
  const unsigned depth = info->biBitCount;
  if (!IsSupportedBitCount(depth) || info->biCompression != kBiRgb || info->biWidth != b->width ||
      info->biHeight != b->height)
    return 0;
  if (depth <= 8) {
    // All 2^depth entries are written after the header, so info must have room for the full table.
    RgbQuad* table = DIBColourTable(info);
    for (std::uint32_t i = 0; i < PaletteSize(int(depth)); ++i) {
      const std::uint32_t c = PaletteColour(int(depth), i);
      table[i] = RgbQuad{std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), 0};
    }
  }
  const std::uint32_t stride = DIBStride(b->width, depth);
  std::uint32_t written = 0;
  for (std::uint32_t line = startLine; line < std::uint32_t(b->height) && written < lines;
       ++line, ++written) {
    auto* row = static_cast<std::uint8_t*>(bits) + std::uint64_t(written) * stride;
    const std::uint32_t* source = b->pixels + std::uint64_t(b->height - 1 - line) * b->width;
    for (std::int32_t x = 0; x < b->width; ++x) WriteDibPixel(info, row, x, source[x]);
  }
  return static_cast<std::int32_t>(written);
}

// dc may be null. Masks are taken only for 16 and 32 bits; colours are reduced to the bitmap's
// depth, not the DIB's, so a 24-bit DIB written into a 1-bit bitmap becomes black and white.
std::int32_t WriteBitmapBits(DeviceContext dc, BitmapHandle bitmap, std::uint32_t startLine,
                             std::uint32_t lines, const void* bits, const BitmapInfoHeader* info) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  Bitmap* b = LiveBitmap(d, bitmap);
  if ((dc && !LiveContext(d, dc)) || !b || !bits || !info) return 0;
  const unsigned depth = info->biBitCount;
  const bool direct = depth == 16 || depth == 32;
  if (!IsSupportedBitCount(depth) || info->biWidth != b->width || info->biHeight != b->height ||
      !(info->biCompression == kBiRgb || (direct && info->biCompression == kBiBitfields)))
    return 0;
  const std::uint32_t* masks = info->biCompression == kBiBitfields ? DIBMaskWords(info) : nullptr;
  if (info->biCompression == kBiBitfields && !masks) return 0;
  const RgbQuad* table = DIBColourTable(info);
  const std::uint32_t tableCount = depth <= 8 ? DIBColourCount(info) : 0;
  const std::uint32_t stride = DIBStride(b->width, depth);
  std::uint32_t written = 0;
  for (std::uint32_t line = startLine; line < std::uint32_t(b->height) && written < lines;
       ++line, ++written) {
    const auto* row = static_cast<const std::uint8_t*>(bits) + std::uint64_t(written) * stride;
    std::uint32_t* target = b->pixels + std::uint64_t(b->height - 1 - line) * b->width;
    for (std::int32_t x = 0; x < b->width; ++x)
      target[x] = KeepColour(b->depth, ReadDibPixel(info, masks, table, tableCount, row, x));
  }
  return static_cast<std::int32_t>(written);
}

// Copies at most count entries from first: with 14 entries set, first 10 and count 16 give 4.
// Empty until SetSystemPalette fills it.
std::uint32_t GetSystemPalette(DeviceContext dc, std::uint32_t first, std::uint32_t count,
                               PaletteEntry* out) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!LiveContext(d, dc) || !out || first >= d.systemPaletteCount) return 0;
  std::uint32_t n = d.systemPaletteCount - first;
  if (n > count) n = count;
  std::memcpy(out, d.systemPalette + first, n * sizeof(PaletteEntry));
  return n;
}

// Changes the screen and any later context or bitmap made without a model; existing memory
// contexts and bitmaps keep their depth.
bool SetScreenDepth(int bitsPerPixel) {
  if (!IsSupportedBitCount(static_cast<unsigned>(bitsPerPixel))) return false;
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.screenDepth = bitsPerPixel;
  return true;
}

// A null array or more than 256 entries leaves the palette empty.
void SetSystemPalette(const PaletteEntry* entries, std::uint32_t count) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (count > 256 || !entries) count = 0;
  if (count) std::memcpy(d.systemPalette, entries, count * sizeof(PaletteEntry));
  d.systemPaletteCount = count;
}

}  // namespace zel

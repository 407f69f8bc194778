/*
 * Parses the --resize, --crop and --rect texts into ResizeGeometry and PixelRect, and works out
 * what each leaves of a picture. The helpers Number and RoundedRatio carry the digit reading and
 * the aspect arithmetic. LimitToPicture and RectForModule are applied in that order: first a
 * rectangle is clamped to the picture, then adjusted so the module cuts exactly that part.
 * PackedDIBSize reads a picture's size and bit depth from a DIB header.
 */
#include "cli/geometry.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace zelcli {

namespace {

constexpr std::int32_t kMaxSide = 1000000;

// A decimal number of int32 range at text[*pos]; optional sign when `sign`.
bool Number(const std::string& text, std::size_t* pos, bool sign, std::int32_t* out) {
  const std::size_t start = *pos;
  std::size_t p = start;
  if (sign && p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
  const std::size_t digits = p;
  while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) ++p;
  if (p == digits || p - digits > 10) return false;
  const long long v = std::strtoll(text.substr(start, p - start).c_str(), nullptr, 10);
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<std::int32_t>(v);
  *pos = p;
  return true;
}

std::int32_t RoundedRatio(std::int64_t a, std::int64_t b, std::int64_t c) {
  // a * b / c to the nearest integer, at least 1.
  const std::int64_t v = (2 * a * b + c) / (2 * c);
  return v < 1 ? 1 : static_cast<std::int32_t>(v > INT32_MAX ? INT32_MAX : v);
}

}  // namespace

bool ParseResize(const std::string& text, ResizeGeometry* out, std::string* error) {
  ResizeGeometry g;
  std::size_t pos = 0;
  // A lone number is a width, as ImageMagick reads it.
  const std::size_t x = std::min(text.find_first_of("xX"), text.size());
  bool ok = true;
  // The width must end exactly at the 'x', so "200!" with no 'x' is refused.
  if (x > 0) ok = Number(text, &pos, false, &g.width) && pos == x;
  pos = x < text.size() ? x + 1 : x;
  if (ok && pos < text.size() && text[pos] != '!') ok = Number(text, &pos, false, &g.height);
  if (ok && pos < text.size() && text[pos] == '!') g.exact = true, ++pos;
  // Sides are bounded so that the arithmetic of the fit cannot overflow; the
  // module refuses pictures far smaller than this anyway.
  ok = ok && pos == text.size() && (g.width > 0 || g.height > 0) && g.width <= kMaxSide &&
       g.height <= kMaxSide;
  // '!' needs both sides, because an exact size cannot follow the aspect ratio.
  if (ok && g.exact && (g.width == 0 || g.height == 0)) ok = false;
  if (!ok) {
    *error = "--resize " + text +
             ": expected WIDTHx, xHEIGHT, WIDTHxHEIGHT or WIDTHxHEIGHT! (sizes from 1 to " +
             std::to_string(kMaxSide) + ")";
    return false;
  }
  *out = g;
  return true;
}

Size ResizedSize(const ResizeGeometry& g, Size from) {
  if (g.exact) return {g.width, g.height};
  if (g.height == 0) return {g.width, RoundedRatio(from.height, g.width, from.width)};
  if (g.width == 0) return {RoundedRatio(from.width, g.height, from.height), g.height};
  // The side that limits the fit keeps its number; the other follows.
  if (static_cast<std::int64_t>(g.width) * from.height <=
      static_cast<std::int64_t>(g.height) * from.width)
    return {g.width, RoundedRatio(from.height, g.width, from.width)};
  return {RoundedRatio(from.width, g.height, from.height), g.height};
}

bool ParseCrop(const std::string& text, PixelRect* out, std::string* error) {
  std::int32_t w = 0, h = 0, x = 0, y = 0;
  std::size_t pos = 0;
  bool ok =
      Number(text, &pos, false, &w) && pos < text.size() && (text[pos] == 'x' || text[pos] == 'X');
  ++pos;
  ok = ok && Number(text, &pos, false, &h);
  if (ok && pos < text.size()) {
    // Offsets come as a pair: once one is given, both must be present, each with its own sign.
    ok = (text[pos] == '+' || text[pos] == '-') && Number(text, &pos, true, &x) &&
         pos < text.size() && (text[pos] == '+' || text[pos] == '-') &&
         Number(text, &pos, true, &y);
  }
  // Refuses an X or Y whose last pixel would pass INT32_MAX, since the rectangle stores the
  // inclusive edges x+w-1 and y+h-1.
  ok = ok && pos == text.size() && w > 0 && h > 0 &&
       static_cast<std::int64_t>(x) + w - 1 <= INT32_MAX &&
       static_cast<std::int64_t>(y) + h - 1 <= INT32_MAX;
  if (!ok) {
    *error = "--crop " + text + ": expected WIDTHxHEIGHT+X+Y (sizes of at least 1)";
    return false;
  }
  *out = {x, y, x + w - 1, y + h - 1};
  return true;
}

bool ParseRect(const std::string& text, PixelRect* out, std::string* error) {
  std::int32_t n[4];
  std::size_t pos = 0;
  bool ok = true;
  // Spaces are allowed around each number and one comma separates them, so " 1, 2 ,3,4" is read as
  // 1,2,3,4.
  for (int i = 0; i < 4 && ok; ++i) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    ok = Number(text, &pos, true, &n[i]);
    while (ok && pos < text.size() && text[pos] == ' ') ++pos;
    if (ok && i < 3) ok = pos < text.size() && text[pos++] == ',';
  }
  if (!ok || pos != text.size()) {
    *error = "--rect " + text + ": expected LEFT,TOP,RIGHT,BOTTOM (four integers)";
    return false;
  }
  if (n[2] <= n[0] || n[3] <= n[1]) {
    *error = "--rect " + text +
             ": right must be greater than left and bottom greater than top "
             "(both edges are included; --crop WIDTHxHEIGHT+X+Y takes any size)";
    return false;
  }
  *out = {n[0], n[1], n[2], n[3]};
  return true;
}

// Clamps each edge separately; for example, -5,-5,10,10 on an 8 x 8 picture keeps 0,0,7,7. A
// rectangle that lies wholly past one side ends with right below left, or bottom above top, and is
// refused.
bool LimitToPicture(const PixelRect& r, Size picture, PixelRect* kept, std::string* error) {
  PixelRect k = r;
  if (k.left < 0) k.left = 0;
  if (k.top < 0) k.top = 0;
  if (k.right >= picture.width) k.right = picture.width - 1;
  if (k.bottom >= picture.height) k.bottom = picture.height - 1;
  if (k.right < k.left || k.bottom < k.top) {
    *error = "the rectangle lies outside the " + std::to_string(picture.width) + " x " +
             std::to_string(picture.height) + " picture";
    return false;
  }
  *kept = k;
  return true;
}

bool RectForModule(const PixelRect& kept, Size picture, PixelRect* out, std::string* error) {
  PixelRect r = kept;
  // A single column at the right edge is handed over with right one past the picture, and one at
  // column 0 with left at -1; for example, 7,0,7,5 on an 8-wide picture becomes 7,0,8,5.
  if (r.right == r.left) {
    if (r.right == picture.width - 1)
      ++r.right;
    else if (r.left == 0)
      --r.left;
  }
  if (r.bottom == r.top) {
    if (r.bottom == picture.height - 1)
      ++r.bottom;
    else if (r.top == 0)
      --r.top;
  }
  if (r.right == r.left || r.bottom == r.top) {
    *error = "a part one pixel wide or high can be cut only at the picture's edge";
    return false;
  }
  *out = r;
  return true;
}

// Fields are read little-endian. A 12-byte core header has 16-bit sizes at 4 and 6 and the bit
// count at 10. Longer headers have 32-bit sizes at 4 and 8 and the bit count at 14.
bool PackedDIBSize(std::string_view dib, Size* size, int* bitCount) {
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(dib[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(dib[at + 1])) << 8;
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (dib.size() < 12) return false;
  const std::uint32_t header = u32(0);
  if (header == 12) {
    *size = {static_cast<std::int32_t>(u16(4)), static_cast<std::int32_t>(u16(6))};
    *bitCount = static_cast<int>(u16(10));
    return true;
  }
  if (header < 16 || dib.size() < 16) return false;
  const std::int32_t w = static_cast<std::int32_t>(u32(4));
  std::int32_t h = static_cast<std::int32_t>(u32(8));
  // A negative height marks rows stored top-down and is reported as its size; INT32_MIN is left as
  // it is because its negation overflows.
  if (h < 0 && h != INT32_MIN) h = -h;
  *size = {w, h};
  *bitCount = static_cast<int>(u16(14));
  return true;
}

}  // namespace zelcli

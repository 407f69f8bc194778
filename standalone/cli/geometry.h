// The sizes and rectangles of the command line: ImageMagick's geometry for
// --resize and --crop, the module's own L,T,R,B for --rect, and what each
// leaves of a picture of a given size.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zelcli {

struct Size {
  std::int32_t width = 0, height = 0;
};

// Right and bottom included, as the module counts them.
struct PixelRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// --resize: "200x" or "x150" (the other side follows the aspect ratio),
// "200x150" (fit inside, aspect kept), "200x150!" (exactly).
struct ResizeGeometry {
  std::int32_t width = 0, height = 0;  // 0: not given
  bool exact = false;
};
bool ParseResize(const std::string& text, ResizeGeometry* out, std::string* error);
// The size a picture of `from` is scaled to: each side rounded to the
// nearest pixel and at least 1.
Size ResizedSize(const ResizeGeometry& g, Size from);

// --crop WxH[+X+Y] (offsets may be negative: WxH-2+3) as a rectangle.
bool ParseCrop(const std::string& text, PixelRect* out, std::string* error);
// --rect L,T,R,B: refuses a rectangle the module would take as empty (right
// not beyond left, or bottom not below top), which it would silently turn
// into the whole picture.
bool ParseRect(const std::string& text, PixelRect* out, std::string* error);

// The part of a picture of `picture` that `r` keeps, limited to the picture
// as the module limits it; false with *error when nothing of it is inside.
bool LimitToPicture(const PixelRect& r, Size picture, PixelRect* kept, std::string* error);
// A rectangle that makes the module cut exactly `kept` (a part of the
// picture). The module takes a rectangle whose right equals its left as
// empty (the whole picture), so a part one pixel wide is handed over as
// reaching past the picture's edge, which the module then limits; false
// with *error for a single column or row inside the picture, which the
// module cannot cut.
bool RectForModule(const PixelRect& kept, Size picture, PixelRect* out, std::string* error);

// The size of a packed DIB's picture (core or info header); false when the
// header is too short to tell.
bool PackedDIBSize(std::string_view dib, Size* size, int* bitCount);

}  // namespace zelcli

// An independent decoder for checking what the writers produce: Pillow,
// run through the system's Python.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

struct RefImage {
  bool ok = false;
  std::string error;   // why decoding failed
  std::string format;  // Pillow's format name, e.g. "BMP", "PNG"
  std::string mode;    // Pillow's mode before conversion, e.g. "P", "L", "RGB", "RGBA", "1"
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // top row first, 4 bytes per pixel (R, G, B, A)
  std::string info;                // Pillow's info dictionary, printed with repr()

  // Pixel at (x, y) from the top-left, as 0xAARRGGBB.
  std::uint32_t Argb(int x, int y) const;
};

RefImage DecodeWithReference(const std::string& path);

}  // namespace zeltest

// Packed images as they arrive from outside (longer headers, short colour
// tables, masks), built byte by byte for tests, and bytes shown as hex.
#pragma once
#include <cstdint>
#include <string>

namespace zeltest {

inline void PutLE(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::uint32_t GetLE(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s.at(at + i));
  return v;
}

// A header of `size` bytes (40 or more, the rest zero); a longer header with
// masks holds them in its own fields at bytes 40..51.
struct PackedHeader {
  std::uint32_t size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bits = 8;
  std::uint32_t compression = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t sizeImage = 0;
  std::int32_t xPels = 0, yPels = 0;
  std::uint32_t maskRed = 0, maskGreen = 0, maskBlue = 0;
};

inline std::string PackHeader(const PackedHeader& h) {
  std::string s;
  PutLE(s, h.size, 4);
  PutLE(s, static_cast<std::uint32_t>(h.width), 4);
  PutLE(s, static_cast<std::uint32_t>(h.height), 4);
  PutLE(s, 1, 2);
  PutLE(s, h.bits, 2);
  PutLE(s, h.compression, 4);
  PutLE(s, h.sizeImage, 4);
  PutLE(s, static_cast<std::uint32_t>(h.xPels), 4);
  PutLE(s, static_cast<std::uint32_t>(h.yPels), 4);
  PutLE(s, h.clrUsed, 4);
  PutLE(s, 0, 4);
  if (h.size > 40) {
    s.resize(h.size, '\0');
    if (h.size >= 52) {
      std::string m;
      PutLE(m, h.maskRed, 4);
      PutLE(m, h.maskGreen, 4);
      PutLE(m, h.maskBlue, 4);
      s.replace(40, 12, m);
    }
  }
  return s;
}

// The three mask words behind a 40-byte header.
inline std::string PackMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  std::string s;
  PutLE(s, red, 4);
  PutLE(s, green, 4);
  PutLE(s, blue, 4);
  return s;
}

// "0A FF 00": bytes as text, so that a failed comparison shows where they differ.
inline std::string Hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : s) {
    if (!h.empty()) h += ' ';
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

}  // namespace zeltest

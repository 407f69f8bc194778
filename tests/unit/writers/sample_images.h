// Images for the library-based writer tests, and what each pixel should
// look like once written, worked out from the image model's own rules.
#pragma once
#include <cstdint>
#include <string>

#include "support/test_images.h"

namespace writerslib {

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// Noise of every byte (colour tables included) from a fixed seed; 32-bit
// images get nonzero fourth bytes here and there.
zeltest::TestDib MakeNoise(unsigned bitCount, int width, int height, std::uint32_t seed);
// A 16-bit BI_BITFIELDS 5-6-5 image filled with noise.
zeltest::TestDib MakeNoise565(int width, int height, std::uint32_t seed);
// An indexed image whose own colour table is shorter than 2^bits (biClrUsed
// = entries), the table filled with noise and the pixels using every index
// up to 2^bits - 1.
zeltest::TestDib MakeShortTable(unsigned bitCount, std::uint32_t entries, int width, int height);
// width x height, the top-left quadrant red, the rest blue: large flat areas
// that survive lossy compression and still show flips and mirrors.
zeltest::TestDib MakeQuadrants(unsigned bitCount, int width, int height);
// Sets every fourth byte of a 32-bit image.
void FillFourthBytes(const zeltest::TestDib& dib, std::uint8_t value);

// The colour of pixel (x, y) (top-left origin) as 0xAARRGGBB: indexed pixels
// through the table (black past its end), 16-bit ones field * 255 / maximum,
// alpha the fourth byte for 32 bits and 255 otherwise.
std::uint32_t ExpectedArgb(const zeltest::TestDib& dib, int x, int y);

}  // namespace writerslib

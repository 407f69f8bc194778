/*
 * Builds test DIBs for the writer tests: seeded random noise in each depth and in 5-6-5, images
 * with colour tables shorter than their depth allows, and red-and-blue quadrants. ExpectedArgb
 * gives the 0xAARRGGBB colour a decoder should report for a pixel of any of them. Seeding mt19937
 * makes every image the same from run to run.
 */
#include "sample_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace writerslib {

using zeltest::TestDib;

TestDib MakeNoise(unsigned bitCount, int width, int height, std::uint32_t seed) {
  TestDib d = zeltest::MakeDib(width, height, bitCount);
  if (!d) return d;
  std::mt19937 rng(seed);
  // Depths up to 8 get a full table of 1 << bitCount random entries.
  if (bitCount <= 8)
    for (std::uint32_t i = 0; i < (1u << bitCount); ++i)
      d.Palette()[i] = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                        static_cast<std::uint8_t>(rng()), 0};
  const std::uint32_t stride = zel::DIBStride(width, bitCount);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = d.Row(y);
    // Every byte of the stride is randomised, padding included.
    for (std::uint32_t i = 0; i < stride; ++i) row[i] = static_cast<std::uint8_t>(rng());
  }
  if (bitCount == 16)  // 5-5-5: the top bit is unused
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) d.Row(y)[2 * x + 1] &= 0x7F;
  return d;
}

TestDib MakeNoise565(int width, int height, std::uint32_t seed) {
  TestDib d = zeltest::MakeRgb565(width, height);
  if (!d) return d;
  // Every byte of the rows, in the order they lie in memory.
  std::mt19937 rng(seed);
  std::uint8_t* rows = zel::DIBBits(d.get());
  // Fills stride * height bytes in one pass, padding included.
  for (std::uint32_t i = 0; i < zel::DIBStride(width, 16) * height; ++i)
    rows[i] = static_cast<std::uint8_t>(rng());
  return d;
}

TestDib MakeShortTable(unsigned bitCount, std::uint32_t entries, int width, int height) {
  const std::uint32_t stride = zel::DIBStride(width, bitCount);
  zel::BitmapInfoHeader h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<std::uint16_t>(bitCount);
  h.biSizeImage = stride * height;
  // biClrUsed declares the short table, for example 5 entries for a 4-bit image.
  h.biClrUsed = entries;
  std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
  std::mt19937 rng(7);
  for (std::uint32_t i = 0; i < entries; ++i) {
    // Setting the low bit makes every channel odd, so no table entry equals the black given to
    // out-of-table indices.
    const char e[4] = {static_cast<char>(rng() | 1), static_cast<char>(rng() | 1),
                       static_cast<char>(rng() | 1), 0};
    bytes.append(e, 4);
  }
  bytes.append(static_cast<std::size_t>(stride) * height, '\0');
  TestDib d = zeltest::DibFromBytes(bytes);
  if (!d) return d;
  const int indices = 1 << bitCount;
  for (int i = 0; i < width * height; ++i)
    zeltest::SetPixel(d, i % width, i / width, static_cast<std::uint32_t>(i % indices));
  return d;
}

TestDib MakeQuadrants(unsigned bitCount, int width, int height) {
  TestDib d = zeltest::MakeDib(width, height, bitCount);
  if (!d) return d;
  const zeltest::RedAndBlue c = zeltest::UseRedAndBlue(d);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      zeltest::SetPixel(d, x, y, x < width / 2 && y < height / 2 ? c.red : c.blue);
  return d;
}

void FillFourthBytes(const TestDib& dib, std::uint8_t value) {
  for (int y = 0; y < dib->biHeight; ++y)
    for (int x = 0; x < dib->biWidth; ++x) dib.Row(y)[4 * x + 3] = value;
}

std::uint32_t ExpectedArgb(const TestDib& dib, int x, int y) {
  const unsigned bits = dib->biBitCount;
  const std::uint32_t p = zeltest::GetPixel(dib, x, y);
  if (bits <= 8) {
    // An index at or past the colour count gives opaque black.
    if (p >= zel::DIBColourCount(dib.get())) return 0xFF000000;
    const zel::RgbQuad& e = zel::DIBColourTable(dib.get())[p];
    return 0xFF000000 | (std::uint32_t{e.rgbRed} << 16) | (e.rgbGreen << 8) | e.rgbBlue;
  }
  if (bits == 16) {
    std::uint32_t r, g, b;
    if (dib->biCompression == zel::kBiBitfields) {  // 5-6-5
      // Each field is scaled to 0 to 255 with truncation. For example, a 5-bit value of 16 gives
      // 16 * 255 / 31 = 131.
      r = ((p >> 11) & 31) * 255 / 31;
      g = ((p >> 5) & 63) * 255 / 63;
      b = (p & 31) * 255 / 31;
    } else {
      r = ((p >> 10) & 31) * 255 / 31;
      g = ((p >> 5) & 31) * 255 / 31;
      b = (p & 31) * 255 / 31;
    }
    return 0xFF000000 | (r << 16) | (g << 8) | b;
  }
  if (bits == 24) return 0xFF000000 | p;
  // A 32-bit pixel is returned as stored, its fourth byte standing as alpha.
  return p;
}

}  // namespace writerslib

/*
 * Builds and reads small DIBs for tests through the image model. MakeDib and DibFromBytes wrap new
 * blocks in TestDib. SetPixel and GetPixel pack and unpack one pixel at each depth through Row,
 * which turns top-down row numbers into the bottom-up rows that DIBs store. MakeFixtureF joins
 * these with UseRedAndBlue and FixtureFIsRed to draw a red F on blue at any depth, setting the
 * colour table before the pixels. Scratch directories and whole-file reads complete the helpers.
 */
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include <unistd.h>

namespace zeltest {

std::uint8_t* TestDib::Row(int y) const {
  const zel::BitmapInfoHeader* h = image_.get();
  std::uint32_t stride = zel::DIBStride(h->biWidth, h->biBitCount);
  // DIB rows run bottom-up: with height 5, y = 0 lands at offset 4 * stride. The product is taken
  // in size_t rather than int.
  return image_.bits() + static_cast<std::size_t>(h->biHeight - 1 - y) * stride;
}

TestDib MakeDib(int width, int height, unsigned bitCount) {
  zel::Image image = zel::AllocImage(width, height, bitCount, zel::kModelLimits);
  // ADD_FAILURE does not end the test, and the TestDib returned then tests false, so callers must
  // check it.
  if (!image)
    ADD_FAILURE() << "AllocImage(" << width << ", " << height << ", " << bitCount << ") failed";
  return TestDib(std::move(image));
}

TestDib DibFromBytes(const std::string& packed) {
  zel::MemHandle h = zel::MemAlloc(static_cast<std::uint32_t>(packed.size()));
  if (!h) {
    ADD_FAILURE() << "MemAlloc failed";
    return TestDib();
  }
  // The block belongs to d from here on, and it is adopted before the bytes are copied in.
  TestDib d(h);
  std::memcpy(d.get(), packed.data(), packed.size());
  return d;
}

std::string PackedBytes(const zel::BitmapInfoHeader* image) {
  return std::string(reinterpret_cast<const char*>(image), zel::DIBPackedSize(image));
}

TestDib MakeBitfields16(int width, int height, std::uint32_t redMask, std::uint32_t greenMask,
                        std::uint32_t blueMask) {
  const std::uint32_t stride = zel::DIBStride(width, 16);
  // The layout is the 40-byte header, then the three masks at offset 40, then the zeroed pixel
  // rows.
  std::string bytes(40 + 12 + static_cast<std::size_t>(stride) * height, '\0');
  zel::BitmapInfoHeader h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 16;
  h.biCompression = zel::kBiBitfields;
  h.biSizeImage = stride * height;
  std::memcpy(bytes.data(), &h, 40);
  const std::uint32_t masks[3] = {redMask, greenMask, blueMask};
  std::memcpy(bytes.data() + 40, masks, 12);
  return DibFromBytes(bytes);
}

void SetPixel(const TestDib& dib, int x, int y, std::uint32_t v) {
  std::uint8_t* row = dib.Row(y);
  switch (dib->biBitCount) {
    case 1: {
      // Pixel 0 is the top bit of its byte: x = 10 is byte 1, mask 0x80 >> 2 = 0x20.
      std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<std::uint8_t>(v & 1 ? row[x >> 3] | bit : row[x >> 3] & ~bit);
      break;
    }
    case 4:
      // Odd x takes the low nibble and even x the high one.
      if (x & 1)
        row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0xF0) | (v & 0x0F));
      else
        row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
      break;
    case 8:
      row[x] = static_cast<std::uint8_t>(v);
      break;
    case 16:
      row[2 * x] = static_cast<std::uint8_t>(v);
      row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      break;
    case 24:
      // Little-endian, so 0xRRGGBB is stored as blue, green, red.
      row[3 * x] = static_cast<std::uint8_t>(v);
      row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
      break;
    case 32:
      row[4 * x] = static_cast<std::uint8_t>(v);
      row[4 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      row[4 * x + 2] = static_cast<std::uint8_t>(v >> 16);
      row[4 * x + 3] = static_cast<std::uint8_t>(v >> 24);
      break;
  }
}

std::uint32_t GetPixel(const TestDib& dib, int x, int y) {
  const std::uint8_t* row = dib.Row(y);
  switch (dib->biBitCount) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case 8:
      return row[x];
    case 16:
      return row[2 * x] | (row[2 * x + 1] << 8);
    case 24:
      // The high bytes are widened to uint32_t before shifting, so a top byte of 0x80 or more
      // shifted by 24 stays clear of int's sign bit.
      return row[3 * x] | (row[3 * x + 1] << 8) | (std::uint32_t{row[3 * x + 2]} << 16);
    case 32:
      return row[4 * x] | (row[4 * x + 1] << 8) | (std::uint32_t{row[4 * x + 2]} << 16) |
             (std::uint32_t{row[4 * x + 3]} << 24);
  }
  // Any depth other than these six reads as 0.
  return 0;
}

bool FixtureFIsRed(int x, int y) {
  // Columns 1..4 of row 0, column 1 of every row, columns 1..3 of row 2.
  if (x == 1 && y >= 0 && y <= 4) return true;
  if (y == 0 && x >= 1 && x <= 4) return true;
  if (y == 2 && x >= 1 && x <= 3) return true;
  return false;
}

RedAndBlue UseRedAndBlue(const TestDib& dib) {
  const unsigned bits = dib->biBitCount;
  if (bits <= 8) {
    zel::RgbQuad* pal = dib.Palette();
    pal[0] = {255, 0, 0, 0};
    pal[1] = {0, 0, 255, 0};
    // Red is index 1 and blue is index 0; only these two entries are written.
    return {1, 0};
  }
  if (bits == 16) return {0x7C00, 0x001F};
  return {0xFF0000, 0x0000FF};
}

TestDib MakeFixtureF(unsigned bitCount) {
  TestDib d = MakeDib(kFixtureWidth, kFixtureHeight, bitCount);
  // A failed MakeDib has already reported the failure.
  if (!d) return d;
  const RedAndBlue c = UseRedAndBlue(d);
  for (int y = 0; y < kFixtureHeight; ++y)
    for (int x = 0; x < kFixtureWidth; ++x) SetPixel(d, x, y, FixtureFIsRed(x, y) ? c.red : c.blue);
  return d;
}

std::string TempDir(const std::string& name) {
  namespace fs = std::filesystem;
  // The process id keeps parallel test runs in separate directories.
  fs::path p = fs::temp_directory_path() / ("zeltest-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace zeltest

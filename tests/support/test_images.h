// Small images for tests, built through the image model itself.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "image/dib.h"
#include "platform/memory.h"

namespace zeltest {

// An image held for the test's scope (locked, freed after), with the
// accessors tests read pixels through.
class TestDib {
 public:
  TestDib() = default;
  explicit TestDib(zel::Image image) : image_(std::move(image)) {}
  // Takes over a block, as Image::Adopt does.
  explicit TestDib(zel::MemHandle block) : image_(zel::Image::Adopt(block)) {}
  zel::BitmapInfoHeader* get() const { return image_.get(); }
  zel::BitmapInfoHeader* operator->() const { return image_.get(); }
  zel::MemHandle handle() const { return image_.handle(); }
  zel::Image& image() { return image_; }
  explicit operator bool() const { return static_cast<bool>(image_); }
  // Row y counted from the top of the picture.
  std::uint8_t* Row(int y) const;
  zel::RgbQuad* Palette() const { return zel::DIBColourTable(image_.get()); }

 private:
  zel::Image image_;
};

// A fresh image from AllocImage; fails the test (ADD_FAILURE) when it cannot be made.
TestDib MakeDib(int width, int height, unsigned bitCount);
// A byte-exact copy of a packed DIB held in a string, and the other way.
TestDib DibFromBytes(const std::string& packed);
std::string PackedBytes(const zel::BitmapInfoHeader* image);
// A 16-bit BI_BITFIELDS image, zeroed, its masks (red, green, blue) behind
// the 40-byte header.
TestDib MakeBitfields16(int width, int height, std::uint32_t redMask, std::uint32_t greenMask,
                        std::uint32_t blueMask);
inline TestDib MakeRgb565(int width, int height) {
  return MakeBitfields16(width, height, 0xF800, 0x07E0, 0x001F);
}

// Sets and reads a pixel by colour: for indexed images the value is an index,
// for 16 bits the raw word, for 24 and 32 bits 0xAARRGGBB (alpha = fourth byte).
void SetPixel(const TestDib& dib, int x, int y, std::uint32_t value);
std::uint32_t GetPixel(const TestDib& dib, int x, int y);

// Red and blue as pixel values of the image's depth: for indexed images
// entries 1 and 0, which this sets in the table; for 16 bits 5-5-5 words.
struct RedAndBlue {
  std::uint32_t red, blue;
};
RedAndBlue UseRedAndBlue(const TestDib& dib);

// The asymmetric fixture: a red "F" on blue, 6 x 5, at any depth. Indexed
// images have blue at entry 0 and red at entry 1 (the rest of the table black);
// 16-bit images are 5-5-5 (pure red 0x7C00, pure blue 0x001F). It catches
// swapped red and blue, flipped rows and mirrored columns at once.
TestDib MakeFixtureF(unsigned bitCount);
// Whether pixel (x, y) of the fixture belongs to the F.
bool FixtureFIsRed(int x, int y);
constexpr int kFixtureWidth = 6;
constexpr int kFixtureHeight = 5;

// A scratch directory for one test, made fresh (removed first if present).
std::string TempDir(const std::string& name);
std::string ReadFileBytes(const std::string& path);

}  // namespace zeltest

// Outside images: what is accepted, and that every refused header is one
// whose use would read past the block or outside the image model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/dib.h"
#include "layout/validate.h"

namespace {

using namespace zel;

// A packed image of the given header, with room for its masks, table and rows.
std::string Build(BitmapInfoHeader h, std::uint32_t extraHeader, std::uint32_t masks,
                  std::uint32_t colours, std::uint32_t rows) {
  // Zero-filled block sized as header plus extra header bytes, plus mask bytes, plus 4 bytes per
  // colour entry, plus the row bytes.
  std::string s(sizeof h + extraHeader + masks + 4 * colours + rows, '\0');
  // biSize is set only in the copy that is written, so it includes the extra bytes: with
  // extraHeader 84 it becomes 124.
  h.biSize = sizeof h + extraHeader;
  std::memcpy(s.data(), &h, sizeof h);
  return s;
}

// One plane, bottom-up for a positive height, and every other field zero, including biClrUsed.
BitmapInfoHeader Header(std::int32_t w, std::int32_t h, std::uint16_t bits,
                        std::uint32_t comp = 0) {
  BitmapInfoHeader b{};
  b.biWidth = w;
  b.biHeight = h;
  b.biPlanes = 1;
  b.biBitCount = bits;
  b.biCompression = comp;
  return b;
}

TEST(ValidateOutsideDIB, AcceptsTheModelsLayouts) {
  BitmapInfoHeader shortTable = Header(3, 2, 8);
  shortTable.biClrUsed = 16;
  BitmapInfoHeader withTable = Header(3, 2, 24);
  withTable.biClrUsed = 2;
  struct Case {
    const char* what;
    std::string block;
    std::uint32_t size;
  };
  // Expected sizes follow 4-byte row padding. 3 pixels at 8 bits give 4-byte rows, times 2 rows is
  // 8. 9 pixels at 1 bit give 2 bytes padded to 4, times 3 rows is 12. 3 pixels at 16 bits give 8,
  // and at 24 bits give 12, each times 2 rows. With the 124-byte header no separate mask bytes are
  // counted.
  const Case cases[] = {
      {"8 bits, full table", Build(Header(3, 2, 8), 0, 0, 256, 8), 40 + 1024 + 8},
      {"8 bits, 16 colours", Build(shortTable, 0, 0, 16, 8), 40 + 64 + 8},
      {"1 bit", Build(Header(9, 3, 1), 0, 0, 2, 12), 40 + 8 + 12},
      {"16 bits with masks", Build(Header(3, 2, 16, kBiBitfields), 0, 12, 0, 16), 40 + 12 + 16},
      {"32 bits, long header", Build(Header(1, 1, 32, kBiBitfields), 84, 0, 0, 4), 124 + 4},
      {"24 bits with a table", Build(withTable, 0, 0, 2, 24), 40 + 8 + 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint32_t size = 0;
    EXPECT_TRUE(
        ValidateOutsideDIB(c.block.data(), static_cast<std::uint32_t>(c.block.size()), &size));
    EXPECT_EQ(size, c.size);
    // One byte short of the rows is refused, but its size is still told.
    EXPECT_FALSE(ValidateOutsideDIB(c.block.data(), c.size - 1, &size));
    EXPECT_EQ(size, c.size);
  }
}

TEST(ValidateOutsideDIB, RefusesWhatTheModelCannotRead) {
  // Starts from the accepted 8-bit header with a full 256-entry table and applies one change to
  // it.
  auto with = [](auto change) {
    BitmapInfoHeader h = Header(3, 2, 8);
    change(h);
    return Build(h, 0, 0, 256, 8);
  };
  struct Case {
    const char* what;
    std::string block;
  };
  const Case cases[] = {
      {"short header",
       [] {
         std::string s = Build(Header(3, 2, 8), 0, 0, 256, 8);
         // Overwrites the low byte of biSize, so the header claims 12 bytes.
         s[0] = 12;
         return s;
       }()},
      {"header longer than the block",
       [] {
         std::string s = Build(Header(3, 2, 8), 0, 0, 256, 8);
         // Raises biSize to 0x7F00 + 40 = 32552, far above the 1072-byte block.
         s[1] = 0x7F;
         return s;
       }()},
      {"no width", with([](BitmapInfoHeader& h) { h.biWidth = 0; })},
      {"top-down", with([](BitmapInfoHeader& h) { h.biHeight = -2; })},
      {"two planes", with([](BitmapInfoHeader& h) { h.biPlanes = 2; })},
      {"2 bits", with([](BitmapInfoHeader& h) { h.biBitCount = 2; })},
      {"run-length", with([](BitmapInfoHeader& h) { h.biCompression = kBiRle8; })},
      {"masks on 8 bits", with([](BitmapInfoHeader& h) { h.biCompression = kBiBitfields; })},
      {"257 colours", with([](BitmapInfoHeader& h) { h.biClrUsed = 257; })},
      {"rows beyond 32 bits", with([](BitmapInfoHeader& h) {
         // A row of 0x7FFFFFFF bytes pads to 0x80000000, and times 0x7FFFFFFF rows the row total
         // cannot fit in 32 bits.
         h.biWidth = 0x7FFFFFFF;
         h.biHeight = 0x7FFFFFFF;
       })},
      {"masks with a 44-byte header", Build(Header(3, 2, 16, kBiBitfields), 4, 12, 0, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ValidateOutsideDIB(c.block.data(), static_cast<std::uint32_t>(c.block.size())));
  }
  EXPECT_FALSE(ValidateOutsideDIB(nullptr, 100));
  const std::string good = with([](BitmapInfoHeader&) {});
  // 39 bytes cannot hold even the header, although the block itself is valid.
  EXPECT_FALSE(ValidateOutsideDIB(good.data(), 39));
}

}  // namespace

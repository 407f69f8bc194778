// The run-length encoders on their own: exact codes for the rows that matter,
// and the shape of every encoded row (pixels described = row width).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "misc_test_util.h"
#include "support/packed_dib.h"
#include "support/reference_decoder.h"
#include "support/test_images.h"
#include "writers/writers.h"
#include "writers/bmp_writer.h"
#include "writers/out_file.h"

namespace zel {
namespace {

using zeltest::Hex;

// "0A FF" as the bytes it names.
std::string FromHex(const char* text) {
  // Uppercase hex digits build up v. Any other character, including a space, lowercase letters and
  // the terminating NUL, ends the current byte if a digit has been seen. So "0A FF" gives bytes
  // 0x0A and 0xFF, and longer digit runs keep only their low byte.
  std::string out;
  unsigned v = 0;
  int digits = 0;
  for (const char* p = text;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9')
      v = v * 16 + static_cast<unsigned>(c - '0'), ++digits;
    else if (c >= 'A' && c <= 'F')
      v = v * 16 + static_cast<unsigned>(c - 'A' + 10), ++digits;
    else {
      if (digits) out.push_back(static_cast<char>(v));
      v = 0;
      digits = 0;
      if (!c) break;
    }
  }
  return out;
}

// Rows given bottom row first, each `stride` bytes.
std::string Encode(bool rle4, const std::vector<std::uint8_t>& rows, int width, int height,
                   std::uint32_t stride) {
  // Each call encodes into the same temporary file and reads it back.
  const std::string path = zeltest::TempDir("rle") + "/rows.bin";
  OutFile out;
  out.Open(path.c_str());
  const std::int64_t n = rle4 ? BmpEncodeRle4(out, rows.data(), width, height, stride)
                              : BmpEncodeRle8(out, rows.data(), width, height, stride);
  EXPECT_TRUE(out.Close());
  const std::string bytes = zeltest::ReadFileBytes(path);
  // The encoder returns the number of bytes it wrote, and this must equal the file's size.
  EXPECT_EQ(n, static_cast<std::int64_t>(bytes.size())) << "the count is what was written";
  return bytes;
}

// Walks the codes and gives the pixels that each row describes; fails on
// codes these encoders never produce and on data past the end marker.
std::vector<int> PixelsPerRow(const std::string& data, bool rle4) {
  // Codes come in byte pairs. A non-zero first byte is an encoded run of that many pixels. A zero
  // first byte is an escape: 0 ends a row, 1 ends the bitmap, and 3 or more starts an absolute
  // run.
  std::vector<int> rows;
  int count = 0;
  std::size_t i = 0;
  // A trailing odd byte can never begin a pair, so the loop stops there and falls through to the
  // failure below.
  while (i + 1 < data.size()) {
    const auto n = static_cast<std::uint8_t>(data[i]);
    const auto v = static_cast<std::uint8_t>(data[i + 1]);
    i += 2;
    if (n > 0) {
      count += n;
      continue;
    }
    // End of line and end of bitmap both close the current row's count. End of bitmap must be the
    // last two bytes.
    if (v == 0 || v == 1) {
      rows.push_back(count);
      count = 0;
      if (v == 1) {
        EXPECT_EQ(i, data.size()) << "data after the end of the bitmap";
        return rows;
      }
      continue;
    }
    EXPECT_GE(v, 3) << "delta codes are never written";
    if (rle4) {
      EXPECT_EQ(v % 2, 0) << "an absolute run of RLE4 covers whole bytes";
    }
    // An absolute run of v pixels takes v bytes in RLE8 and (v + 1) / 2 in RLE4, padded to an even
    // count. For example, "00 03 01 02 03 00" skips 3 bytes plus 1 pad byte.
    const std::size_t bytes = rle4 ? (v + 1u) / 2 : v;
    i += bytes + (bytes & 1);
    count += v;
  }
  ADD_FAILURE() << "no end-of-bitmap code";
  return rows;
}

struct ExactCase {
  const char* what;
  // Expected codes, written as hex for FromHex.
  std::vector<std::uint8_t> row;  // the row's bytes (for RLE4 the packed nibbles)
  int width;
  const char* encoded;
};

TEST(BmpEncodeRle8, WorkedRows) {
  std::vector<std::uint8_t> sevens(300, 7);
  // 300 sevens are split into 255 + 45 (0x2D). One or two singles are written as runs of 1,
  // because an absolute run needs at least three pixels. A literal ends where a run of equal
  // pixels begins.
  const ExactCase cases[] = {
      {"a run", {5, 5, 5, 5}, 4, "04 05 00 01"},
      {"a run longer than 255", sevens, 300, "FF 07 2D 07 00 01"},
      {"two singles", {1, 2}, 2, "01 01 01 02 00 01"},
      {"three singles: absolute with a pad byte", {1, 2, 3}, 3, "00 03 01 02 03 00 00 01"},
      {"single then run", {1, 2, 2, 2}, 4, "01 01 03 02 00 01"},
      {"literal gives its last two to a run",
       {1, 2, 3, 9, 9, 9, 9},
       7,
       "00 03 01 02 03 00 04 09 00 01"},
      {"run then literal", {4, 4, 1, 2, 3}, 5, "02 04 00 03 01 02 03 00 00 01"},
      {"two-byte literal before a run", {1, 2, 5, 5, 5}, 5, "01 01 01 02 03 05 00 01"},
      {"even absolute run needs no pad", {1, 2, 3, 4}, 4, "00 04 01 02 03 04 00 01"},
      {"one pixel", {7}, 1, "01 07 00 01"},
  };
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> rows = c.row;
    // The row is padded to a multiple of four with 0xEE. None of those bytes may show up in the
    // codes.
    rows.resize((c.width + 3) / 4 * 4, 0xEE);  // padding bytes are not pixels
    EXPECT_EQ(Hex(Encode(false, rows, c.width, 1, static_cast<std::uint32_t>(rows.size()))),
              Hex(FromHex(c.encoded)));
  }
}

TEST(BmpEncodeRle8, LiteralsStopAt255Bytes) {
  std::vector<std::uint8_t> row(301);
  for (int i = 0; i < 301; ++i) row[i] = static_cast<std::uint8_t>(i);
  // 301 pixels sit in a stride of 304.
  row.resize(304, 0);
  std::string want = FromHex("00 FF");
  for (int i = 0; i < 255; ++i) want.push_back(static_cast<char>(i));
  // The second literal holds 46 (0x2E) pixels, an even count, so it needs no pad.
  want.push_back('\0');  // 255 is odd: one pad byte
  want += FromHex("00 2E");
  // Values 255 to 300 wrap through the byte to 255, 0, 1, ... 44.
  for (int i = 255; i < 301; ++i) want.push_back(static_cast<char>(i & 0xFF));
  want += FromHex("00 01");
  EXPECT_EQ(Hex(Encode(false, row, 301, 1, 304)), Hex(want));
}

TEST(BmpEncodeRle8, RowsEndWithEndOfLineAndTheLastWithEndOfBitmap) {
  // Bottom row 1 1, top row 2 2; stride 4 with garbage padding.
  const std::vector<std::uint8_t> rows = {1, 1, 0xEE, 0xEE, 2, 2, 0xEE, 0xEE};
  // The bottom row ends with end of line, and end of bitmap takes the place of the top row's end
  // of line.
  EXPECT_EQ(Hex(Encode(false, rows, 2, 2, 4)), "02 01 00 00 02 02 00 01");
  // A height of zero writes nothing but the end-of-bitmap code.
  EXPECT_EQ(Hex(Encode(false, {}, 4, 0, 4)), "00 01");
}

TEST(BmpEncodeRle4, PixelPairsAndOddWidths) {
  // In RLE4 a run's count is in pixels, and its byte gives the two nibbles that alternate. 150
  // bytes of 0x11 are 300 pixels, split at 127 bytes as 254 (0xFE) + 46 (0x2E). The 151-byte row
  // of width 301 ends 254 + 47, and the 128-byte row of width 255 fits a single run of 255.
  std::vector<std::uint8_t> ones150(150, 0x11);
  std::vector<std::uint8_t> ones151(151, 0x11);
  ones151.back() = 0x10;
  std::vector<std::uint8_t> ones128(128, 0x11);
  ones128.back() = 0x10;
  const ExactCase cases[] = {
      {"four pixels of index 1", {0x11, 0x11}, 4, "04 11 00 01"},
      {"alternating pair", {0x12, 0x12, 0x12}, 6, "06 12 00 01"},
      {"odd last pixel continues the run", {0x11, 0x11, 0x10}, 5, "05 11 00 01"},
      {"odd last pixel of another index", {0x12, 0x30}, 3, "02 12 01 30 00 01"},
      {"padding nibble ignored", {0x11, 0x1F}, 3, "03 11 00 01"},
      {"one pixel", {0x90}, 1, "01 90 00 01"},
      {"literal then odd pixel", {0x12, 0x34, 0x56, 0x70}, 7, "00 06 12 34 56 00 01 70 00 01"},
      {"runs stop at 127 bytes", ones150, 300, "FE 11 2E 11 00 01"},
      {"odd pixel after a split run", ones151, 301, "FE 11 2F 11 00 01"},
      {"a full run takes the odd pixel up to 255", ones128, 255, "FF 11 00 01"},
  };
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> rows = c.row;
    // The 4-bit stride rounds width * 4 bits up to whole 32-bit words.
    rows.resize((c.width * 4 + 31) / 32 * 4, 0xEE);
    const std::string encoded =
        Encode(true, rows, c.width, 1, static_cast<std::uint32_t>(rows.size()));
    EXPECT_EQ(Hex(encoded), Hex(FromHex(c.encoded)));
  }
}

// Rows of runs, alternating pairs and literals of every length near the limits.
std::vector<std::uint8_t> MixedRows(int width, int height, std::uint32_t stride, unsigned bits,
                                    std::uint32_t seed) {
  // Every byte starts as 0xEE, so stride padding is garbage.
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * height, 0xEE);
  // A 32-bit xorshift generator, so each seed gives the same rows every run.
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  const unsigned maxValue = bits == 4 ? 15 : 255;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * stride;
    // For 4 bits the row's pixel bytes are cleared first. Odd pixels are ORed into the low nibble
    // of a byte whose high nibble the even pixel has just set.
    if (bits == 4) std::fill(row, row + (width + 1) / 2, 0);
    int x = 0;
    while (x < width) {
      // Kind 0 gives a run of a, kind 1 alternates a and b, and kind 2 is random. Each piece is 1
      // to 300 pixels and is cut off at the row's end, so lengths near the 127, 254 and 255 limits
      // come up.
      const unsigned kind = next() % 3;
      const int len = 1 + static_cast<int>(next() % 300);
      const unsigned a = next() % (maxValue + 1), b = next() % (maxValue + 1);
      for (int i = 0; i < len && x < width; ++i, ++x) {
        const unsigned v = kind == 0 ? a : kind == 1 ? (i & 1 ? b : a) : next() % (maxValue + 1);
        if (bits == 8)
          row[x] = static_cast<std::uint8_t>(v);
        else
          row[x / 2] = static_cast<std::uint8_t>(x & 1 ? (row[x / 2] & 0xF0) | v : v << 4);
      }
    }
    // The padding nibble of an odd row holds garbage that no code may describe.
    if (bits == 4 && (width & 1)) row[width / 2] |= 0x0F;
  }
  return rows;
}

TEST(BmpEncodeRle, EveryRowDescribesExactlyItsPixels) {
  for (unsigned bits : {4u, 8u}) {
    for (int width : {1, 2, 3, 5, 7, 8, 127, 253, 254, 255, 256, 257, 301, 509, 600}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
      // The same stride rule as the fixed cases: whole 32-bit words per row.
      const std::uint32_t stride = (static_cast<std::uint32_t>(width) * bits + 31) / 32 * 4;
      const std::vector<std::uint8_t> rows = MixedRows(width, 4, stride, bits, 0x9E3779B9u + width);
      const std::string encoded = Encode(bits == 4, rows, width, 4, stride);
      // Each of the four rows must describe exactly width pixels, whatever mix of codes was
      // chosen.
      EXPECT_EQ(PixelsPerRow(encoded, bits == 4), std::vector<int>(4, width));
    }
  }
}

TEST(BmpEncodeRle, FilesDecodeToEveryPixelInTheReferenceDecoder) {
  const std::string dir = zeltest::TempDir("rle-ref");
  for (unsigned bits : {4u, 8u}) {
    for (int width : {1, 3, 8, 255, 301, 600}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
      const int height = 3;
      zeltest::TestDib image = zeltest::MakeDib(width, height, bits);
      ASSERT_TRUE(image);
      const std::uint32_t entries = 1u << bits;
      for (std::uint32_t i = 0; i < entries; ++i) {
        const unsigned v = bits == 4 ? i * 17 : i;
        // The table is filled for every possible index, so any decoded pixel can be looked up.
        image.Palette()[i] = {static_cast<std::uint8_t>(v * 77), static_cast<std::uint8_t>(255 - v),
                              static_cast<std::uint8_t>(v), 0};
      }
      const std::uint32_t stride = DIBStride(width, bits);
      const std::vector<std::uint8_t> rows = MixedRows(width, height, stride, bits, 12345u + width);
      // The mixed rows are copied straight into the image's pixel area, which has the same stride.
      std::copy(rows.begin(), rows.end(), DIBBits(image.get()));
      const std::string path =
          dir + "/w" + std::to_string(width) + "_" + std::to_string(bits) + ".bmp";
      ASSERT_EQ(zeltest::WriteToFile(WriteBmpFile, path.c_str(), image.get(), 1), zel::Result::Ok);
      const zeltest::RefImage ref = zeltest::DecodeWithReference(path);
      ASSERT_TRUE(ref.ok) << ref.error;
      ASSERT_EQ(ref.width, width);
      ASSERT_EQ(ref.height, height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // Each decoded pixel must be the table colour at its source index, opaque, in 0xAARRGGBB
          // form.
          const RgbQuad q = image.Palette()[zeltest::GetPixel(image, x, y)];
          const std::uint32_t want = 0xFF000000u | (std::uint32_t{q.rgbRed} << 16) |
                                     (std::uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
          ASSERT_EQ(ref.Argb(x, y), want) << "pixel " << x << "," << y;
        }
    }
  }
}

TEST(BmpEncodeRle, NoLineBufferIsAFailure) {
  const std::string path = zeltest::TempDir("rle-nomem") + "/rows.bin";
  OutFile out;
  out.Open(path.c_str());
  const std::vector<std::uint8_t> rows(8, 1);
  // The scratch-allocation fault is armed at 0 before each call. The encoder then returns Memory,
  // cast to the byte-count type, in place of a count.
  InjectFault(Fault::ScratchAlloc, 0);
  EXPECT_EQ(BmpEncodeRle8(out, rows.data(), 8, 1, 8),
            static_cast<std::int64_t>(zel::Result::Memory));
  InjectFault(Fault::ScratchAlloc, 0);
  EXPECT_EQ(BmpEncodeRle4(out, rows.data(), 8, 2, 4),
            static_cast<std::int64_t>(zel::Result::Memory));
  // The fault is switched off with -1 before the file is closed.
  InjectFault(Fault::ScratchAlloc, -1);
  out.Close();
}

}  // namespace
}  // namespace zel

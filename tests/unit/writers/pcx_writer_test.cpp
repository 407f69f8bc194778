/*
 * Tests for the PCX writer. The run-length line encoder is checked byte for byte through `Encode`,
 * and whole files are written with `WriteToFile`, which drives `WritePcxFile` through an
 * `OutFile`. Header fields, the palettes, scan lines and the 8-bit trailer are read back at fixed
 * offsets with `U8At` and `U16At`. Files are also decoded by the reference reader, including one
 * written from several threads. Failures are injected and checked against the result they must
 * give. `FaultReset` disarms every injected fault after each test, so a fault left armed cannot
 * leak into the next one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "misc_test_util.h"
#include "platform/parallel.h"
#include "writers/pcx_writer.h"
#include "writers/writers.h"

namespace zeltest {
namespace {

using zel::Result::Ok;

// The buffer holds 2 bytes per input byte, the worst case when every byte is a single value of
// 0xC0 or above and needs a count of its own. The +1 keeps the buffer non-empty for empty input.
// `length` starts at 0 because the encoder appends at `out + *length` and advances it.
std::string Encode(const std::string& in) {
  std::vector<std::uint8_t> out(2 * in.size() + 1);
  std::size_t length = 0;
  zel::PcxEncodeLine(out.data(), &length, reinterpret_cast<const std::uint8_t*>(in.data()),
                     in.size());
  return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length));
}

// A run is written as 0xC0 plus its count, with at most 63 in one run (0xFF). So 64 zeros are 63
// as a run plus one zero written alone, and 130 zeros are 63 + 63 + 4. A lone byte of 0xC0 or
// above gets a count of 1, or it would be read as a count itself.
TEST(PcxEncodeLine, RunsAndSingles) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"run of three", Bytes({5, 5, 5}), Bytes({0xC3, 5})},
      {"single high byte", Bytes({0xC5}), Bytes({0xC1, 0xC5})},
      {"single 0xC0", Bytes({0xC0}), Bytes({0xC1, 0xC0})},
      {"single low byte", Bytes({0xBF}), Bytes({0xBF})},
      {"pair", Bytes({7, 7, 8}), Bytes({0xC2, 7, 8})},
      {"64 zeros", std::string(64, '\0'), Bytes({0xFF, 0, 0})},
      {"65 zeros", std::string(65, '\0'), Bytes({0xFF, 0, 0xC2, 0})},
      {"130 zeros", std::string(130, '\0'), Bytes({0xFF, 0, 0xFF, 0, 0xC4, 0})},
      {"empty", "", ""},
  };
  // Both sides are compared as hex so that a failure prints readable bytes.
  for (const Case& c : cases) EXPECT_EQ(Hex(Encode(c.in)), Hex(c.out)) << c.name;
}

// Output must go after the `length` bytes already in the buffer and leave them untouched. The run
// 1,1 becomes 0xC2,1 at offsets 2 and 3, so `length` goes from 2 to 4.
TEST(PcxEncodeLine, AppendsBehindEarlierOutput) {
  std::uint8_t out[8] = {0xAA, 0xBB};
  std::size_t length = 2;
  const std::uint8_t line[] = {1, 1};
  zel::PcxEncodeLine(out, &length, line, 2);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(out[0], 0xAA);
  EXPECT_EQ(out[2], 0xC2);
  EXPECT_EQ(out[3], 1);
}

// Each writer test writes into a temporary directory of its own, and its faults are disarmed at
// teardown.
class PcxWriter : public FaultReset {
 protected:
  std::string dir_ = TempDir("pcx");
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
};

// The header fields that depend on the depth, for the fixture (6 x 5).
TEST_F(PcxWriter, HeaderByDepth) {
  // The expected bits per pixel per plane (header byte 3), plane count (byte 65) and bytes per
  // line (bytes 66-67). At 16, 24 and 32 bits the writer gives three 8-bit planes of 6 bytes each.
  // At 4 bits the test expects 4 bytes per line for 6 pixels, one more than the pixels fill.
  struct Case {
    unsigned depth;
    unsigned bits, planes, bytesPerLine;
  } cases[] = {{1, 1, 1, 1},  {4, 4, 1, 4},  {8, 8, 1, 6},
               {16, 8, 3, 6}, {24, 8, 3, 6}, {32, 8, 3, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    TestDib d = MakeFixtureF(c.depth);
    const std::string path = Path("h.pcx");
    ASSERT_EQ(zeltest::WriteToFile(zel::WritePcxFile, path.c_str(), d.get(), 0u), zel::Result::Ok);
    const std::string f = ReadFileBytes(path);
    ASSERT_GT(f.size(), 128u);
    // Standard PCX header: 10 for the manufacturer, version 5, encoding 1 (run-length), then bits
    // per pixel. Bytes 4 to 11 are xmin, ymin, xmax and ymax.
    EXPECT_EQ(Hex(f.substr(0, 4)), Hex(Bytes({10, 5, 1, static_cast<int>(c.bits)})));
    EXPECT_EQ(U16At(f, 4), 0u);
    EXPECT_EQ(U16At(f, 6), 0u);
    EXPECT_EQ(U16At(f, 8), 5u);   // width - 1
    EXPECT_EQ(U16At(f, 10), 4u);  // height - 1
    EXPECT_EQ(U8At(f, 65), c.planes);
    EXPECT_EQ(U16At(f, 66), c.bytesPerLine);
    EXPECT_EQ(U16At(f, 68), 1u);
    // Everything from offset 70 to the end of the 128-byte header must be zero.
    EXPECT_EQ(f.substr(70, 58), std::string(58, '\0'));
    EXPECT_EQ(U8At(f, 64), 0u);
    // Blue (entry 0) and red (entry 1) as red, green, blue; the rest zero.
    const std::string palette = f.substr(16, 48);
    // Only the 1- and 4-bit files use the 16-entry header palette. There the fixture's two colours
    // come first, stored red, green, blue.
    if (c.depth == 1 || c.depth == 4)
      EXPECT_EQ(Hex(palette), Hex(Bytes({0, 0, 255, 255, 0, 0}) + std::string(42, '\0')));
    else
      EXPECT_EQ(palette, std::string(48, '\0'));
    const bool trailer = c.depth == 8;
    // The trailer is a 12 followed by 256 colour triples, 769 bytes in all. It must appear at 8
    // bits and at no other depth.
    EXPECT_EQ(f.size() >= 769 && U8At(f, f.size() - 769) == 12, trailer);
  }
}

// Every scan line of the 4-bit fixture, top row first, padding bytes included.
TEST_F(PcxWriter, FourBitLinesTopFirst) {
  // Each line is 4 bytes: 3 bytes of nibbles for 6 pixels plus one padding byte. Index 1 (red)
  // marks the F and index 0 (blue) fills the rest. A run may cross into the padding: a row holding
  // only "F" is 0x01 followed by three zero bytes, which become 0xC3,0x00.
  TestDib d = MakeFixtureF(4);
  const std::string path = Path("f4.pcx");
  ASSERT_EQ(zeltest::WriteToFile(zel::WritePcxFile, path.c_str(), d.get(), 0u), zel::Result::Ok);
  const std::string f = ReadFileBytes(path);
  EXPECT_EQ(Hex(f.substr(128)), Hex(Bytes({0x01, 0x11, 0x10, 0x00,  // F F F F
                                           0x01, 0xC3, 0x00,        // F
                                           0x01, 0x11, 0xC2, 0x00,  // F F F
                                           0x01, 0xC3, 0x00,        // F
                                           0x01, 0xC3, 0x00})));    // F
}

// Each plane is one run of three. Red is 0xC3,0xFF, while green and blue are 0xC3,0x00. The 0x77
// in the top byte appears nowhere in the output.
TEST_F(PcxWriter, TrueColourPlanesRedGreenBlue) {
  // A 3-pixel row of pure red, at 24 bits and at 32 bits with a fourth byte
  // that must not show up.
  for (unsigned depth : {24u, 32u}) {
    SCOPED_TRACE(depth);
    TestDib d = MakeDib(3, 1, depth);
    for (int x = 0; x < 3; ++x) SetPixel(d, x, 0, 0x77FF0000);
    const std::string path = Path("red.pcx");
    ASSERT_EQ(zeltest::WriteToFile(zel::WritePcxFile, path.c_str(), d.get(), 0u), zel::Result::Ok);
    const std::string f = ReadFileBytes(path);
    EXPECT_EQ(U16At(f, 66), 3u);
    EXPECT_EQ(Hex(f.substr(128)), Hex(Bytes({0xC3, 0xFF, 0xC3, 0x00, 0xC3, 0x00})));
  }
}

// An odd width of 9 gives 9 bytes per line with no padding expected. Each palette channel holds a
// different function of the index, so a swapped channel order shows up in the trailer checks.
TEST_F(PcxWriter, EightBitTrailerAndOddWidth) {
  TestDib d = MakeDib(9, 2, 8);
  for (int i = 0; i < 256; ++i)
    d.Palette()[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                      static_cast<std::uint8_t>(i ^ 0x55), 0};
  for (int x = 0; x < 9; ++x) SetPixel(d, x, 0, static_cast<std::uint32_t>(x));
  const std::string path = Path("odd.pcx");
  ASSERT_EQ(zeltest::WriteToFile(zel::WritePcxFile, path.c_str(), d.get(), 0u), zel::Result::Ok);
  const std::string f = ReadFileBytes(path);
  EXPECT_EQ(U16At(f, 66), 9u);
  // Top line 0..8 (each below 0xC0, written alone), bottom line nine zeros.
  EXPECT_EQ(Hex(f.substr(128, 11)), Hex(Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 0xC9, 0})));
  // The file is the 128-byte header, then 11 bytes of encoded lines, then the 769-byte trailer.
  ASSERT_EQ(f.size(), 128u + 11 + 769);
  const std::string trailer = f.substr(f.size() - 769);
  // The test expects the quad's first field as blue and its third as red, so the trailer reorders
  // each entry to red, green, blue.
  EXPECT_EQ(U8At(trailer, 0), 12u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(U8At(trailer, 1 + 3 * i), static_cast<unsigned>(i ^ 0x55));  // red
    EXPECT_EQ(U8At(trailer, 2 + 3 * i), static_cast<unsigned>(255 - i));   // green
    EXPECT_EQ(U8At(trailer, 3 + 3 * i), static_cast<unsigned>(i));         // blue
  }
}

TEST_F(PcxWriter, EntriesPastAShortTableAreBlack) {
  TestDib d = MakeDib(2, 1, 8);
  d->biClrUsed = 2;  // the rows now start after two entries
  d.Palette()[0] = {1, 2, 3, 0};
  d.Palette()[1] = {4, 5, 6, 0};
  const std::string path = Path("short.pcx");
  ASSERT_EQ(zeltest::WriteToFile(zel::WritePcxFile, path.c_str(), d.get(), 0u), zel::Result::Ok);
  const std::string f = ReadFileBytes(path);
  // The last 768 bytes are the colour triples after the 12 marker.
  const std::string trailer = f.substr(f.size() - 768);
  // The two table entries are reversed to red, green, blue order: {1,2,3} becomes 3,2,1. The other
  // 254 entries (762 bytes) are zero.
  EXPECT_EQ(Hex(trailer.substr(0, 6)), Hex(Bytes({3, 2, 1, 6, 5, 4})));
  EXPECT_EQ(trailer.substr(6), std::string(762, '\0'));
}

// PCX stores the last column and row rather than the size, so a 1 x 1 picture gives 0 for both.
TEST_F(PcxWriter, OnePixelExtentIsZero) {
  TestDib d = MakeDib(1, 1, 24);
  const std::string path = Path("one.pcx");
  ASSERT_EQ(zeltest::WriteToFile(zel::WritePcxFile, path.c_str(), d.get(), 0u), zel::Result::Ok);
  const std::string f = ReadFileBytes(path);
  EXPECT_EQ(U16At(f, 8), 0u);
  EXPECT_EQ(U16At(f, 10), 0u);
}

// The reference reader has no 4-bit single-plane PCX; that depth is covered
// byte by byte above. It shows 1-bit PCX in black and white, by index.
TEST_F(PcxWriter, ReferenceReaderSeesTheFixture) {
  for (unsigned depth : {1u, 8u, 16u, 24u, 32u}) {
    SCOPED_TRACE(depth);
    TestDib d = MakeFixtureF(depth);
    const std::string path = Path("f" + std::to_string(depth) + ".pcx");
    ASSERT_EQ(zeltest::WriteToFile(zel::WritePcxFile, path.c_str(), d.get(), 0u), zel::Result::Ok);
    RefImage ref = DecodeWithReference(path);
    EXPECT_EQ(ref.format, "PCX");
    // The reference reader shows 1-bit PCX by index and ignores the palette. Index 1, the red F,
    // comes out white, and index 0 comes out black.
    if (depth == 1)
      ExpectFixtureF(ref, kOpaqueWhite, kOpaqueBlack);
    else
      ExpectFixtureF(ref);
  }
}

// Rows are encoded in batches on several threads: a picture taller than a
// batch must come back whole, row for row, at any thread count.
TEST_F(PcxWriter, TallPictureAtAnyThreadCount) {
  // The picture is 600 rows tall so that the rows span more than one batch.
  TestDib d = MakeDib(37, 600, 24);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 37; ++x)
      SetPixel(d, x, y, (x * 7 + y) % 256 << 16 | (y / 3) << 8 | (x / 5 + y % 2) % 256);
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    // The thread count is set through the test hook and also passed to the writer.
    zel::testhook::SetTransformThreads(threads);
    const std::string path = Path("tall" + std::to_string(threads) + ".pcx");
    ASSERT_EQ(zeltest::WriteToFile(zel::WritePcxFile, path.c_str(), d.get(), threads),
              zel::Result::Ok);
    RefImage ref = DecodeWithReference(path);
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.height, 600);
    int wrong = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 37; ++x) wrong += ref.Argb(x, y) != (0xFF000000u | GetPixel(d, x, y));
    EXPECT_EQ(wrong, 0);
  }
  // Putting the hook back to 0 keeps later tests from inheriting this thread count.
  zel::testhook::SetTransformThreads(0);
}

TEST_F(PcxWriter, Failures) {
  TestDib d = MakeFixtureF(24);
  // A directory that does not exist.
  EXPECT_EQ(zeltest::WriteToFile(zel::WritePcxFile, (dir_ + "/none/x.pcx").c_str(), d.get(), 0u),
            zel::Result::CreateFile);

  // No working memory: nothing is written.
  zel::InjectFault(zel::Fault::ScratchAlloc, 0);
  // A scratch allocation fault fails the writer before its first byte, so `OutFile` never creates
  // the file.
  EXPECT_EQ(zeltest::WriteToFile(zel::WritePcxFile, Path("mem.pcx").c_str(), d.get(), 0u),
            zel::Result::Memory);
  EXPECT_FALSE(std::filesystem::exists(Path("mem.pcx")));
  zel::InjectFault(zel::Fault::ScratchAlloc, -1);

  // A failed write or close is a failure; what was written stays.
  zel::InjectFault(zel::Fault::FileWrite, 0);
  EXPECT_EQ(zeltest::WriteToFile(zel::WritePcxFile, Path("write.pcx").c_str(), d.get(), 0u),
            zel::Result::Failed);
  // The file was created by the bytes that went out before the failure, and it stays behind.
  EXPECT_TRUE(std::filesystem::exists(Path("write.pcx")));
  zel::InjectFault(zel::Fault::FileWrite, -1);
  zel::InjectFault(zel::Fault::FileClose, 0);
  EXPECT_EQ(zeltest::WriteToFile(zel::WritePcxFile, Path("close.pcx").c_str(), d.get(), 0u),
            zel::Result::Failed);
  zel::InjectFault(zel::Fault::FileClose, -1);
  // Every write to /dev/full fails for lack of space.
  EXPECT_EQ(zeltest::WriteToFile(zel::WritePcxFile, "/dev/full", d.get(), 0u), zel::Result::Failed);

  // A bit count of 2 is refused as `Depth` before any byte is written, so no file is left.
  d->biBitCount = 2;
  EXPECT_EQ(zeltest::WriteToFile(zel::WritePcxFile, Path("depth.pcx").c_str(), d.get(), 0u),
            zel::Result::Depth);
  EXPECT_FALSE(std::filesystem::exists(Path("depth.pcx")));
}

}  // namespace
}  // namespace zeltest

// File names to formats: path splitting, the extension lookup and the
// dispatch to writers.
#include <gtest/gtest.h>

#include <string>

#include "writers/options.h"
#include "platform/file.h"
#include "platform/path.h"
#include "support/packed_dib.h"
#include "support/test_images.h"
#include "writers/format_table.h"

namespace zel {
namespace {

TEST(SplitPath, SplitsLikeTheRuntimeOnEverySystem) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* fname;
    const char* ext;
  };
  const Case cases[] = {
      {"c:\\dir.bmp\\file", "c:", "\\dir.bmp\\", "file", ""},
      {"image.", "", "", "image", "."},
      {"photo.JPEG", "", "", "photo", ".JPEG"},
      {"/tmp/a.b/c.d.png", "", "/tmp/a.b/", "c.d", ".png"},
      {"d:name.tif", "d:", "", "name", ".tif"},
      {"mixed/dir\\x.bmp", "", "mixed/dir\\", "x", ".bmp"},
      {"C:/out/X.BmP", "C:", "/out/", "X", ".BmP"},
      {".hidden", "", "", "", ".hidden"},
      {"dir.x/", "", "dir.x/", "", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts p;
    ASSERT_TRUE(SplitPath(c.path, &p));
    EXPECT_STREQ(p.drive, c.drive);
    EXPECT_STREQ(p.dir, c.dir);
    EXPECT_STREQ(p.fname, c.fname);
    EXPECT_STREQ(p.ext, c.ext);
  }
}

// A part longer than its field refuses the whole name: a cut part would name
// another file.
TEST(SplitPath, RefusesAPartThatDoesNotFit) {
  for (const std::string& path : {"d/" + std::string(kMaxPath, 'n') + ".png",
                                  std::string(kMaxPath, 'd') + "/x.png",
                                  "x." + std::string(kMaxPath, 'e')}) {
    PathParts p;
    EXPECT_FALSE(SplitPath(path.c_str(), &p));
    EXPECT_STREQ(p.fname, "");
    EXPECT_STREQ(p.ext, "");
  }
  PathParts p;
  EXPECT_TRUE(SplitPath((std::string(kMaxPath - 1, 'n') + ".png").c_str(), &p));
  EXPECT_EQ(std::string(p.fname).size(), kMaxPath - 1);
}

// A save's temporary name: the target's plus the marker; a target too long
// for that (Windows stops at 260 characters) gets a short name in its own
// folder, the same one for the same target, another for another.
TEST(TempNameBeside, MarkerOrShortNameInTheSameFolder) {
  char out[260];
  ASSERT_TRUE(TempNameBeside("dir/out.png", out, sizeof out));
  EXPECT_STREQ(out, "dir/out.png.zelsave~");
  const std::string dir = std::string(200, 'd') + "/";
  const std::string target = dir + std::string(58, 'n');  // 259 characters
  ASSERT_TRUE(TempNameBeside(target.c_str(), out, sizeof out));
  const std::string first = out;
  EXPECT_EQ(first.substr(0, dir.size()), dir);
  EXPECT_EQ(first.substr(dir.size(), 3), "~zs");
  EXPECT_EQ(first.size(), dir.size() + 12);
  ASSERT_TRUE(TempNameBeside(target.c_str(), out, sizeof out));
  EXPECT_EQ(first, out);
  const std::string other = dir + std::string(57, 'n') + "m";
  ASSERT_TRUE(TempNameBeside(other.c_str(), out, sizeof out));
  EXPECT_NE(first, out);
  // A folder so long that not even the short name fits beside the target.
  EXPECT_FALSE(TempNameBeside((std::string(255, 'd') + "/x").c_str(), out, sizeof out));
}

TEST(MakePath, SuppliesSeparatorAndDotAndRefusesWhatDoesNotFit) {
  char out[kMaxPath];
  EXPECT_TRUE(MakePath(out, sizeof out, "c", "\\dir", "file", "bmp"));
  EXPECT_STREQ(out, "c:\\dir\\file.bmp");
  EXPECT_TRUE(MakePath(out, sizeof out, "", "a/", "b", ".png"));
  EXPECT_STREQ(out, "a/b.png");
  EXPECT_TRUE(MakePath(out, sizeof out, nullptr, nullptr, "name", ""));
  EXPECT_STREQ(out, "name");
  char small[5];
  EXPECT_FALSE(MakePath(small, sizeof small, "", "", "abcdef", ".x"));
  EXPECT_STREQ(small, "");
  EXPECT_TRUE(MakePath(small, sizeof small, "", "", "ab", ".x"));
  EXPECT_STREQ(small, "ab.x");
}

TEST(LookupFormatCode, FirstThreeLettersOfTheExtensionChooseTheRow) {
  struct Case {
    const char* ext;
    bool found;
    std::int32_t code;
  };
  const Case cases[] = {
      {".JPEG", true, 3},  // "JPE" (row 7) matches; "JPG" does not
      {"JPEG", true, 3},   {".jpg", true, 3},  {".jif", true, 3},  {".tiff", true, 44}, {".tif", true, 44},
      {".pngx", true, 5},  {".BmP", true, 1},  {".dib", true, 1},  {".rle", true, 1},   {".pcx", true, 4},
      {".pcc", true, 4},   {".gif", true, 2},  {".flc", true, 13}, {".fli", true, 14},  {".cel", true, 13},
      {".avi", true, 15},  {".pal", true, 18}, {".h", true, 30},   {".hpp", true, 30},  {".pas", true, 31},
      {".col", true, 25},  {".cmp", true, 32}, {".ico", true, 34}, {".cur", true, 35},  {".ani", true, 17},
      {".pnm", true, 36},  {".pbm", true, 36}, {".pgm", true, 36}, {".PPM", true, 36},  {".dcx", true, 16},
      {".png", true, 5},   {".tga", true, 6},
      {".hp", false, 0},   // two letters match no row
      {".", false, 0},     {"", false, 0},     {"..bmp", false, 0},  // only one dot is skipped
      {".bm", false, 0},   {".b", false, 0},   {".xyz", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    std::int32_t code = 777;
    EXPECT_EQ(LookupFormatCode(c.ext, &code), c.found);
    EXPECT_EQ(code, c.found ? c.code : 777) << "a miss leaves the code as it was";
  }
}

TEST(FormatTable, HoldsTheRowsInOrder) {
  ASSERT_EQ(kFormatTable.size(), 41u);
  EXPECT_STREQ(kFormatTable[0].extension, "BMP");
  EXPECT_STREQ(kFormatTable[8].extension, "JPEG");
  EXPECT_STREQ(kFormatTable[14].description, "Microsoft RIFF Palette");
  EXPECT_EQ(kFormatTable[24].code, 22);
  EXPECT_STREQ(kFormatTable[25].extension, "H");
  EXPECT_STREQ(kFormatTable[40].description, "Tagged Image File Format");
  EXPECT_EQ(kFormatTable[40].code, 44);
}

class WriteImageFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetExportOptions(&options_);
    dir_ = zeltest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  Result Write(const std::string& name, const zeltest::TestDib& image, std::int32_t code) {
    ImageHolder holder{image.get()};
    return WriteImageFile(name.c_str(), &holder, code, options_);
  }

  ExportOptions options_{};
  std::string dir_;
};

TEST_F(WriteImageFileTest, RunLengthFlagOnlyForFourAndEightBits) {
  struct Case {
    unsigned bits;
    std::int32_t compressionOption;
    const char* name;
    std::uint32_t fileCompression;
  };
  const Case cases[] = {
      {8, 1, "a.bmp", 1},  {4, 1, "b.BMP", 2},  {1, 1, "c.bmp", 0},
      {24, 1, "d.rle", 0},  // the .rle name plays no part
      {16, 1, "e.dib", 0}, {8, 0, "f.rle", 0},  {4, 0, "g.bmp", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zeltest::TestDib image = zeltest::MakeFixtureF(c.bits);
    options_.zelBMPIndexedCompression = c.compressionOption;
    ASSERT_EQ(Write(Path(c.name), image, kFormatByExtension), zel::Result::Ok);
    const std::string bytes = zeltest::ReadFileBytes(Path(c.name));
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(zeltest::GetLE(bytes, 30, 4), c.fileCompression);
  }
}

TEST_F(WriteImageFileTest, GivenCodeIsUsedWhateverTheName) {
  zeltest::TestDib image = zeltest::MakeFixtureF(8);
  ASSERT_EQ(Write(Path("pic.png"), image, kFormatBmp), zel::Result::Ok);
  EXPECT_EQ(zeltest::ReadFileBytes(Path("pic.png")).substr(0, 2), "BM");
}

TEST_F(WriteImageFileTest, FormatsWithoutWriterCreateNothing) {
  zeltest::TestDib image = zeltest::MakeFixtureF(8);
  for (const char* name : {"colours.pal", "a.gif", "a.avi", "a.ani", "a.dcx", "a.flc", "a.cel",
                           "a.fli", "notes.h", "x.col", "x.cmp", "x.pas"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Write(Path(name), image, kFormatByExtension), zel::Result::NoWriter);
    EXPECT_FALSE(FileExists(Path(name).c_str()));
  }
  for (std::int32_t code : {2, 7, 12, 13, 17, 18, 32, 33, 37, 43, 45, -1, 1000}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Write(Path("out.bmp"), image, code), zel::Result::NoWriter);
    EXPECT_FALSE(FileExists(Path("out.bmp").c_str()));
  }
}

TEST_F(WriteImageFileTest, UnknownExtensionsCreateNothing) {
  zeltest::TestDib image = zeltest::MakeFixtureF(8);
  for (const char* name : {"c:\\dir.bmp\\file", "image.", "notes.hp", "noext", "dir.bmp/file", "a.xyz"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(name).find(':') != std::string::npos ? name : Path(name);
    EXPECT_EQ(Write(path, image, kFormatByExtension), zel::Result::UnknownExtension);
    EXPECT_FALSE(FileExists(path.c_str()));
  }
}

}  // namespace
}  // namespace zel

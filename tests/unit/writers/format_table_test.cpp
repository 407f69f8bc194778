// File names to formats: path splitting, the extension lookup and the
// dispatch to writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "writers/options.h"
#include "platform/fault.h"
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
  for (const std::string& path :
       {"d/" + std::string(kMaxPath, 'n') + ".png", std::string(kMaxPath, 'd') + "/x.png",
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
      {"JPEG", true, 3},  {".jpg", true, 3},  {".jif", true, 3},   {".tiff", true, 44},
      {".tif", true, 44}, {".pngx", true, 5}, {".BmP", true, 1},   {".dib", true, 1},
      {".rle", true, 1},  {".pcx", true, 4},  {".pcc", true, 4},   {".gif", true, 2},
      {".flc", true, 13}, {".fli", true, 14}, {".cel", true, 13},  {".avi", true, 15},
      {".pal", true, 18}, {".h", true, 30},   {".hpp", true, 30},  {".pas", true, 31},
      {".col", true, 25}, {".cmp", true, 32}, {".ico", true, 34},  {".cur", true, 35},
      {".ani", true, 17}, {".pnm", true, 36}, {".pbm", true, 36},  {".pgm", true, 36},
      {".PPM", true, 36}, {".dcx", true, 16}, {".png", true, 5},   {".tga", true, 6},
      {".hp", false, 0},                                            // two letters match no row
      {".", false, 0},    {"", false, 0},     {"..bmp", false, 0},  // only one dot is skipped
      {".bm", false, 0},  {".b", false, 0},   {".xyz", false, 0},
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
      {8, 1, "a.bmp", 1},  {4, 1, "b.BMP", 2}, {1, 1, "c.bmp", 0},
      {24, 1, "d.rle", 0},  // the .rle name plays no part
      {16, 1, "e.dib", 0}, {8, 0, "f.rle", 0}, {4, 0, "g.bmp", 0},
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
  for (const char* name :
       {"c:\\dir.bmp\\file", "image.", "notes.hp", "noext", "dir.bmp/file", "a.xyz"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(name).find(':') != std::string::npos ? name : Path(name);
    EXPECT_EQ(Write(path, image, kFormatByExtension), zel::Result::UnknownExtension);
    EXPECT_FALSE(FileExists(path.c_str()));
  }
}

// A folder so deep that no temporary name beside a file in it can be opened
// (neither the target's name with the marker nor the short one), while a
// short name in it still can: such a target is written in place.
std::string FolderTooDeepForTemporaryNames(std::string dir) {
  const std::size_t want = kMaxOpenPath - 8;  // with the separator that follows
  while (dir.size() + 1 < want) {
    const std::size_t room = want - dir.size() - 2;
    dir += "/" + std::string(std::min<std::size_t>(200, room ? room : 1), 'd');
  }
  std::filesystem::create_directories(dir);
  return dir;
}

// In place, the file is the writer's from its first byte: a save refused
// before it leaves an old file whole and makes none, a failure after it
// removes a file the save made. A 256-pixel icon, whose PNG once went
// through a scratch file beside the target, is written too.
TEST_F(WriteImageFileTest, TargetsWrittenInPlace) {
  const std::string dir = FolderTooDeepForTemporaryNames(dir_);
  char temp[kMaxSystemPath];
  ASSERT_FALSE(TempNameBeside((dir + "/a.pcx").c_str(), temp, kMaxOpenPath + 1));
  zeltest::TestDib picture = zeltest::MakeFixtureF(8);
  zeltest::TestDib twoBit = zeltest::MakeFixtureF(8);
  twoBit->biBitCount = 2;
  zeltest::TestDib alpha = zeltest::MakeDib(256, 256, 32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      zeltest::SetPixel(alpha, x, y, x < 128 ? 0x80FF0000u : 0xFF0000FFu);
  struct Case {
    const char* name;
    bool oldFile;
    std::int32_t format;
    const zeltest::TestDib& image;
    bool failFirstWrite;
    Result result;
    std::size_t signatureAt;  // where the format's first bytes lie
    const char* signature;    // null: no file after the save; "old": the old one
  } cases[] = {
      {"no file before", false, kFormatPcx, picture, false, Result::Ok, 0, "\x0A\x05"},
      {"over an old file", true, kFormatPcx, picture, false, Result::Ok, 0, "\x0A\x05"},
      {"refused before a byte, over an old file", true, kFormatPcx, twoBit, false, Result::Depth, 0,
       "old"},
      {"refused before a byte, no file before", false, kFormatPcx, twoBit, false, Result::Depth, 0,
       nullptr},
      {"a write fails, no file before", false, kFormatPcx, picture, true, Result::Failed, 0,
       nullptr},
      {"a 256-pixel icon", false, kFormatIcon, alpha, false, Result::Ok, 22, "\x89PNG"},
  };
  options_.zelICOSizes.count = 1;
  options_.zelICOSizes.sizes[0] = 256;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + (c.format == kFormatIcon ? "/a.ico" : "/a.pcx");
    std::filesystem::remove(path);
    if (c.oldFile) std::ofstream(path, std::ios::binary) << "old";
    if (c.failFirstWrite) InjectFault(Fault::FileWrite, 0);
    EXPECT_EQ(Write(path, c.image, c.format), c.result);
    DisarmAllFaults();
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      left.push_back(e.path().filename());
    EXPECT_EQ(left.size(), c.signature ? 1u : 0u) << "nothing beside the target";
    if (!c.signature) continue;
    const std::string bytes = zeltest::ReadFileBytes(path);
    ASSERT_GE(bytes.size(), c.signatureAt + std::strlen(c.signature));
    EXPECT_EQ(bytes.substr(c.signatureAt, std::strlen(c.signature)), c.signature);
    if (std::string(c.signature) == "old") {
      EXPECT_EQ(bytes.size(), 3u);
    }
  }
  std::filesystem::remove_all(dir_);
}

}  // namespace
}  // namespace zel

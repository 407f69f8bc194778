// The writers' output: when its file comes to be, what Finish answers, and
// the reading back and seeking that libtiff relies on.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "misc_test_util.h"
#include "platform/fault.h"
#include "writers/out_file.h"

namespace zeltest {
namespace {

class OutFileTest : public FaultReset {
 protected:
  std::string dir_ = TempDir("out-file");
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
};

// The file is created by the first byte that goes out, so a writer that gives
// up before writing leaves an existing file as it was (a target written in
// place) and makes none; a writer that wrote something leaves what it wrote.
TEST_F(OutFileTest, FileComesToBeWithItsFirstByte) {
  struct Case {
    const char* name;
    bool existed;
    const char* put;  // null: nothing
    zel::Result written;
    zel::Result finished;
    const char* after;  // null: no file
  } cases[] = {
      {"refused before a byte, old file", true, nullptr, zel::Result::Memory, zel::Result::Memory,
       "old"},
      {"refused before a byte, no file", false, nullptr, zel::Result::Depth, zel::Result::Depth,
       nullptr},
      {"failed after some bytes", true, "hdr", zel::Result::Depth, zel::Result::Depth, "hdr"},
      {"done", true, "new bytes", zel::Result::Ok, zel::Result::Ok, "new bytes"},
      {"done without a byte: an empty file", true, nullptr, zel::Result::Ok, zel::Result::Ok, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("f.bin");
    std::filesystem::remove(path);
    if (c.existed) std::ofstream(path, std::ios::binary) << "old";
    zel::OutFile out;
    out.Open(path.c_str());
    if (c.put) out.PutBytes(c.put, std::strlen(c.put));
    EXPECT_EQ(out.Finish(c.written), c.finished);
    EXPECT_EQ(std::filesystem::exists(path), c.after != nullptr);
    if (c.after) {
      EXPECT_EQ(ReadFileBytes(path), c.after);
    }
  }
}

// A file that cannot be created is CreateFile whatever the writer made of the
// failed write; a failed write or close is Failed even when the writer said Ok.
TEST_F(OutFileTest, FinishNamesTheFailure) {
  struct Case {
    const char* name;
    zel::Fault fault;
    zel::Result written;
    zel::Result finished;
  } cases[] = {
      {"create, writer saw it", zel::Fault::FileCreate, zel::Result::Failed,
       zel::Result::CreateFile},
      {"create at the end", zel::Fault::FileCreate, zel::Result::Ok, zel::Result::CreateFile},
      {"write", zel::Fault::FileWrite, zel::Result::Ok, zel::Result::Failed},
      {"close", zel::Fault::FileClose, zel::Result::Ok, zel::Result::Failed},
      {"write, writer's own failure kept", zel::Fault::FileWrite, zel::Result::TiffWrite,
       zel::Result::TiffWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zel::OutFile out;
    out.Open(Path("g.bin").c_str());
    zel::InjectFault(c.fault, 0);
    out.PutBytes("abc", 3);
    EXPECT_EQ(out.Finish(c.written), c.finished);
    zel::InjectFault(c.fault, -1);
  }
  const std::string missing = dir_ + "/no/such/dir/h.bin";
  zel::OutFile nowhere;
  nowhere.Open(missing.c_str());
  nowhere.PutU32LE(7);
  EXPECT_EQ(nowhere.Finish(zel::Result::Ok), zel::Result::CreateFile);
  EXPECT_FALSE(nowhere.ok());
}

// Small puts are gathered; a large block goes to the file in one write of
// its own, after what was gathered before it.
TEST_F(OutFileTest, LargeBlocksGoStraightToTheFile) {
  const std::string path = Path("big.bin");
  const std::vector<char> block(1 << 20, 'x');
  zel::OutFile out;
  out.Open(path.c_str());
  zel::ResetFaultCounts();
  for (int i = 0; i < 100; ++i) out.PutU8(static_cast<std::uint8_t>('a' + i % 26));
  EXPECT_EQ(zel::FaultCount(zel::Fault::FileWrite), 0);
  out.PutBytes(block.data(), block.size());
  EXPECT_EQ(zel::FaultCount(zel::Fault::FileWrite), 2);
  out.PutU16LE(0x4241);
  EXPECT_EQ(out.Position(), 100 + (1 << 20) + 2);
  ASSERT_EQ(out.Finish(zel::Result::Ok), zel::Result::Ok);
  EXPECT_EQ(zel::FaultCount(zel::Fault::FileWrite), 3);
  const std::string f = ReadFileBytes(path);
  ASSERT_EQ(f.size(), 100u + (1u << 20) + 2);
  EXPECT_EQ(f.substr(0, 3), "abc");
  EXPECT_EQ(f.substr(100, 4), "xxxx");
  EXPECT_EQ(f.substr(f.size() - 2), "AB");
}

// What libtiff does with its file: seek back to patch, read back what is
// still buffered, ask the size, seek from the end.
TEST_F(OutFileTest, SeekReadAndSizeSeeWhatIsBuffered) {
  const std::string path = Path("rw.bin");
  zel::OutFile out;
  out.Open(path.c_str(), zel::FileAccess::ReadWrite);
  out.PutBytes("0123456789", 10);
  EXPECT_EQ(out.Size(), 10);
  ASSERT_TRUE(out.SeekTo(2));
  char got[4] = {};
  std::size_t n = 0;
  ASSERT_TRUE(out.Read(got, 3, &n));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(got, 3), "234");
  EXPECT_EQ(out.Position(), 5);
  out.PutBytes("ab", 2);  // over 5 and 6
  ASSERT_TRUE(out.SeekTo(out.Size()));
  out.PutU8('!');
  EXPECT_EQ(out.Position(), 11);
  ASSERT_EQ(out.Finish(zel::Result::Ok), zel::Result::Ok);
  EXPECT_EQ(ReadFileBytes(path), "01234ab789!");

  // A read past the end reads nothing and is no failure.
  zel::OutFile tail;
  tail.Open(Path("tail.bin").c_str(), zel::FileAccess::ReadWrite);
  tail.PutBytes("xy", 2);
  ASSERT_TRUE(tail.Read(got, 4, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(tail.Finish(zel::Result::Ok), zel::Result::Ok);
}

// An output that was never opened takes nothing and fails; a name longer
// than any the system takes is never cut to one it would.
TEST_F(OutFileTest, UnopenedOutputFails) {
  zel::OutFile out;
  out.PutBytes("abc", 3);
  EXPECT_FALSE(out.ok());
  EXPECT_FALSE(out.SeekTo(0));
  EXPECT_EQ(out.Finish(zel::Result::Ok), zel::Result::Failed);

  const std::string tooLong = Path(std::string(zel::kMaxSystemPath, 'n'));
  zel::OutFile longName;
  longName.Open(tooLong.c_str());
  longName.PutU8(1);
  EXPECT_EQ(longName.Finish(zel::Result::Ok), zel::Result::CreateFile);
  EXPECT_TRUE(FilesIn(dir_).empty());
}

}  // namespace
}  // namespace zeltest

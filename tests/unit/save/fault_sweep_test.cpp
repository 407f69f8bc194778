// The fault sweep: the same save of the stage, for every format and for the
// clipboard, with the Nth file operation (create, write, seek, close,
// replace) failing, and separately the Nth allocation, for N = 0, 1, 2, ...
// until a run no longer reaches a failing call. After every failed run the
// save answers a failure, the old target is there byte for byte (or still
// absent), no temporary file is left, and no memory block or host reference
// is held. A run that succeeds, whatever it went through, writes the same
// bytes as a run without faults.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/sysmacros.h>

#include "platform/fault.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "save/sources.h"
#include "support/source_host.h"
#include "writers/format_table.h"

namespace sourcetest {
namespace {

namespace fs = std::filesystem;
using zeltest::TestDib;

struct SweepCase {
  const char* name;
  const char* given;    // the name the save is given
  const char* written;  // the file it writes (PNM takes its kind's extension)
  std::int32_t format;
  std::int32_t depth, width, height;
  std::function<void(zel::ExportOptions&)> options;
};

void Plain(zel::ExportOptions&) {}

const SweepCase kCases[] = {
    {"BMP", "pic.bmp", "pic.bmp", zel::kFormatBmp, 24, 0, 0, Plain},
    {"BMP run-length, quantised", "pic.rle", "pic.rle", 0, 8, 0, 0,
     [](zel::ExportOptions& o) { o.zelBMPIndexedCompression = 1; }},
    {"JPEG, scaled", "pic.jpg", "pic.jpg", 0, 0, 30, 20, Plain},
    {"PCX", "pic.pcx", "pic.pcx", 0, 4, 0, 0, Plain},
    {"PNG, interlaced", "pic.png", "pic.png", zel::kFormatPng, 0, 0, 0,
     [](zel::ExportOptions& o) { o.zelPNGInterlace = 1; }},
    {"TGA, run-length", "pic.tga", "pic.tga", 0, 16, 0, 0,
     [](zel::ExportOptions& o) { o.zelTGACompression = 1; }},
    {"ICO with masks", "pic.ico", "pic.ico", 0, 8, 32, 32,
     [](zel::ExportOptions& o) { o.zelICOGenerateTranMask = zel::kMaskByPoint; }},
    {"CUR", "pic.cur", "pic.cur", zel::kFormatCursor, 1, 32, 32, Plain},
    {"PNM", "pic.pnm", "pic.ppm", 0, 24, 0, 0, Plain},
    {"TIFF, deflate", "pic.tif", "pic.tif", 0, 32, 0, 0,
     [](zel::ExportOptions& o) { o.zelTIFFTrueColorCompression = zel::kTiffDeflate; }},
    {"clipboard", "CLIPBOARD", nullptr, 0, 8, 20, 10, Plain},
};

constexpr int kStageWidth = 60, kStageHeight = 40;
constexpr const char kOldBytes[] = "the user's old file";

class FaultSweep : public SourceTest {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    stage_ = MakePattern(kStageWidth, kStageHeight);
    host_.stage.surface = {zel::kSurfaceOffscreenDIB, nullptr, stage_.get(),
                           zel::DIBBits(stage_.get()), 0};
  }
  void TearDown() override {
    zel::DisarmAllFaults();
    SourceTest::TearDown();
  }

  zel::Result Save(const SweepCase& c, const std::string& dir) {
    const std::string name = c.written ? dir + "/" + c.given : c.given;
    return Run(
        zel::SaveStageArea(ctx_, name.c_str(), c.format, c.depth, c.width, c.height, zel::Rect{}));
  }

  // What is on the clipboard, as bytes ("" when nothing).
  std::string ClipboardBytes() {
    const zel::Image image = zel::GetImageFromClipboard(zel::kModelLimits);
    if (!image) return "";
    return Packed(image.get());
  }

  static std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TestDib stage_;
};

TEST_F(FaultSweep, EveryFailedSaveLeavesEverythingAsItWas) {
  for (const SweepCase& c : kCases) {
    SCOPED_TRACE(c.name);
    zel::ResetExportOptions(&options_);
    c.options(options_);

    // The bytes a save without faults writes.
    const std::string cleanDir = zeltest::TempDir("sweep-clean");
    ASSERT_EQ(Save(c, cleanDir), zel::Result::Ok);
    const std::string clean =
        c.written ? zeltest::ReadFileBytes(cleanDir + "/" + c.written) : ClipboardBytes();
    ASSERT_FALSE(clean.empty());

    for (zel::Fault kind : {zel::Fault::AnyFileOp, zel::Fault::AnyAlloc}) {
      for (bool targetExists : {true, false}) {
        SCOPED_TRACE(kind == zel::Fault::AnyFileOp ? "Nth file operation" : "Nth allocation");
        SCOPED_TRACE(targetExists ? "over an old file" : "no file before");
        // The clipboard's save touches no file.
        if (!c.written && (!targetExists || kind == zel::Fault::AnyFileOp)) continue;
        bool reachedEnd = false;
        int failedRuns = 0;
        const std::string dir = zeltest::TempDir("sweep");
        for (int n = 0; n < 100000 && !reachedEnd; ++n) {
          SCOPED_TRACE("failing call " + std::to_string(n));
          for (const std::string& name : FilesIn(dir)) fs::remove(dir + "/" + name);
          const std::string target = c.written ? dir + "/" + c.written : "";
          // The old state: a file, or a picture on the clipboard.
          std::string before;
          if (c.written) {
            if (targetExists) std::ofstream(target, std::ios::binary) << kOldBytes;
            before = targetExists ? kOldBytes : "";
          } else {
            ASSERT_EQ(zel::PutImageOnClipboard(zel::DuplicateImage(stage_.get(), zel::kModelLimits)), zel::Result::Ok);
            before = ClipboardBytes();
          }
          const std::uint32_t blocks = zel::MemLiveBlockCount();

          zel::ResetFaultCounts();
          zel::InjectFault(kind, n);
          const zel::Result result = Save(c, dir);
          zel::DisarmAllFaults();
          const bool fired = zel::FaultCount(kind) > n;

          ExpectAllReturned();
          EXPECT_EQ(zel::MemLiveBlockCount(), blocks);
          if (result == zel::Result::Ok) {
            // A failure survived only where a slower way exists: same bytes.
            EXPECT_TRUE((c.written ? zeltest::ReadFileBytes(target) : ClipboardBytes()) == clean)
                << "a save that met a failure wrote other bytes";
            if (c.written) {
              EXPECT_EQ(FilesIn(dir), std::vector<std::string>{c.written});
            }
            reachedEnd = !fired;
            continue;
          }
          ++failedRuns;
          EXPECT_TRUE(fired) << "failed without a fault: " << zel::ResultText(result);
          // A file that cannot be written is "not saved" (7, which the module
          // reports for a failure without a number of its own); memory that
          // cannot be had is that, or "failed to create image" (14) while
          // the picture is being prepared.
          if (kind == zel::Fault::AnyFileOp || lastError_ != zel::kLingoImageFailed) {
            EXPECT_EQ(lastError_, zel::kLingoNoError) << zel::ResultText(result);
          }
          if (c.written) {
            EXPECT_EQ(FilesIn(dir), targetExists ? std::vector<std::string>{c.written}
                                                 : std::vector<std::string>{});
            if (targetExists) {
              EXPECT_TRUE(zeltest::ReadFileBytes(target) == before);
            }
          } else {
            EXPECT_TRUE(ClipboardBytes() == before) << "the clipboard changed";
          }
          if (::testing::Test::HasFailure()) return;  // one clear report, not thousands
        }
        EXPECT_TRUE(reachedEnd);
        EXPECT_GT(failedRuns, 0) << "no fault fired: is fault injection linked in?";
      }
    }
  }
}

// A target that is no regular file is written in place and never removed:
// a full device (our own node of it, so that nothing of the system is at
// stake) fails every save and is still there afterwards, with nothing beside it.
TEST_F(FaultSweep, ADeviceIsWrittenInPlaceAndNeverRemoved) {
  const std::string dir = zeltest::TempDir("sweep-device");
  for (const SweepCase& c : kCases) {
    if (!c.written) continue;
    SCOPED_TRACE(c.name);
    zel::ResetExportOptions(&options_);
    c.options(options_);
    const std::string node = dir + "/" + c.written;
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
      GTEST_SKIP() << "cannot make a device node here (needs root)";
    EXPECT_NE(Save(c, dir), zel::Result::Ok);
    EXPECT_TRUE(fs::is_character_file(node));
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{c.written});
    ExpectAllReturned();
    fs::remove(node);
  }
}

// A save killed midway leaves the old target whole and at most one file of
// its own beside it (recognisably named); the next save clears that file.
TEST_F(FaultSweep, AKilledSaveLeavesTheOldFileAndOneTemporaryFile) {
  const std::string dir = zeltest::TempDir("sweep-killed");
  const std::string target = dir + "/big.bmp";
  const std::string temp = target + zel::kTempMarker;
  std::ofstream(target, std::ios::binary) << kOldBytes;
  TestDib big = zeltest::MakeDib(4000, 3000, 24);  // 36 MB of BMP
  zel::ImageHolder holder{big.get()};
  zel::ResetExportOptions(&options_);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)zel::WriteImageFile(target.c_str(), &holder, zel::kFormatBmp, options_);
    ::_exit(0);
  }
  // Kill it as soon as its temporary file has bytes in it.
  bool caught = false;
  for (int i = 0; i < 20000 && !caught; ++i) {
    std::error_code e;
    caught = fs::exists(temp, e) && fs::file_size(temp, e) > 0;
    if (!caught) ::usleep(100);
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!caught || !WIFSIGNALED(status)) GTEST_SKIP() << "the save ended before it could be killed";

  EXPECT_EQ(zeltest::ReadFileBytes(target), kOldBytes);
  EXPECT_EQ(FilesIn(dir),
            (std::vector<std::string>{"big.bmp", "big.bmp" + std::string(zel::kTempMarker)}));

  TestDib small = zeltest::MakeDib(4, 3, 24);
  zel::ImageHolder smallHolder{small.get()};
  ASSERT_EQ(zel::WriteImageFile(target.c_str(), &smallHolder, zel::kFormatBmp, options_),
            zel::Result::Ok);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"big.bmp"});
  EXPECT_NE(zeltest::ReadFileBytes(target), kOldBytes);
}

}  // namespace
}  // namespace sourcetest

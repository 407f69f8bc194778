// Arbitrary bytes handed over as an image from outside, through the checks
// of the outside sources and the whole save pipeline to every writer. The
// first bytes choose the writer, the depth, the size, the rectangle, the
// writer options and whether the image comes as a block, as a pointer or
// through the clipboard.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "writers/options.h"
#include "save/sources.h"
#include "platform/clipboard.h"
#include "interface/desktop_table.h"
#include "platform/memory.h"

namespace {

constexpr std::size_t kOptionBytes = 13;

const char* const kTargets[] = {"out.bmp", "out.pcx", "out.png",   "out.jpg", "out.pnm",
                                "out.pbm", "out.pgm", "out.ppm",   "out.tif", "out.tga",
                                "out.ico", "out.cur", "CLIPBOARD", "out.xyz"};
constexpr int kTargetCount = sizeof kTargets / sizeof kTargets[0];
const std::int32_t kDepths[] = {0, 1, 4, 8, 16, 24, 32};
const std::int32_t kTiffCodes[] = {zel::kTiffUncompressed, zel::kTiffDeflate, zel::kTiffPackBits,
                                   zel::kTiffJpeg};

const std::string& WorkDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/zelfuzzXXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made);
  }();
  return dir;
}

zel::ExportOptions& Options() {
  static zel::ExportOptions options;
  zel::ResetExportOptions(&options);
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kOptionBytes || size - kOptionBytes > 0x100000) return 0;
  const std::uint8_t* o = data;
  const std::uint8_t* image = data + kOptionBytes;
  const auto imageSize = static_cast<std::uint32_t>(size - kOptionBytes);

  zel::ExportOptions& opt = Options();
  const zel::SaveContext context{nullptr, nullptr, nullptr, nullptr, &opt, 2, 0, zel::kModelLimits};
  opt.zelBMPIndexedCompression = o[4] & 1;
  opt.zelPNMUseBinVersion = (o[4] >> 1) & 1;
  opt.zelPNGInterlace = (o[4] >> 2) & 1;
  opt.zelTGACompression = (o[4] >> 3) & 1;
  opt.zelTGASwapX = (o[4] >> 4) & 1;
  opt.zelTGASwapY = (o[4] >> 5) & 1;
  opt.zelJPGUseGrayScale = (o[4] >> 6) & 1;
  opt.zelICOWin31Strict = (o[4] >> 7) & 1;
  opt.zelTIFFIndexedCompression = kTiffCodes[o[5] & 3];
  opt.zelTIFFMonoCompression = kTiffCodes[(o[5] >> 2) & 3];
  opt.zelTIFFTrueColorCompression = kTiffCodes[(o[5] >> 4) & 3];
  opt.zelICOGenerateTranMask = o[6] % 3;
  opt.zelICOGenerateXorMask = (o[6] / 3) % 3;
  opt.zelICOTranMaskIndex = o[7];
  opt.zelICOXorMaskIndex = o[7] ^ 0xFF;
  opt.zelICOTranPointX = opt.zelICOXorPointX = o[8] & 15;
  opt.zelICOTranPointY = opt.zelICOXorPointY = o[8] >> 4;
  opt.zelJPGCompressRate = 1 + o[7] % 100;
  opt.zelTIFFJpegCompressRate = 1 + o[6] % 100;
  opt.zelPNGCompressRate = o[7] % 10;
  opt.zelTIFFDeflateCompressRate = o[6] % 10;

  const std::string target = o[0] % kTargetCount == 12
                                 ? std::string(kTargets[12])
                                 : WorkDir() + "/" + kTargets[o[0] % kTargetCount];
  const std::int32_t depth = kDepths[o[1] % 7];
  // Small sizes keep each run quick; 0 keeps the image's own.
  const std::int32_t width = o[2] & 63, height = o[3] & 63;
  const zel::Rect rect{static_cast<std::int8_t>(o[9]), static_cast<std::int8_t>(o[10]),
                       static_cast<std::int8_t>(o[11]), static_cast<std::int8_t>(o[12] & 0x7F)};
  const bool asPointer = o[12] & 0x80;

  if (asPointer) {
    // Exactly the bytes given are readable, nothing around them.
    auto* copy = static_cast<std::uint8_t*>(std::malloc(imageSize ? imageSize : 1));
    if (imageSize) std::memcpy(copy, image, imageSize);
    const std::uint32_t address = zel::RegisterReadableMemory(copy, imageSize);
    // Any outcome will do: what matters is that no input harms the module.
    static_cast<void>(zel::SaveExternal(context, target.c_str(), zel::ExternalKind::Pointer,
                                        static_cast<std::int32_t>(address), 0, depth, width, height,
                                        rect));
    zel::UnregisterReadableMemory(address);
    std::free(copy);
  } else if (o[0] >= 224) {
    // The clipboard's data: the module takes a copy and checks that.
    const zel::MemHandle block = zel::MemAlloc(imageSize);
    if (block) {
      void* p = zel::MemLock(block);
      std::memcpy(p, image, imageSize);
      zel::MemUnlock(block);
    }
    if (zel::ClipboardOpen()) {
      zel::ClipboardEmpty();
      if (!block || !zel::ClipboardSetData(zel::kClipboardDIB, block)) zel::MemFree(block);
      zel::ClipboardClose();
    } else {
      zel::MemFree(block);
    }
    static_cast<void>(zel::SaveExternal(context, target.c_str(), zel::ExternalKind::Clipboard, 0, 0,
                                        depth, width, height, rect));
  } else {
    const zel::MemHandle block = zel::MemAlloc(imageSize);
    if (block) {
      void* p = zel::MemLock(block);
      std::memcpy(p, image, imageSize);
      zel::MemUnlock(block);
    }
    static_cast<void>(zel::SaveExternal(context, target.c_str(), zel::ExternalKind::Handle,
                                        static_cast<std::int32_t>(block), 0, depth, width, height,
                                        rect));
    zel::MemFree(block);
  }
  std::remove(target.c_str());
  // Nothing may outlive the run, the clipboard's copy included.
  if (zel::ClipboardOpen()) {
    zel::ClipboardEmpty();
    zel::ClipboardClose();
  }
  return 0;
}

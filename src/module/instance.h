// module/: the module itself, as the host sees it through its five exports.
// The per-instance record of the scripting class and the Lingo symbols it
// compares against.
#pragma once
#include <cstddef>
#include <cstdint>

#include "writers/options.h"
#include "interface/host_services.h"

namespace zel {

// The module's own symbols, in the order of the name table kSymbolNames;
// the properties of the formats and the format symbols come from the format
// registry (formatSymbols, optionSymbols).
enum SymbolIndex : int {
  kSymLastErrorCode,
  kSymLastErrorCodeString,
  kSymVersion,
  kSymICOPoint,
  kSymICOColor,
  kSymICONoMask,
  kSymUseWinPalette,
  kSymKeepSameCount,
  kSymScalingMethod,
  kSymBilinear,
  kSymAreaAverage,
  kSymDither,
  kSymThreads,
  kSymDefault,
  kSymUncompressed,
  kSymRLE,
  kSymDEFLATE,
  kSymPackBits,
  kSymJPEG,
  kSymThunder,
  kSymNEXT,
  kSymTrue,
  kSymFalse,
  kSymPDIB,
  kSymHDIB,
  kSymGC,
  kSymCLIPBOARD,
  kSymMaxPixels,
  kSymMaxMemory,
  kSymbolCount
};
static_assert(kSymbolCount == 29);

extern const char* const kSymbolNames[kSymbolCount];
// The index of a name of kSymbolNames (as spelled there); kSymbolCount for
// any other.
SymbolIndex SymbolIndexOf(const char* name);

// The creation values of zelMaxPixels and zelMaxMemory. The module's host is a
// 32-bit process: no image of 2 GB could ever be made there, so these refuse
// nothing a script has saved, only requests far beyond it.
constexpr std::int32_t kInitialMaxPixels = 0x7FFFFFFF;
constexpr std::int32_t kInitialMaxMemory = 2048;

// Room for the registry's symbols; an instance refuses to be created when the
// registry outgrows it.
constexpr std::size_t kMaxFormats = 16;
constexpr std::size_t kMaxOptions = 40;

struct ExporterInstance {
  InstanceHeader header;  // filled by the host; must stay first
  HostSymbol symbols[kSymbolCount];
  WindowService* windowService;
  MediaService* mediaService;
  MovieService* movieService;
  ListService* listService;
  NameService* nameService;
  std::int32_t lastError;  // Lingo-visible error number of the latest call
  ValueService* valueService;
  ExportOptions options;
  std::int32_t useWinPalette;
  std::int32_t scalingMethod;
  std::int32_t keepSameCount;
  std::int32_t dither;  // zelDither
  // zelMaxPixels and zelMaxMemory (megabytes): the most one image the module
  // makes may hold.
  std::int32_t maxPixels;
  std::int32_t maxMemory;
  // The registry's symbols: kFormats[i].symbol, OptionAt(i).symbol (0: none).
  HostSymbol formatSymbols[kMaxFormats];
  HostSymbol optionSymbols[kMaxOptions];
};

// The scripting class's create and destroy operations.
HostStatus ZEL_COM CreateInstance(InstanceHeader* instance);
void ZEL_COM DestroyInstance(InstanceHeader* instance);

inline ExporterInstance* AsExporter(InstanceHeader* h) {
  return reinterpret_cast<ExporterInstance*>(h);
}

}  // namespace zel

// module/: the module itself, as the host sees it through its five exports.
// The per-instance record of the scripting class and the Lingo symbols it
// compares against.
#pragma once
#include <cstdint>

#include "writers/options.h"
#include "interface/host_services.h"

namespace zel {

// The 55 symbols, in the order of the name table kSymbolNames.
enum SymbolIndex : int {
  kSymLastErrorCode,
  kSymLastErrorCodeString,
  kSymVersion,
  kSymPNGCompressRate,
  kSymJPGCompressRate,
  kSymPNGInterlace,
  kSymBMPIndexedCompression,
  kSymTIFFIndexedCompression,
  kSymTIFFMonoCompression,
  kSymTIFFTrueColorCompression,
  kSymTIFFJpegCompressRate,
  kSymTIFFDeflateCompressRate,
  kSymTGACompression,
  kSymTGASwapX,
  kSymTGASwapY,
  kSymPNMUseBinVersion,
  kSymICOWin31Strict,
  kSymCURHotspot,
  kSymICOGenerateTranMask,
  kSymICOTranMaskIndex,
  kSymICOTranMaskRGB,
  kSymICOTranPoint,
  kSymICOGenerateXorMask,
  kSymICOXorMaskIndex,
  kSymICOXorMaskRGB,
  kSymICOXorPoint,
  kSymICOPoint,
  kSymICOColor,
  kSymICONoMask,
  kSymUseWinPalette,
  kSymKeepSameCount,
  kSymJPGUseGrayScale,
  kSymBMP,
  kSymPNG,
  kSymJPG,
  kSymPNM,
  kSymPCX,
  kSymCUR,
  kSymICO,
  kSymTGA,
  kSymTIF,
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
  kSymbolCount
};
static_assert(kSymbolCount == 55);

extern const char* const kSymbolNames[kSymbolCount];
// The index of a name of kSymbolNames (as spelled there); kSymbolCount for
// any other.
SymbolIndex SymbolIndexOf(const char* name);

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
};

// The scripting class's create and destroy operations.
HostStatus ZEL_COM CreateInstance(InstanceHeader* instance);
void ZEL_COM DestroyInstance(InstanceHeader* instance);

inline ExporterInstance* AsExporter(InstanceHeader* h) {
  return reinterpret_cast<ExporterInstance*>(h);
}

}  // namespace zel

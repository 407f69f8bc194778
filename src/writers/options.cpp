#include "writers/options.h"

#include <cstring>

namespace zel {

void ResetExportOptions(ExportOptions* o) {
  std::memset(o, 0, sizeof *o);
  o->zelJPGCompressRate = 75;
  o->zelPNMUseBinVersion = 1;
  o->zelPNGCompressRate = 7;
  o->zelTIFFIndexedCompression = kTiffUncompressed;
  o->zelTIFFMonoCompression = kTiffUncompressed;
  o->zelTIFFTrueColorCompression = kTiffUncompressed;
  o->zelTIFFJpegCompressRate = 75;
  o->zelTIFFDeflateCompressRate = 7;
}

}  // namespace zel

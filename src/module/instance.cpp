/*
 * Creates and destroys the per-instance record of the scripting class. On creation it asks the
 * host's service provider for its services, resolves each name the module compares against into a
 * host symbol, and sets the property defaults. On destruction it releases the services it got. The
 * value service does the symbol resolution, so it is fetched first, and creation fails without it.
 * kSymbolNames is indexed by SymbolIndex, so its entries must keep the enum's order one for one.
 */
#include "module/instance.h"

#include <cstring>
#include <iterator>

#include "module/errors.h"
#include "writers/format_table.h"

namespace zel {

const char* const kSymbolNames[kSymbolCount] = {
    "zellasterrorcode",
    "zellasterrorcodestring",
    "zelimageexporterversion",
    "zelICOPoint",
    "zelICOColor",
    "zelICONoMask",
    "zelUseWinPalette",
    "zelKeepSameCount",
    "zelScalingMethod",
    "zelBilinear",
    "zelAreaAverage",
    "zelDither",
    "zelThreads",
    "zelDefault",
    "zelUncompressed",
    "zelRLE",
    "zelDEFLATE",
    "zelPackBits",
    "zelJPEG",
    "zelThunder",
    "zelNEXT",
    "TRUE",
    "FALSE",
    "zelPDIB",
    "zelHDIB",
    "zelGC",
    "zelCLIPBOARD",
    "zelMaxPixels",
    "zelMaxMemory",
};

// Linear search with exact, case-sensitive comparison. For example, "zelDither" gives kSymDither
// (11), while "zeldither" gives kSymbolCount.
SymbolIndex SymbolIndexOf(const char* name) {
  for (int i = 0; i < kSymbolCount; ++i)
    if (std::strcmp(kSymbolNames[i], name) == 0) return static_cast<SymbolIndex>(i);
  return kSymbolCount;
}

namespace {

// Returns null both when there is no provider and when the provider answers with anything but
// kStatusOk. A missing optional service therefore leaves its field null instead of failing
// creation.
template <typename Service>
Service* AskService(ServiceProvider* provider, const InterfaceId& iid) {
  void* out = nullptr;
  if (!provider || provider->ops->QueryService(provider, &iid, &out) != kStatusOk) return nullptr;
  return static_cast<Service*>(out);
}

// Takes the pointer by reference so the field is nulled after release, which makes a second call
// on the same field do nothing.
template <typename Service>
void ReleaseService(Service*& service) {
  if (service) service->ops->Release(service);
  service = nullptr;
}

// The symbol is cleared first, so a registry row with a null name keeps 0, the registry's mark for
// no symbol.
void Resolve(ExporterInstance& inst, const char* name, HostSymbol* symbol) {
  *symbol = 0;
  if (name) inst.valueService->ops->SymbolFromName(inst.valueService, name, symbol);
}

}  // namespace

HostStatus ZEL_COM CreateInstance(InstanceHeader* header) {
  ExporterInstance& inst = *AsExporter(header);
  // Every service field is nulled before any query, so each return below leaves each field holding
  // either a service or null.
  inst.mediaService = nullptr;
  inst.movieService = nullptr;
  inst.windowService = nullptr;
  inst.listService = nullptr;
  inst.nameService = nullptr;
  inst.valueService = nullptr;
  ServiceProvider* provider = header->services;
  inst.valueService = AskService<ValueService>(provider, kIidValueService);
  // Every symbol, argument and result goes through the value service: an
  // instance without it could answer nothing.
  if (!inst.valueService) return kStatusFailed;
  inst.windowService = AskService<WindowService>(provider, kIidWindowService);
  inst.movieService = AskService<MovieService>(provider, kIidMovieService);
  inst.mediaService = AskService<MediaService>(provider, kIidMediaService);
  inst.listService = AskService<ListService>(provider, kIidListService);
  inst.nameService = AskService<NameService>(provider, kIidNameService);
  // The symbol arrays are sized kMaxFormats and kMaxOptions. A registry larger than either would
  // not fit, so creation fails before anything is resolved into them.
  if (std::size(kFormats) > kMaxFormats || OptionCount() > kMaxOptions) return kStatusFailed;
  for (int i = 0; i < kSymbolCount; ++i) Resolve(inst, kSymbolNames[i], &inst.symbols[i]);
  for (std::size_t i = 0; i < std::size(kFormats); ++i)
    Resolve(inst, kFormats[i].symbol, &inst.formatSymbols[i]);
  for (std::size_t i = 0; i < OptionCount(); ++i)
    Resolve(inst, OptionAt(i).symbol, &inst.optionSymbols[i]);
  inst.useWinPalette = 0;
  // Method 2 is zelBilinear in the scaling table of the property code.
  inst.scalingMethod = 2;
  inst.keepSameCount = 0;
  inst.dither = 0;
  inst.maxPixels = kInitialMaxPixels;
  inst.maxMemory = kInitialMaxMemory;
  inst.lastError = kLingoNoError;
  ResetExportOptions(&inst.options);
  return kStatusOk;
}

void ZEL_COM DestroyInstance(InstanceHeader* header) {
  ExporterInstance& inst = *AsExporter(header);
  ReleaseService(inst.valueService);
  ReleaseService(inst.windowService);
  ReleaseService(inst.movieService);
  ReleaseService(inst.listService);
  ReleaseService(inst.nameService);
  ReleaseService(inst.mediaService);
}

}  // namespace zel

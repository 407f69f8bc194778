// Arbitrary bytes as an input file of the stand-alone host: format detection
// and every image reader. A read either fails with a message or yields a
// block the module takes as it is, of exactly the size the reader asked for.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "layout/validate.h"
#include "readers/reader.h"

namespace {

struct Block {
  void* data = nullptr;
  std::uint32_t size = 0;
  int calls = 0;
  static void* Allocate(void* context, std::uint32_t size) {
    auto* b = static_cast<Block*>(context);
    if (++b->calls > 1) std::abort();  // one block per read
    b->data = std::malloc(size ? size : 1);
    b->size = size;
    // Garbage, so that a byte the reader leaves unwritten shows under MSan
    // and changes what the checks below see.
    if (b->data) std::memset(b->data, 0xA5, size);
    return b->data;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x100000) return 0;
  zel::readers::Options options;
  // Small pictures keep each run quick; the limit itself is under test too.
  options.maxPixels = 1u << 20;
  Block block;
  std::string error;
  const bool ok = zel::readers::ReadImage(zel::readers::Input::Memory(data, size), options,
                                          zel::readers::DibSink{Block::Allocate, &block}, &error);
  if (ok) {
    std::uint32_t packed = 0;
    if (!block.data || !zel::ValidateOutsideDIB(block.data, block.size, &packed)) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  std::free(block.data);
  return 0;
}

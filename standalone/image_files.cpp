/*
 * Reads image files into packed-DIB blocks and writes such blocks back out as BMP files.
 * ImageBlock owns one buffer: an anonymous mapping where ZEL_MAPPED_BLOCKS is defined, plain
 * operator new elsewhere. LoadImageBlock gives readers::ReadImage a sink whose BlockOf callback
 * sizes that block, with options built from the shared g_limits and g_autoOrient. SetLimits and
 * SetAutoOrient change that shared state, so they take effect only for later loads.
 * WritePackedDIBAsBmpFile finds the pixel offset with PackedDIBBitsOffset and puts the 14-byte
 * file header in front.
 */
#include "image_files.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/stat.h>
#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define ZEL_MAPPED_BLOCKS 1
#endif

namespace zel {
namespace {

// Every field read here lies at offsets 4 to 35, so a header shorter than these 40 bytes counts as
// unreadable.
constexpr std::uint32_t kInfoHeaderSize = 40;

void PutU16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void PutU32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t GetU32(const unsigned char* p) {
  // p[3] is widened before the shift by 24, because a byte of 0x80 or more promoted to int would
  // overflow there.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t GetU16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Replaced whole by SetLimits; read by LoadOptions and by the warning in LoadImageBlock.
Limits g_limits;
bool g_autoOrient = true;

void* BlockOf(void* context, std::uint32_t size) {
  auto* block = static_cast<ImageBlock*>(context);
  return block->Allocate(size) ? block->data() : nullptr;
}

readers::Options LoadOptions(bool keepBmp) {
  readers::Options options;
  options.maxPixels = g_limits.maxPixels;
  options.maxMemory = g_limits.maxMemory;
  options.bmpAsIs = keepBmp;
  options.autoOrient = g_autoOrient;
  return options;
}

// The pixel count of a packed DIB's header (its height may be negative).
std::uint64_t PixelsOf(const ImageBlock& block) {
  // Width and height sit at offsets 4 and 8. A negative height (rows stored top-down) counts by
  // its size and is negated in 64 bits, so INT32_MIN stays exact. For example, 6000 by -4000 gives
  // 24,000,000.
  if (block.size() < kInfoHeaderSize) return 0;
  const std::uint64_t width = GetU32(block.data() + 4);
  const auto height = static_cast<std::int32_t>(GetU32(block.data() + 8));
  return width * static_cast<std::uint64_t>(height < 0 ? -std::int64_t{height} : height);
}

#ifdef ZEL_MAPPED_BLOCKS
// From this size on a block is worth aligning to a huge page and asking for
// huge pages: a 36 MB picture then takes 18 page faults instead of 9000.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
#endif

}  // namespace

ImageBlock::~ImageBlock() { Free(); }

ImageBlock::ImageBlock(ImageBlock&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

ImageBlock& ImageBlock::operator=(ImageBlock&& other) noexcept {
  if (this != &other) {
    Free();
    base_ = std::exchange(other.base_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

// capacity_ is the span still mapped after Allocate trims it, so one munmap returns all of it.
void ImageBlock::Free() {
  if (!base_) return;
#ifdef ZEL_MAPPED_BLOCKS
  munmap(base_, capacity_);
#else
  ::operator delete(base_);
#endif
  base_ = nullptr;
  capacity_ = 0;
  size_ = 0;
}

bool ImageBlock::Allocate(std::uint32_t size) {
  Free();
  // The picture, then zeros to the end of its last word and one word more.
  const std::size_t wanted = (std::size_t{size} + 3) / 4 * 4 + 4;
#ifdef ZEL_MAPPED_BLOCKS
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Whole pages are mapped: size 10 gives wanted 16 (12, then one more word) and a capacity of
  // 4096.
  std::size_t capacity = (wanted + page - 1) / page * page;
  const bool huge = capacity >= kHugePage;
  // From 2 MiB on, the capacity is rounded to whole huge pages, and one huge page more is mapped
  // so that an aligned start lies somewhere inside the mapping.
  if (huge) capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
  // Fresh anonymous pages read as zero: nothing is cleared here.
  const std::size_t mapped = huge ? capacity + kHugePage : capacity;
  void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return false;
  auto* start = static_cast<unsigned char*>(m);
  if (huge) {
    const auto at = reinterpret_cast<std::uintptr_t>(start);
    // lead is the distance to the next 2 MiB boundary. A mapping 1 MiB past a boundary loses its
    // first 1 MiB here and the 1 MiB beyond capacity below; an aligned one keeps its start and
    // loses the whole spare page at its end.
    const std::size_t lead = (kHugePage - at % kHugePage) % kHugePage;
    if (lead) munmap(start, lead);
    if (kHugePage - lead) munmap(start + lead + capacity, kHugePage - lead);
    start += lead;
#ifdef MADV_HUGEPAGE
    madvise(start, capacity, MADV_HUGEPAGE);
#endif
  }
  base_ = start;
  capacity_ = capacity;
#else
  base_ = ::operator new(wanted, std::nothrow);
  if (!base_) return false;
  capacity_ = wanted;
  // operator new leaves memory uncleared, unlike fresh mappings, so the tail past size is zeroed
  // here.
  std::memset(static_cast<unsigned char*>(base_) + size, 0, wanted - size);
#endif
  size_ = size;
  return true;
}

void ImageBlock::MakeReadOnly() {
#ifdef ZEL_MAPPED_BLOCKS
  if (base_) mprotect(base_, capacity_, PROT_READ);
#endif
}

bool LoadImageBlock(const char* path, bool keepBmp, ImageBlock* block, std::string* error) {
  *block = ImageBlock();
  const readers::DibSink sink{BlockOf, block};
  // The block is reset again on failure, since the reader may have allocated it before stopping.
  if (!ReadImageFile(path, LoadOptions(keepBmp), sink, error)) {
    *block = ImageBlock();
    return false;
  }
  // Pillow's tiers: a warning from half the limit, a refusal above it.
  if (const std::uint64_t pixels = PixelsOf(*block); pixels > g_limits.maxPixels / 2)
    std::fprintf(stderr,
                 "zelexport: warning: %s holds %llu pixels, more than half the limit of %llu "
                 "(--max-pixels, ZEL_MAX_PIXELS)\n",
                 path, static_cast<unsigned long long>(pixels),
                 static_cast<unsigned long long>(g_limits.maxPixels));
  return true;
}

bool ParsePixelCount(const char* text, std::uint64_t* pixels) {
  if (!text || !*text) return false;
  std::uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    // v is rejected before multiplying unless v * 10 + 9 still fits in 64 bits. Signs, spaces and
    // empty text fail, zero is refused below, and leading zeros pass, so 007 gives 7.
    if (v > (~std::uint64_t{0} - 9) / 10) return false;
    v = v * 10 + static_cast<unsigned>(*p - '0');
  }
  if (v == 0) return false;
  *pixels = v;
  return true;
}

void SetAutoOrient(bool autoOrient) { g_autoOrient = autoOrient; }

bool ParseMemorySize(const char* text, std::uint64_t* bytes) {
  if (!text || !*text) return false;
  std::string digits(text);
  // Without a suffix the number means megabytes: 512 gives 512 << 20 = 536,870,912 bytes, and 2G
  // gives 2 << 30 = 2,147,483,648. A suffix alone leaves no digits and fails.
  unsigned shift = 20;
  const char unit = digits.back();
  if (unit == 'G' || unit == 'g' || unit == 'M' || unit == 'm') {
    shift = unit == 'G' || unit == 'g' ? 30 : 20;
    digits.pop_back();
  }
  std::uint64_t n = 0;
  // An n above the largest value that survives the shift is refused, so n << shift never loses
  // bits.
  if (!ParsePixelCount(digits.c_str(), &n) || n > (~std::uint64_t{0} >> shift)) return false;
  *bytes = n << shift;
  return true;
}

bool SetLimits(const std::string& maxPixels, const std::string& maxMemory, std::string* error) {
  // Starts from the defaults on each call and is stored only once both sources parse. A failure
  // therefore leaves g_limits as it was, and a limit given neither way goes back to its default.
  Limits limits;
  struct Source {
    const std::string& option;
    const char* optionName;
    const char* variable;
    bool (*parse)(const char*, std::uint64_t*);
    std::uint64_t* into;
    const char* needs;
  };
  const Source sources[] = {
      {maxPixels, "--max-pixels", "ZEL_MAX_PIXELS", ParsePixelCount, &limits.maxPixels,
       "a number of at least 1"},
      {maxMemory, "--max-memory", "ZEL_MAX_MEMORY", ParseMemorySize, &limits.maxMemory,
       "megabytes (a number of at least 1, or with G: gigabytes)"},
  };
  for (const Source& s : sources) {
    const char* fromEnvironment = std::getenv(s.variable);
    const bool optionGiven = !s.option.empty();
    // An empty variable is an unset one, as a shell's VAR= means.
    if (!optionGiven && (!fromEnvironment || !*fromEnvironment)) continue;
    const std::string text = optionGiven ? s.option : fromEnvironment;
    if (!s.parse(text.c_str(), s.into)) {
      *error = std::string(optionGiven ? s.optionName : s.variable) + " needs " + s.needs +
               ", not " + text;
      return false;
    }
    limits.given = true;
  }
  g_limits = limits;
  return true;
}

const Limits& CurrentLimits() { return g_limits; }

bool ReadImageFile(const char* path, const readers::Options& options, const readers::DibSink& sink,
                   std::string* error) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat info;
  bool ok = false;
  // Only regular files are read, since their size from fstat is handed to the reader; pipes and
  // directories fail. The file is closed on every path once it is open.
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = "not a regular file";
  } else {
    ok = readers::ReadImage(readers::Input::File(file, static_cast<std::uint64_t>(info.st_size)),
                            options, sink, error);
  }
  std::fclose(file);
  return ok;
}

std::uint32_t PackedDIBBitsOffset(const void* block, std::uint32_t size) {
  const auto* p = static_cast<const unsigned char*>(block);
  if (!p || size < kInfoHeaderSize) return 0;
  const std::uint32_t headerSize = GetU32(p);
  if (headerSize < kInfoHeaderSize || headerSize > size) return 0;
  // In the info header, the bit count is at offset 14, the compression at 16 and the number of
  // colours used at 32.
  const std::uint32_t bits = GetU16(p + 14);
  const std::uint32_t compression = GetU32(p + 16);
  const std::uint32_t used = GetU32(p + 32);
  std::uint64_t offset = headerSize;
  // Compression 3 (BI_BITFIELDS) with a 40-byte header puts three 4-byte channel masks before the
  // rows, so at 32 bits per pixel the offset is 52.
  if (headerSize == kInfoHeaderSize && compression == 3 && (bits == 16 || bits == 32)) offset += 12;
  // When no count is given, 1 to 8 bits per pixel imply a full palette: an 8-bit DIB with a
  // 40-byte header has its rows at 40 + 256 * 4 = 1064. The sum stays in 64 bits, so a huge count
  // cannot wrap.
  const std::uint64_t entries = used != 0 ? used : (bits >= 1 && bits <= 8 ? (1u << bits) : 0);
  offset += entries * 4;
  return offset <= size ? static_cast<std::uint32_t>(offset) : 0;
}

bool WritePackedDIBAsBmpFile(const char* path, const void* block, std::uint32_t size,
                             std::string* error) {
  const std::uint32_t bitsOffset = PackedDIBBitsOffset(block, size);
  if (bitsOffset == 0) {
    *error = "the image block has no readable header";
    return false;
  }
  // The file size is stored in 32 bits and must include the 14-byte header.
  if (std::uint64_t{size} + 14 > 0xFFFFFFFFu) {
    *error = "the image block is too large for a BMP file";
    return false;
  }
  unsigned char fileHeader[14];
  fileHeader[0] = 'B';
  fileHeader[1] = 'M';
  PutU32(fileHeader + 2, size + 14);
  PutU16(fileHeader + 6, 0);
  PutU16(fileHeader + 8, 0);
  // The offset counts from the start of the file, so the 1064 above becomes 1078.
  PutU32(fileHeader + 10, bitsOffset + 14);
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    *error = std::string("cannot create ") + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(fileHeader, 1, sizeof fileHeader, file) == sizeof fileHeader &&
            std::fwrite(block, 1, size, file) == size;
  // fclose is called first so that it always runs, and a failure to flush then counts as a write
  // error; a partly written file is then removed.
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) {
    std::remove(path);
    *error = std::string("cannot write ") + path;
  }
  return ok;
}

}  // namespace zel

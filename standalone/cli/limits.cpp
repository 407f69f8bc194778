/*
 * Turns the process-wide limits of zel::CurrentLimits into what the module is given: a pixel count
 * and whole megabytes, each capped at the largest Lingo integer. PresetModuleLimits hands both
 * values to a session as properties. LimitRefusal builds the message for a refused save by
 * checking the planned pictures against those same values.
 */
#include "cli/limits.h"

#include <algorithm>

#include "image_files.h"

namespace zelcli {

namespace {

constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
// The largest positive 32-bit integer, so each value fits the int32 properties.
constexpr std::uint64_t kLargestLingoInteger = 0x7FFFFFFF;

// What the module is handed: Lingo integers, the memory in whole megabytes.
std::uint64_t ModulePixels() {
  return std::min(zel::CurrentLimits().maxPixels, kLargestLingoInteger);
}
std::uint64_t ModuleMegabytes() {
  // At least 1, so a memory limit under one megabyte becomes 1 MB instead of 0.
  return std::clamp<std::uint64_t>(zel::CurrentLimits().maxMemory / kMegabyte, 1,
                                   kLargestLingoInteger);
}

// The packed block the module lays out for a picture: header, a full table
// at 8 bits or fewer, rows of whole words.
std::uint64_t BlockBytes(const PlannedImage& image) {
  // Rows are padded to 32-bit words; for example, width 10 at 24 bits gives (240+31)/32*4 = 32
  // bytes.
  const std::uint64_t stride =
      (static_cast<std::uint64_t>(image.width) * static_cast<unsigned>(image.bits) + 31) / 32 * 4;
  // A 4-byte entry for each of 2^bits colours; at 8 bits that is 1024 bytes.
  const std::uint64_t table = image.bits <= 8 ? 4u << image.bits : 0;
  return 40 + table + stride * static_cast<std::uint64_t>(image.height);
}

std::string Size(const PlannedImage& image) {
  return std::to_string(image.width) + " x " + std::to_string(image.height);
}

}  // namespace

bool ApplyLimits(const std::string& maxPixels, const std::string& maxMemory, std::string* error) {
  return zel::SetLimits(maxPixels, maxMemory, error);
}

void PresetModuleLimits(zelhost::Session& session) {
  session.PresetProperty("zelMaxPixels", static_cast<std::int32_t>(ModulePixels()));
  session.PresetProperty("zelMaxMemory", static_cast<std::int32_t>(ModuleMegabytes()));
}

// Names the first planned picture that exceeds a limit and skips pictures without a size; when
// none exceeds one, a general message names both limits.
std::string LimitRefusal(const PlannedImage* images, std::size_t count) {
  const std::uint64_t pixels = ModulePixels(), megabytes = ModuleMegabytes();
  for (std::size_t i = 0; i < count; ++i) {
    const PlannedImage& image = images[i];
    if (image.width < 1 || image.height < 1) continue;
    if (static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) > pixels)
      return "a picture of " + Size(image) + " pixels is more than the limit of " +
             std::to_string(pixels) + "; raise it with --max-pixels or ZEL_MAX_PIXELS";
    const std::uint64_t bytes = BlockBytes(image);
    if (bytes > megabytes * kMegabyte)
      return "a picture of " + Size(image) + " pixels at " + std::to_string(image.bits) +
             " bits needs " + std::to_string((bytes + kMegabyte - 1) / kMegabyte) +
             " MB, more than the memory limit of " + std::to_string(megabytes) +
             " MB; raise it with --max-memory or ZEL_MAX_MEMORY";
  }
  return "a picture the save makes is over the limits of " + std::to_string(pixels) +
         " pixels or " + std::to_string(megabytes) +
         " MB (--max-pixels or ZEL_MAX_PIXELS, --max-memory or ZEL_MAX_MEMORY)";
}

}  // namespace zelcli

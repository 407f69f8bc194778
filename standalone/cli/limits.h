// The limits on pictures: --max-pixels and --max-memory (or ZEL_MAX_PIXELS
// and ZEL_MAX_MEMORY) bound what the readers take and, as the module's
// zelMaxPixels and zelMaxMemory, every picture the module makes.
#pragma once
#include <cstdint>
#include <string>

#include "host_session.h"

namespace zelcli {

// Checks and sets the limits before any file is read (image_files.h
// SetLimits): the options as given, empty when not. False with *error.
bool ApplyLimits(const std::string& maxPixels, const std::string& maxMemory, std::string* error);

// Every instance the session makes from now on takes the limits as its
// zelMaxPixels and zelMaxMemory.
void PresetModuleLimits(zelhost::Session& session);

// One picture a save makes: its size and bits per pixel.
struct PlannedImage {
  std::int64_t width, height;
  int bits;
};
// Why the module refused a save with its error 3 (a picture over its limits):
// the first of the pictures, in the order the save makes them, that is over
// one, and how to raise that limit; both limits when none of them is.
std::string LimitRefusal(const PlannedImage* images, std::size_t count);

}  // namespace zelcli

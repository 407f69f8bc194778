// The PNM writer, and pieces of it reachable on their own for tests.
#pragma once

#include "image/dib.h"

namespace zel {

// PNM takes the extension of the kind it writes: PnmFileName gives that name
// (false when it does not fit), WritePnmTo writes to exactly the path given,
// WritePnmFile does both.
Result WritePnmFile(const char* fileName, const BitmapInfoHeader* image, int binary);
bool PnmFileName(const char* fileName, const BitmapInfoHeader* image, char* out);
Result WritePnmTo(const char* path, const BitmapInfoHeader* image, int binary);

// fileName with its extension replaced by newExtension (dot included):
// drive, directory and base name stay, a name without an extension gains
// one. out holds 260 characters. False when the result would not fit.
bool ReplaceExtension(const char* fileName, const char* newExtension, char* out);

}  // namespace zel

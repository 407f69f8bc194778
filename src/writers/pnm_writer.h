// The PNM writer, and pieces of it reachable on their own for tests.
#pragma once

#include "image/dib.h"
#include "writers/out_file.h"

namespace zel {

Result WritePnmFile(OutFile& out, const BitmapInfoHeader* image, int binary);
// PNM's file takes the extension of the kind it writes: fileName with that
// extension, into out (kMaxPath characters); false when it does not fit.
bool PnmFileName(const char* fileName, const BitmapInfoHeader* image, char* out);

// fileName with its extension replaced by newExtension (dot included):
// drive, directory and base name stay, a name without an extension gains
// one. out holds 260 characters. False when the result would not fit.
bool ReplaceExtension(const char* fileName, const char* newExtension, char* out);

}  // namespace zel

// writers/: one file writer per format; none sees transforms/.
// The writers that WriteImageFile dispatches to, one header each. Each takes
// the output (out_file.h), a locked image it only reads, and its options,
// encodes into the output and answers a Result. No writer creates, closes or
// removes a file: WriteImageFile opens the output, closes it and settles the
// target (save_target.h).
#pragma once
#include "writers/bmp_writer.h"
#include "writers/icon_writer.h"
#include "writers/jpeg_writer.h"
#include "writers/pcx_writer.h"
#include "writers/png_writer.h"
#include "writers/pnm_writer.h"
#include "writers/tga_writer.h"
#include "writers/tiff_writer.h"

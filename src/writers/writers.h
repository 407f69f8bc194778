// writers/: one file writer per format; none sees transforms/.
// The writers that WriteImageFile dispatches to, one header each. Each takes
// the file name, a locked image it only reads, and its options, and answers a
// Result.
#pragma once
#include "writers/bmp_writer.h"
#include "writers/icon_writer.h"
#include "writers/jpeg_writer.h"
#include "writers/pcx_writer.h"
#include "writers/png_writer.h"
#include "writers/pnm_writer.h"
#include "writers/tga_writer.h"
#include "writers/tiff_writer.h"

// writers/: one file writer per format; none sees transforms/.
// The writers that WriteImageFile dispatches to, one header each. Each takes
// the file name, a locked image it only reads, and its options, writes to
// exactly the path it is given and answers a Result; what becomes of the file
// on failure is WriteImageFile's decision.
#pragma once
#include "writers/bmp_writer.h"
#include "writers/icon_writer.h"
#include "writers/jpeg_writer.h"
#include "writers/pcx_writer.h"
#include "writers/png_writer.h"
#include "writers/pnm_writer.h"
#include "writers/tga_writer.h"
#include "writers/tiff_writer.h"

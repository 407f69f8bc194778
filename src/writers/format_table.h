// The table of file-name extensions, descriptions and format codes, and the
// dispatch of an image to the writer of its format.
#pragma once
#include <array>
#include <cstdint>

#include "writers/options.h"
#include "image/dib.h"

namespace zel {

struct FormatRow {
  char extension[8];
  char description[80];
  std::int32_t code;
};

enum FormatCode : std::int32_t {
  kFormatByExtension = 0,
  kFormatBmp = 1,
  kFormatGif = 2,
  kFormatJpeg = 3,
  kFormatPcx = 4,
  kFormatPng = 5,
  kFormatTga = 6,
  kFormatIcon = 34,
  kFormatCursor = 35,
  kFormatPnm = 36,
  kFormatTiff = 44,
};

inline constexpr std::array<FormatRow, 41> kFormatTable{{
    {"BMP", "MS Windows Bitmap", 1},
    {"DIB", "MS Windows Bitmap", 1},
    {"RLE", "MS Windows Compressed Bitmap", 1},
    {"PCX", "ZSoft Paintbrush", 4},
    {"PCC", "ZSoft Clipping", 4},
    {"GIF", "Compuserve GIF", 2},
    {"JPG", "JPEG JFIF Compliant", 3},
    {"JPE", "JPEG Compliant", 3},
    {"JPEG", "JPEG Compliant", 3},
    {"JIF", "JPEG Compliant", 3},
    {"FLC", "Autodesk Animator Pro Flic", 13},
    {"FLI", "Autodesk Animator Flic", 14},
    {"CEL", "Autodesk Animator Pro Flic", 13},
    {"AVI", "MS Windows Video", 15},
    {"PAL", "Microsoft RIFF Palette", 18},
    {"PAL", "JASC Paintshop Pro Palette", 19},
    {"PAL", "Lview Palette", 20},
    {"PAL", "Fastgraph Palette", 28},
    {"PAL", "Autodesk Animator Palette", 27},
    {"PAL", "768 byte RGB Dump", 26},
    {"PAL", "RGB Text File", 29},
    {"PAL", "RGBQUAD/PALETTENTRY Dump", 24},
    {"PAL", "VFW Palette", 23},
    {"PAL", "Thumbnail Plus Palette", 21},
    {"PAL", "Dr. Halo Palette", 22},
    {"H", "C/C++ header Palette", 30},
    {"HPP", "C++ header Palette", 30},
    {"PAS", "Delphi/Pascal Unit Palette", 31},
    {"COL", "Autodesk Animator Pro Palette", 25},
    {"CMP", "GIF Construction Set Palette", 32},
    {"ICO", "MicroSoft Icon Resource", 34},
    {"CUR", "MicroSoft Cursor Resource", 35},
    {"ANI", "MicroSoft Animated Cursor/Icon", 17},
    {"PNM", "Any Portable Bitmap", 36},
    {"PBM", "Portable Bitmap", 36},
    {"PGM", "Portable Greymap", 36},
    {"PPM", "Portable Pixmap", 36},
    {"DCX", "Intel MultiPCX", 16},
    {"PNG", "Portable Network Graphic", 5},
    {"TGA", "Targa", 6},
    {"TIF", "Tagged Image File Format", 44},
}};

// One row per format that has a writer: its code, the Lingo symbol by which
// the save methods and the Save As list name it (null: none; TGA and TIFF
// are reached by extension only), and its writer, which takes the file name,
// the image and the options and picks what it needs of them.
using FormatWriter = Result (*)(const char* fileName, const BitmapInfoHeader* image,
                                std::int32_t formatCode, const ExportOptions& options);
struct WriterRow {
  std::int32_t code;
  const char* symbol;
  FormatWriter write;
};
extern const WriterRow kWriters[9];

// The row of a format code; null for a format without a writer.
const WriterRow* FindWriter(std::int32_t code);

// The record through which the pipeline hands an image to WriteImageFile.
struct ImageHolder {
  BitmapInfoHeader* image;
};

// True and *code set when a row matches the extension (a leading '.'
// skipped); false and *code untouched otherwise.
[[nodiscard]] bool LookupFormatCode(const char* extension, std::int32_t* code);

Result WriteImageFile(const char* fileName, const ImageHolder* holder, std::int32_t formatCode,
                   const ExportOptions& options);

}  // namespace zel

// The format registry: one row per format with a writer (kFormats), and the
// extension list that names every format the module recognises
// (kFormatTable), writer or not.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/dib.h"
#include "platform/file.h"
#include "writers/options.h"
#include "writers/out_file.h"

namespace zel {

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

// One extension of a format. The list keeps formats without a writer (GIF,
// the palettes, the animations) so that their names answer "no writer"
// rather than "unknown format", and its order is the order in which the
// first three letters are matched and the Save As list shows a format's
// patterns.
struct ExtensionRow {
  char extension[8];
  char description[80];
  std::int32_t code;
};

inline constexpr std::array<ExtensionRow, 41> kFormatTable{{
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

// How a property of a format is read and set from Lingo.
enum class OptionKind {
  Integer,          // min..max
  Boolean,          // #TRUE / #FALSE, stored 1 / 0
  Compression,      // #zelUncompressed / #zelRLE, stored 0 / 1
  TiffCompression,  // a TIFF compression symbol; min is the depth it governs
  Point,            // two fields, x then y, each clamped to 255
  MaskMode,         // #zelICONoMask / #zelICOPoint / #zelICOColor, stored 0..2
  MaskIndex,        // up to 255; below 0 stored as -1
  Colour,           // an RgbQuad field, set from a list of 3 or 4 parts
  SizeList,         // an IconSizeList field, set from a list of integers min..max
  ScalingMethod,    // #zelBilinear / #zelAreaAverage (an instance property)
};

// An option of a format: the Lingo property that reads and sets it, its kind,
// its range (Integer), its creation value (a Point's for both coordinates; a
// Colour's is black) and the field of ExportOptions it lives in.
struct OptionRow {
  const char* symbol;
  OptionKind kind;
  std::int32_t min, max;
  std::int32_t initial;
  std::size_t field;
};

// Bit-depth sets, one bit per depth.
constexpr std::uint64_t DepthBit(unsigned bits) { return std::uint64_t{1} << bits; }
inline constexpr std::uint64_t kEveryDepth =
    DepthBit(1) | DepthBit(4) | DepthBit(8) | DepthBit(16) | DepthBit(24) | DepthBit(32);

// A writer takes the output, the image and the options and picks what it
// needs of them.
using FormatWriter = Result (*)(OutFile& out, const BitmapInfoHeader* image,
                                std::int32_t formatCode, const ExportOptions& options);

// One format with a writer: its code, the Lingo symbol by which the save
// methods and the Save As list name it (null: none; TGA and TIFF are reached
// by extension only), its description, writer, accepted depths, options, and
// how its file is opened (ReadWrite for a writer whose library may read back
// what it wrote). Its extensions are its code's rows of kFormatTable. What
// becomes of the file on failure is the same for every format
// (save_target.h): the user's file stays as it was.
struct FormatEntry {
  std::int32_t code;
  const char* symbol;
  const char* description;
  FormatWriter write;
  std::uint64_t depths;  // DepthBit of each depth the writer takes
  std::span<const OptionRow> options;
  FileAccess access = FileAccess::Write;
};

extern const FormatEntry kFormats[9];

// The row of a format code; null for a format without a writer.
const FormatEntry* FindFormat(std::int32_t code);

// Every option of every format, in registry order: a flat index for callers
// that keep one value per option (the instance's property symbols).
std::size_t OptionCount();
const OptionRow& OptionAt(std::size_t index);

// The field of an option in an options record.
inline std::int32_t* OptionField(ExportOptions& options, const OptionRow& row) {
  return reinterpret_cast<std::int32_t*>(reinterpret_cast<char*>(&options) + row.field);
}
inline RgbQuad* OptionColour(ExportOptions& options, const OptionRow& row) {
  return reinterpret_cast<RgbQuad*>(reinterpret_cast<char*>(&options) + row.field);
}

// The record through which the pipeline hands an image to WriteImageFile.
struct ImageHolder {
  BitmapInfoHeader* image;
};

// True and *code set when a row matches the extension (a leading '.'
// skipped); false and *code untouched otherwise.
[[nodiscard]] bool LookupFormatCode(const char* extension, std::int32_t* code);

// The one place where a save's file is made: opens the output beside the
// target (or on it, save_target.h), has the format's writer encode into it,
// closes it and settles the target by the outcome. PNM's file takes the
// extension of the kind it writes.
Result WriteImageFile(const char* fileName, const ImageHolder* holder, std::int32_t formatCode,
                      const ExportOptions& options);

}  // namespace zel

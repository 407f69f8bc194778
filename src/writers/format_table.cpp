/*
 * Maps a save request to a file: a format code, given directly or found from the file name's
 * extension, picks a row of kFormats whose writer is called with the options it needs. The small
 * Write* adapters turn ExportOptions fields into each writer's own arguments. The OptionRow
 * arrays, built by macros from ExportOptions field names and offsets, describe each format's
 * settable properties, and OptionCount and OptionAt walk them as one flat list. WriteImageFile
 * resolves the code, opens the save target, runs the writer and settles the target.
 */
#include "writers/format_table.h"

#include <cstddef>

#include "platform/path.h"
#include "writers/icon_sizes.h"
#include "writers/out_file.h"
#include "writers/save_target.h"
#include "writers/tga_writer.h"
#include "writers/writers.h"

namespace zel {

namespace {

// Only ASCII a-z are folded; every other byte, non-ASCII included, compares as it is.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Extensions agree in their first three characters, case aside; a shorter one
// must end where the other does.
bool ExtensionMatches(const char* row, const char* ext) {
  // At most three characters are compared, so 'jpeg' matches the row 'JPE' and 'tiff' matches
  // 'TIF'; at the first terminator the match holds only if both end there, so 'H' does not match
  // 'hpp'.
  for (int i = 0; i < 3; ++i) {
    if (row[i] == '\0' || ext[i] == '\0') return row[i] == ext[i];
    if (UpperAscii(row[i]) != UpperAscii(ext[i])) return false;
  }
  return true;
}

}  // namespace

bool LookupFormatCode(const char* extension, std::int32_t* code) {
  // Only one leading dot is skipped, and the first matching row in kFormatTable order wins, so any
  // '.pal' resolves to the first PAL row's code.
  if (extension[0] == '.') ++extension;
  for (const ExtensionRow& row : kFormatTable) {
    if (ExtensionMatches(row.extension, extension)) {
      *code = row.code;
      return true;
    }
  }
  return false;
}

namespace {

// The writers' own arguments, out of the options.
Result WriteBmp(OutFile& out, const BitmapInfoHeader* image, std::int32_t, const ExportOptions& o) {
  // RLE is asked for only at 4 or 8 bits with the option set; every other depth gets 0.
  const unsigned bits = image->biBitCount;
  return WriteBmpFile(out, image,
                      (bits == 4 || bits == 8) && o.zelBMPIndexedCompression != 0 ? 1 : 0);
}
Result WriteJpeg(OutFile& out, const BitmapInfoHeader* image, std::int32_t,
                 const ExportOptions& o) {
  return WriteJpegFile(out, image, o.zelJPGCompressRate, o.zelJPGUseGrayScale ? 1 : 0);
}
Result WritePcx(OutFile& out, const BitmapInfoHeader* image, std::int32_t, const ExportOptions& o) {
  return WritePcxFile(out, image, static_cast<unsigned>(o.zelThreads));
}
Result WritePng(OutFile& out, const BitmapInfoHeader* image, std::int32_t, const ExportOptions& o) {
  return WritePngFile(out, image, o.zelPNGInterlace ? 1 : 0, o.zelPNGCompressRate,
                      static_cast<unsigned>(o.zelThreads));
}
Result WriteTga(OutFile& out, const BitmapInfoHeader* image, std::int32_t, const ExportOptions& o) {
  return WriteTgaFile(out, image, TgaFlagsFromOptions(o));
}
Result WriteIcon(OutFile& out, const BitmapInfoHeader* image, std::int32_t code,
                 const ExportOptions& o) {
  // The format code is passed on because kFormats uses this one adapter for both the icon and the
  // cursor rows.
  return WriteIconOrCursor(out, image, code, o);
}
Result WritePnm(OutFile& out, const BitmapInfoHeader* image, std::int32_t, const ExportOptions& o) {
  return WritePnmFile(out, image, o.zelPNMUseBinVersion ? 1 : 0);
}
Result WriteTiff(OutFile& out, const BitmapInfoHeader* image, std::int32_t,
                 const ExportOptions& o) {
  const unsigned bits = image->biBitCount;
  // The setting is chosen by depth: 1 bit takes the mono one, 4 and 8 bits the indexed one, deeper
  // images the true-colour one.
  const std::int32_t compression = bits == 1   ? o.zelTIFFMonoCompression
                                   : bits <= 8 ? o.zelTIFFIndexedCompression
                                               : o.zelTIFFTrueColorCompression;
  return WriteTiffFile(out, image, compression, o.zelTIFFJpegCompressRate,
                       o.zelTIFFDeflateCompressRate);
}

}  // namespace

namespace {

// Each row takes its Lingo symbol from the field name itself and its field from offsetof, so
// renaming a field renames the property; ZEL_POINT records only the x field, and y is found four
// bytes after it, as the static_asserts below hold.
#define ZEL_OPTION(name, kind, min, max, initial) \
  OptionRow { #name, OptionKind::kind, min, max, initial, offsetof(ExportOptions, name) }
// A point's property names its two fields, x then y.
#define ZEL_POINT(symbol, fieldX) \
  OptionRow { symbol, OptionKind::Point, 0, 0, 0, offsetof(ExportOptions, fieldX) }

constexpr OptionRow kBmpOptions[] = {
    ZEL_OPTION(zelBMPIndexedCompression, Compression, 0, 0, 0),
};
constexpr OptionRow kJpegOptions[] = {
    ZEL_OPTION(zelJPGCompressRate, Integer, 0, 100, 75),
    ZEL_OPTION(zelJPGUseGrayScale, Boolean, 0, 0, 0),
};
constexpr OptionRow kPngOptions[] = {
    ZEL_OPTION(zelPNGCompressRate, Integer, 0, 9, 7),
    ZEL_OPTION(zelPNGInterlace, Boolean, 0, 0, 0),
};
constexpr OptionRow kTgaOptions[] = {
    ZEL_OPTION(zelTGACompression, Compression, 0, 0, 0),
    ZEL_OPTION(zelTGASwapX, Boolean, 0, 0, 0),
    ZEL_OPTION(zelTGASwapY, Boolean, 0, 0, 0),
};
// The cursor writer shares the icon's options.
constexpr OptionRow kIconOptions[] = {
    ZEL_OPTION(zelICOWin31Strict, Boolean, 0, 0, 0),
    ZEL_OPTION(zelICOGenerateTranMask, MaskMode, 0, 0, kMaskNone),
    ZEL_POINT("zelICOTranPoint", zelICOTranPointX),
    ZEL_OPTION(zelICOTranMaskIndex, MaskIndex, 0, 0, 0),
    ZEL_OPTION(zelICOTranMaskRGB, Colour, 0, 0, 0),
    ZEL_OPTION(zelICOGenerateXorMask, MaskMode, 0, 0, kMaskNone),
    ZEL_POINT("zelICOXorPoint", zelICOXorPointX),
    ZEL_OPTION(zelICOXorMaskIndex, MaskIndex, 0, 0, 0),
    ZEL_OPTION(zelICOXorMaskRGB, Colour, 0, 0, 0),
    ZEL_OPTION(zelICOSizes, SizeList, kIconSizeMin, kIconSizeMax, 0),
};
constexpr OptionRow kCursorOptions[] = {
    ZEL_POINT("zelCURHotspot", zelCURHotspotX),
};
constexpr OptionRow kPnmOptions[] = {
    ZEL_OPTION(zelPNMUseBinVersion, Boolean, 0, 0, 1),
};
// For these rows min holds the depth the setting governs (8, 1, 24), the same split WriteTiff
// makes by biBitCount.
constexpr OptionRow kTiffOptions[] = {
    ZEL_OPTION(zelTIFFIndexedCompression, TiffCompression, 8, 0, kTiffUncompressed),
    ZEL_OPTION(zelTIFFMonoCompression, TiffCompression, 1, 0, kTiffUncompressed),
    ZEL_OPTION(zelTIFFTrueColorCompression, TiffCompression, 24, 0, kTiffUncompressed),
    ZEL_OPTION(zelTIFFJpegCompressRate, Integer, 0, 100, 75),
    ZEL_OPTION(zelTIFFDeflateCompressRate, Integer, 0, 9, 7),
};

#undef ZEL_OPTION
#undef ZEL_POINT

// The point fields are x then y, side by side.
static_assert(offsetof(ExportOptions, zelCURHotspotY) ==
              offsetof(ExportOptions, zelCURHotspotX) + 4);
static_assert(offsetof(ExportOptions, zelICOTranPointY) ==
              offsetof(ExportOptions, zelICOTranPointX) + 4);
static_assert(offsetof(ExportOptions, zelICOXorPointY) ==
              offsetof(ExportOptions, zelICOXorPointX) + 4);

}  // namespace

// In ascending code order: the Save As list shows the formats in this order.
const FormatEntry kFormats[9] = {
    {kFormatBmp, "zelBMP", "MS Windows Bitmap", WriteBmp, kEveryDepth, kBmpOptions},
    {kFormatJpeg, "zelJPG", "JPEG JFIF Compliant", WriteJpeg, kEveryDepth, kJpegOptions},
    {kFormatPcx, "zelPCX", "ZSoft Paintbrush", WritePcx, kEveryDepth, {}},
    {kFormatPng, "zelPNG", "Portable Network Graphic", WritePng, kEveryDepth, kPngOptions},
    {kFormatTga, nullptr, "Targa", WriteTga, kEveryDepth, kTgaOptions},
    {kFormatIcon, "zelICO", "MicroSoft Icon Resource", WriteIcon, kEveryDepth, kIconOptions},
    {kFormatCursor, "zelCUR", "MicroSoft Cursor Resource", WriteIcon, kEveryDepth, kCursorOptions},
    {kFormatPnm, "zelPNM", "Any Portable Bitmap", WritePnm, kEveryDepth, kPnmOptions},
    {kFormatTiff, nullptr, "Tagged Image File Format", WriteTiff, kEveryDepth, kTiffOptions,
     FileAccess::ReadWrite},
};

// A linear scan of kFormats; codes listed only in kFormatTable, such as GIF's 2 or a palette's,
// give null.
const FormatEntry* FindFormat(std::int32_t code) {
  for (const FormatEntry& row : kFormats)
    if (row.code == code) return &row;
  return nullptr;
}

std::size_t OptionCount() {
  std::size_t count = 0;
  for (const FormatEntry& row : kFormats) count += row.options.size();
  return count;
}

// Walks the rows subtracting each row's option count: index 3 passes BMP's one option and JPEG's
// two, skips PCX's none and lands on PNG's first, zelPNGCompressRate.
const OptionRow& OptionAt(std::size_t index) {
  for (const FormatEntry& row : kFormats) {
    if (index < row.options.size()) return row.options[index];
    index -= row.options.size();
  }
  return kFormats[0].options[0];  // callers stay below OptionCount()
}

Result WriteImageFile(const char* fileName, const ImageHolder* holder, std::int32_t formatCode,
                      const ExportOptions& options) {
  // A missing holder, image or file name all give NoSourceImage, before any file is touched.
  if (!holder || !holder->image) return Result::NoSourceImage;
  if (!fileName) return Result::NoSourceImage;
  // By extension, a SplitPath failure gives NameTooLong and an unlisted extension
  // UnknownExtension; a listed one without a writer, such as .gif, gets past this and gives
  // NoWriter below.
  if (formatCode == kFormatByExtension) {
    PathParts parts;
    if (!SplitPath(fileName, &parts)) return Result::NameTooLong;
    if (!LookupFormatCode(parts.ext, &formatCode)) return Result::UnknownExtension;
  }
  const FormatEntry* row = FindFormat(formatCode);
  if (!row) return Result::NoWriter;
  // The PNM name is built in this buffer, and fileName points at it for the rest of the function.
  char pnmName[kMaxPath];
  if (formatCode == kFormatPnm) {
    if (!PnmFileName(fileName, holder->image, pnmName)) return Result::NameTooLong;
    fileName = pnmName;
  }
  SaveTarget target;
  const Result opened = OpenSaveTarget(fileName, &target);
  if (opened != Result::Ok) return opened;
  OutFile out;
  // The file is opened with the row's access, which is ReadWrite only for TIFF.
  out.Open(target.writeTo, row->access);
  // The writer's result goes through out.Finish, and what comes back decides how SettleSaveTarget
  // settles the target.
  const Result written = out.Finish(row->write(out, holder->image, formatCode, options));
  return SettleSaveTarget(target, written);
}

}  // namespace zel

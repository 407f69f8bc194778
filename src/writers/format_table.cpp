#include "writers/format_table.h"

#include "platform/path.h"
#include "writers/tga_writer.h"
#include "writers/writers.h"

namespace zel {

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Extensions agree in their first three characters, case aside; a shorter one
// must end where the other does.
bool ExtensionMatches(const char* row, const char* ext) {
  for (int i = 0; i < 3; ++i) {
    if (row[i] == '\0' || ext[i] == '\0') return row[i] == ext[i];
    if (UpperAscii(row[i]) != UpperAscii(ext[i])) return false;
  }
  return true;
}

}  // namespace

bool LookupFormatCode(const char* extension, std::int32_t* code) {
  if (extension[0] == '.') ++extension;
  for (const FormatRow& row : kFormatTable) {
    if (ExtensionMatches(row.extension, extension)) {
      *code = row.code;
      return true;
    }
  }
  return false;
}

namespace {

// The writers' own arguments, out of the options.
Result WriteBmp(const char* fileName, const BitmapInfoHeader* image, std::int32_t,
                const ExportOptions& o) {
  const unsigned bits = image->biBitCount;
  return WriteBmpFile(fileName, image, (bits == 4 || bits == 8) && o.zelBMPIndexedCompression != 0 ? 1 : 0);
}
Result WriteJpeg(const char* fileName, const BitmapInfoHeader* image, std::int32_t,
                 const ExportOptions& o) {
  return WriteJpegFile(fileName, image, o.zelJPGCompressRate, o.zelJPGUseGrayScale ? 1 : 0);
}
Result WritePcx(const char* fileName, const BitmapInfoHeader* image, std::int32_t,
                const ExportOptions&) {
  return WritePcxFile(fileName, image);
}
Result WritePng(const char* fileName, const BitmapInfoHeader* image, std::int32_t,
                const ExportOptions& o) {
  return WritePngFile(fileName, image, o.zelPNGInterlace ? 1 : 0, o.zelPNGCompressRate);
}
Result WriteTga(const char* fileName, const BitmapInfoHeader* image, std::int32_t,
                const ExportOptions& o) {
  return WriteTgaFile(fileName, TgaFlagsFromOptions(o), image);
}
Result WriteIcon(const char* fileName, const BitmapInfoHeader* image, std::int32_t code,
                 const ExportOptions& o) {
  return WriteIconFile(fileName, image, code, o);
}
Result WritePnm(const char* fileName, const BitmapInfoHeader* image, std::int32_t,
                const ExportOptions& o) {
  return WritePnmFile(fileName, image, o.zelPNMUseBinVersion ? 1 : 0);
}
Result WriteTiff(const char* fileName, const BitmapInfoHeader* image, std::int32_t,
                 const ExportOptions& o) {
  const unsigned bits = image->biBitCount;
  const std::int32_t compression = bits == 1   ? o.zelTIFFMonoCompression
                                   : bits <= 8 ? o.zelTIFFIndexedCompression
                                               : o.zelTIFFTrueColorCompression;
  return WriteTiffFile(fileName, image, compression, o.zelTIFFJpegCompressRate,
                       o.zelTIFFDeflateCompressRate);
}

}  // namespace

const WriterRow kWriters[9] = {
    {kFormatBmp, "zelBMP", WriteBmp},     {kFormatJpeg, "zelJPG", WriteJpeg},
    {kFormatPcx, "zelPCX", WritePcx},     {kFormatPng, "zelPNG", WritePng},
    {kFormatTga, nullptr, WriteTga},      {kFormatIcon, "zelICO", WriteIcon},
    {kFormatCursor, "zelCUR", WriteIcon}, {kFormatPnm, "zelPNM", WritePnm},
    {kFormatTiff, nullptr, WriteTiff},
};

const WriterRow* FindWriter(std::int32_t code) {
  for (const WriterRow& row : kWriters)
    if (row.code == code) return &row;
  return nullptr;
}

Result WriteImageFile(const char* fileName, const ImageHolder* holder, std::int32_t formatCode,
                      const ExportOptions& options) {
  if (!holder || !holder->image) return Result::NoSourceImage;
  if (formatCode == kFormatByExtension) {
    PathParts parts;
    SplitPath(fileName, &parts);
    if (!LookupFormatCode(parts.ext, &formatCode)) return Result::UnknownExtension;
  }
  const WriterRow* row = FindWriter(formatCode);
  if (!row) return Result::NoWriter;
  return row->write(fileName, holder->image, formatCode, options);
}

}  // namespace zel

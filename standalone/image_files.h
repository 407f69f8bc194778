// Image files as the stand-alone host reads and writes them: bitmap members
// are made from BMP, PNG and JPEG files, and the clipboard's image can be
// written out as a BMP file.
#pragma once
#include <cstdint>
#include <string>

namespace zel {

// Reads an image file into a packed DIB (header, masks, colour table, rows
// bottom-up). The kind of file is told by its first bytes, not its name.
//  - BMP: the file minus its 14-byte file header, byte for byte, whatever
//    the header says (the module judges what it accepts).
//  - PNG: palette images become indexed DIBs of their bit depth (2 bits
//    widened to 4); grey becomes 8 bits with the identity grey table, RGB
//    24 bits, RGBA (and grey with alpha) 32 bits.
//  - JPEG: 24 bits, or 8-bit grey for a one-channel file.
// False with a message in *error (without the path) when the file cannot
// be read or decoded.
bool LoadImageAsPackedDIB(const char* path, std::string* packed, std::string* error);

// Offset of the pixel rows from the start of a packed DIB, found from its
// header alone; 0 when the header is too short or names an impossible layout.
std::uint32_t PackedDIBBitsOffset(const void* block, std::uint32_t size);

// Writes a packed DIB as a BMP file: a 14-byte file header ("BM", the file
// size, two zero words, the offset of the pixel rows) and then the block's
// bytes unchanged. False with a message in *error on failure.
bool WritePackedDIBAsBmpFile(const char* path, const void* block, std::uint32_t size,
                             std::string* error);

}  // namespace zel

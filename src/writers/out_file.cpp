#include "writers/out_file.h"

#include <cstring>

#include "platform/memory.h"

namespace zel {

OutFile::~OutFile() {
  if (file_) FileClose(file_);
  ScratchFree(buffer_);
}

bool OutFile::Create(const char* path, FileAccess access) {
  file_ = FileCreate(path, access);
  if (!file_) return false;
  buffer_ = static_cast<std::uint8_t*>(ScratchAlloc(kBufferSize));
  // Without a buffer every put goes straight to the file: slower, still correct.
  used_ = 0;
  position_ = 0;
  ok_ = true;
  return true;
}

bool OutFile::Flush() {
  if (used_ > 0) {
    if (ok_ && !FileWrite(file_, buffer_, used_)) ok_ = false;
    used_ = 0;
  }
  return ok_;
}

void OutFile::PutBytes(const void* data, std::size_t size) {
  position_ += static_cast<std::int64_t>(size);
  if (!ok_ || size == 0) return;
  if (buffer_ && used_ + size <= kBufferSize) {
    std::memcpy(buffer_ + used_, data, size);
    used_ += size;
    return;
  }
  if (!Flush()) return;
  if (buffer_ && size < kBufferSize / 2) {
    std::memcpy(buffer_, data, size);
    used_ = size;
    return;
  }
  if (!FileWrite(file_, data, size)) ok_ = false;
}

void OutFile::PutU8(std::uint8_t v) {
  if (buffer_ && used_ < kBufferSize) {
    buffer_[used_++] = v;
    ++position_;
    return;
  }
  PutBytes(&v, 1);
}

void OutFile::PutU16LE(std::uint16_t v) {
  std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  PutBytes(b, 2);
}

void OutFile::PutU32LE(std::uint32_t v) {
  std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                       static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  PutBytes(b, 4);
}

bool OutFile::SeekTo(std::int64_t offset) {
  if (!Flush()) return false;
  if (!FileSeek(file_, offset, SeekFrom::Begin)) ok_ = false;
  else position_ = offset;
  return ok_;
}

bool OutFile::Close() {
  if (!file_) return false;
  Flush();
  if (!FileClose(file_)) ok_ = false;
  file_ = nullptr;
  ScratchFree(buffer_);
  buffer_ = nullptr;
  return ok_;
}

}  // namespace zel

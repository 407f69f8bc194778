/*
 * Buffers a writer's bytes and creates the file only when bytes must reach it, so a writer that
 * fails before any flush leaves no file. Each put advances the position even after a failure,
 * while ok_ stays false once a create, write, seek, read or close fails. Seek, read and size flush
 * first, so the file matches the position. Finish folds the writer's answer and the output's state
 * into one Result.
 */
#include "writers/out_file.h"

#include <cstring>

#include "platform/memory.h"

namespace zel {

OutFile::~OutFile() {
  if (file_) (void)FileClose(file_);
  ScratchFree(buffer_);
}

void OutFile::Open(const char* path, FileAccess access) {
  access_ = access;
  const std::size_t n = path ? std::strlen(path) : 0;
  // A null path leaves ok_ false without flagging a create failure; only a path too long for path_
  // counts as one.
  ok_ = path && n < sizeof path_;
  createFailed_ = path && !ok_;
  if (ok_) std::memcpy(path_, path, n + 1);
}

bool OutFile::EnsureFile() {
  if (file_) return true;
  // Once closed, the output takes nothing more.
  if (!ok_ || created_) return false;
  file_ = FileCreate(path_, access_);
  if (!file_) {
    ok_ = false;
    createFailed_ = true;
    return false;
  }
  created_ = true;
  return true;
}

bool OutFile::Flush() {
  if (used_ > 0) {
    if (ok_ && (!EnsureFile() || !FileWrite(file_, buffer_, used_))) ok_ = false;
    // The buffer is emptied even on failure, so later puts never resend its bytes.
    used_ = 0;
  }
  return ok_;
}

void OutFile::PutBytes(const void* data, std::size_t size) {
  position_ += static_cast<std::int64_t>(size);
  if (!ok_ || size == 0) return;
  if (!bufferTried_) {
    // Taken at the first byte, after the writer's own working memory. Without
    // it every put goes straight to the file: slower, still correct.
    bufferTried_ = true;
    buffer_ = static_cast<std::uint8_t*>(ScratchAlloc(kBufferSize));
  }
  // With kBufferSize 65536, a put of 32767 bytes is copied, while one of 32768 flushes the buffer
  // and goes straight to the file.
  if (buffer_ && size < kBufferSize / 2) {
    if (used_ + size > kBufferSize && !Flush()) return;
    std::memcpy(buffer_ + used_, data, size);
    used_ += size;
    return;
  }
  if (!Flush()) return;
  if (!EnsureFile() || !FileWrite(file_, data, size)) ok_ = false;
}

void OutFile::PutU8(std::uint8_t v) {
  // Skipped until PutBytes has taken the buffer at the first byte.
  if (buffer_ && used_ < kBufferSize && ok_) {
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
  if (!Flush() || !EnsureFile()) return false;
  if (!FileSeek(file_, offset, SeekFrom::Begin))
    ok_ = false;
  else
    position_ = offset;
  return ok_;
}

bool OutFile::Read(void* data, std::size_t size, std::size_t* got) {
  *got = 0;
  if (!Flush() || !EnsureFile()) return false;
  if (!FileRead(file_, data, size, got)) {
    ok_ = false;
    return false;
  }
  position_ += static_cast<std::int64_t>(*got);
  return true;
}

std::int64_t OutFile::Size() {
  if (!Flush() || !EnsureFile()) return -1;
  return FileSize(file_);
}

bool OutFile::Close() {
  Flush();
  if (file_ && !FileClose(file_)) ok_ = false;
  file_ = nullptr;
  ScratchFree(buffer_);
  buffer_ = nullptr;
  return ok_ && created_;
}

Result OutFile::Finish(Result written) {
  // A writer that answered Ok having put nothing still gets its empty file.
  if (written == Result::Ok) (void)EnsureFile();
  const bool closed = Close();
  if (createFailed_) return Result::CreateFile;
  if (written != Result::Ok) return written;
  return closed ? Result::Ok : Result::Failed;
}

}  // namespace zel

// One output type for the writers that produce their bytes themselves: a
// buffered file with little-endian helpers and a sticky failure flag, so a
// writer checks once (at Close) that every byte reached the file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace zel {

class OutFile {
 public:
  OutFile() = default;
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Creates (or replaces) the file; false when it cannot be created.
  bool Create(const char* path, FileAccess access = FileAccess::Write);
  bool IsOpen() const { return file_ != nullptr; }

  void PutU8(std::uint8_t v);
  void PutU16LE(std::uint16_t v);
  void PutU32LE(std::uint32_t v);
  // Large blocks go straight to the file, without a copy.
  void PutBytes(const void* data, std::size_t size);
  // Writes out the buffer; false once anything has failed.
  bool Flush();
  // Flushes, then moves the write position to an absolute offset.
  bool SeekTo(std::int64_t offset);
  // Bytes written so far (the position at the end of the output).
  std::int64_t Position() const { return position_; }
  // Flushes and closes; true only when every write and the close succeeded.
  bool Close();
  // No failure so far.
  bool ok() const { return ok_; }
  PlatformFile* file() const { return file_; }

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  PlatformFile* file_ = nullptr;
  std::uint8_t* buffer_ = nullptr;
  std::size_t used_ = 0;
  std::int64_t position_ = 0;
  bool ok_ = true;
};

}  // namespace zel

// The one output of every writer: a buffered file with little-endian helpers
// and a sticky failure flag, so that a writer checks once that every byte
// reached the file. WriteImageFile opens it on the file a save writes and
// finishes it; writers only put bytes, seek and (for a library that reads
// back what it wrote) read. The file itself is created when the first byte
// goes out, so that a writer that refuses an image or runs short of memory
// before writing anything leaves no file and truncates none.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/result.h"
#include "platform/file.h"

namespace zel {

class OutFile {
 public:
  OutFile() = default;
  // Closes a file still open without writing out what is buffered: a writer
  // that failed leaves its file to whoever opened the output.
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Sends the output to path (copied; a longer one than the system takes
  // cannot be created), created or replaced with that access on the first write.
  void Open(const char* path, FileAccess access = FileAccess::Write);

  void PutU8(std::uint8_t v);
  void PutU16LE(std::uint16_t v);
  void PutU32LE(std::uint32_t v);
  // A block of half the buffer or more goes straight to the file, without a copy.
  void PutBytes(const void* data, std::size_t size);
  // Writes out the buffer; false once anything has failed.
  bool Flush();
  // Flushes, then moves the position to an absolute offset.
  bool SeekTo(std::int64_t offset);
  // Flushes, then reads up to size bytes at the position; *got receives the
  // count. False (and the output failed) on an error.
  bool Read(void* data, std::size_t size, std::size_t* got);
  // Flushes and answers the file's size, or -1.
  std::int64_t Size();
  // The position: bytes written so far unless a seek moved it.
  std::int64_t Position() const { return position_; }
  // Flushes and closes; true only when the file was created and every write
  // and the close succeeded.
  bool Close();
  // Closes the output after its writer answered `written`: CreateFile when
  // the file could not be created (whatever the writer made of that), the
  // writer's own failure, Failed when a byte or the close did not reach the
  // file, else Ok. A writer that answered Ok without a byte made an empty file.
  [[nodiscard]] Result Finish(Result written);
  // No failure so far.
  bool ok() const { return ok_; }
  // The file could not be created.
  bool CreateFailed() const { return createFailed_; }

 private:
  bool EnsureFile();

  static constexpr std::size_t kBufferSize = 1 << 16;
  char path_[kMaxSystemPath] = {};
  FileAccess access_ = FileAccess::Write;
  PlatformFile* file_ = nullptr;
  bool created_ = false;
  std::uint8_t* buffer_ = nullptr;
  bool bufferTried_ = false;
  std::size_t used_ = 0;
  std::int64_t position_ = 0;
  bool ok_ = false;
  bool createFailed_ = false;
};

}  // namespace zel

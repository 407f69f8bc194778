// Files as the writers need them: create-or-replace, write, read, seek, size,
// close, delete, and what a safe save needs (the kind of a path, a temporary
// name beside a target, an atomic replace). Every write reports whether all
// its bytes went out.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

struct PlatformFile;  // opaque; one per open file

enum class FileAccess { Write, ReadWrite };
enum class SeekFrom { Begin, Current, End };

// Creates the file, replacing an existing one; null when it cannot be created.
PlatformFile* FileCreate(const char* path, FileAccess access);
// Opens an existing file for reading; null when it cannot be opened.
PlatformFile* FileOpenRead(const char* path);
// True only when all size bytes were written.
bool FileWrite(PlatformFile* f, const void* data, std::size_t size);
// Reads up to size bytes; *got receives the count. False on an error.
bool FileRead(PlatformFile* f, void* data, std::size_t size, std::size_t* got);
bool FileSeek(PlatformFile* f, std::int64_t offset, SeekFrom from);
// Size in bytes, or -1.
std::int64_t FileSize(PlatformFile* f);
// Closes and frees the handle; false when the close failed (data may be lost).
bool FileClose(PlatformFile* f);
bool FileDelete(const char* path);
bool FileExists(const char* path);

// Room for any path the system takes; a longer one is refused, never cut.
constexpr std::size_t kMaxSystemPath = 4096;
// The longest name the system's file calls open: Windows' ANSI calls stop at
// 260 characters with the NUL.
#if defined(_WIN32)
constexpr std::size_t kMaxOpenPath = 259;
#else
constexpr std::size_t kMaxOpenPath = kMaxSystemPath - 1;
#endif

enum class PathKind {
  Absent,   // nothing by that name
  Regular,  // a regular file (also through a symbolic link)
  Other,    // a device, a FIFO, a folder, a link that leads nowhere
};
PathKind KindOfPath(const char* path);
// The file a save to path stands for: path itself, or where its symbolic
// links lead, so that replacing it keeps the links. False when it does not
// fit in size bytes.
bool ResolvedPath(const char* path, char* out, std::size_t size);
// Whether the user lets us replace this existing file (not read-only).
bool MayReplace(const char* path);
// Gives `to` the permission bits of `from`; false when it cannot.
bool CopyFileMode(const char* from, const char* to);
// Moves from over to in one step: readers see the old file or the new one,
// never a mix. False when nothing moved.
bool FileReplace(const char* from, const char* to);

// Closes the file at the end of a scope unless closed or released before.
class FileGuard {
 public:
  explicit FileGuard(PlatformFile* f = nullptr) : f_(f) {}
  ~FileGuard() {
    if (f_) FileClose(f_);
  }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  PlatformFile* get() const { return f_; }
  explicit operator bool() const { return f_ != nullptr; }
  // Closes now and reports whether the close succeeded.
  bool close() {
    PlatformFile* f = f_;
    f_ = nullptr;
    return f ? FileClose(f) : true;
  }

 private:
  PlatformFile* f_;
};

}  // namespace zel

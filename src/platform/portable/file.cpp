// Files over POSIX descriptors for platforms without the Win32 file API.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/memory.h"

namespace zel {

// Owns its descriptor: FileClose closes it and frees the wrapper together.
struct PlatformFile {
  int fd;
};

// A negative descriptor from a failed open gives null; if the wrapper cannot be allocated, the
// open descriptor is closed rather than leaked.
static PlatformFile* Wrap(int fd) {
  if (fd < 0) return nullptr;
  PlatformFile* f = new (std::nothrow) PlatformFile{fd};
  if (!f) ::close(fd);
  return f;
}

// An existing file is truncated to empty; 0666 is narrowed by the process umask, and O_CLOEXEC
// keeps the descriptor out of programs started by exec.
PlatformFile* FileCreate(const char* path, FileAccess access) {
  if (!path || FaultFires(Fault::FileCreate)) return nullptr;
  int flags = (access == FileAccess::ReadWrite ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
  return Wrap(::open(path, flags | O_CLOEXEC, 0666));
}

PlatformFile* FileOpenRead(const char* path) {
  if (!path) return nullptr;
  return Wrap(::open(path, O_RDONLY | O_CLOEXEC));
}

// write may take fewer bytes than asked, so it loops until all are written; a short write of zero
// or an error returns false with the bytes already written left in the file.
bool FileWrite(PlatformFile* f, const void* data, std::size_t size) {
  if (!f) return false;
  if (FaultFires(Fault::FileWrite)) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(f->fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// got must not be null: it is reset before f is checked. End of file stops the loop and still
// returns true, so *got below size means end of file, not failure; on an error *got counts what
// arrived before it.
bool FileRead(PlatformFile* f, void* data, std::size_t size, std::size_t* got) {
  *got = 0;
  if (!f) return false;
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::read(f->fd, p, size);
    if (n < 0) return false;
    if (n == 0) break;
    p += n;
    size -= static_cast<std::size_t>(n);
    *got += static_cast<std::size_t>(n);
  }
  return true;
}

bool FileSeek(PlatformFile* f, std::int64_t offset, SeekFrom from) {
  if (!f || FaultFires(Fault::FileSeek)) return false;
  int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  return ::lseek(f->fd, static_cast<off_t>(offset), whence) >= 0;
}

// Measures by seeking to the end and back, so the read/write position is unchanged; -1 if any of
// the three seeks fails.
std::int64_t FileSize(PlatformFile* f) {
  if (!f) return -1;
  off_t here = ::lseek(f->fd, 0, SEEK_CUR);
  off_t end = ::lseek(f->fd, 0, SEEK_END);
  if (here < 0 || end < 0 || ::lseek(f->fd, here, SEEK_SET) < 0) return -1;
  return end;
}

// The descriptor is closed and the wrapper deleted even when close fails or the fault fires, so f
// must not be used after any call.
bool FileClose(PlatformFile* f) {
  if (!f) return false;
  bool ok = ::close(f->fd) == 0;
  delete f;
  if (FaultFires(Fault::FileClose)) return false;
  return ok;
}

bool FileDelete(const char* path) { return path && ::unlink(path) == 0; }

bool FileExists(const char* path) { return path && ::access(path, F_OK) == 0; }

PathKind KindOfPath(const char* path) {
  if (!path) return PathKind::Absent;
  struct stat st {};
  if (::stat(path, &st) == 0) return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
  // A name that stat cannot follow but lstat sees is a broken link.
  return ::lstat(path, &st) == 0 ? PathKind::Other : PathKind::Absent;
}

// Only a symbolic link is resolved through realpath; any other path, relative ones included, is
// copied as given. Fails when the result plus its terminator exceeds size.
bool ResolvedPath(const char* path, char* out, std::size_t size) {
  if (!path || !out) return false;
  char resolved[PATH_MAX];
  struct stat st {};
  if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (!::realpath(path, resolved)) return false;
    path = resolved;
  }
  const std::size_t n = std::strlen(path);
  if (n + 1 > size) return false;
  std::memcpy(out, path, n + 1);
  return true;
}

bool MayReplace(const char* path) { return path && ::access(path, W_OK) == 0; }

// 07777 carries the setuid, setgid and sticky bits along with the permissions; stat follows links
// on from.
bool CopyFileMode(const char* from, const char* to) {
  struct stat st {};
  return from && to && ::stat(from, &st) == 0 && ::chmod(to, st.st_mode & 07777) == 0;
}

// rename replaces an existing target in one step, but fails when from and to are on different file
// systems.
bool FileReplace(const char* from, const char* to) {
  if (!from || !to || FaultFires(Fault::FileReplace)) return false;
  return ::rename(from, to) == 0;
}

}  // namespace zel

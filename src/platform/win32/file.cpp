// Files on the Windows API. Handles are wrapped so callers never see HANDLE.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>
#include <new>

#include "platform/file.h"
#include "platform/memory.h"

namespace zel {

// Owned by the caller that opened it; FileClose both closes the handle and deletes this wrapper.
struct PlatformFile {
  HANDLE handle;
};

namespace {

// A failed CreateFileA becomes null; if the wrapper itself cannot be allocated, the handle is
// closed at once so it is not left open, and null is returned.
PlatformFile* Wrap(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  PlatformFile* f = new (std::nothrow) PlatformFile{h};
  if (!f) CloseHandle(h);
  return f;
}

// WriteFile and ReadFile take a DWORD count; larger requests go in pieces.
constexpr std::size_t kMaxChunk = 0x40000000;

}  // namespace

PlatformFile* FileCreate(const char* path, FileAccess access) {
  // An injected FileCreate fault fails the call before the disk is touched.
  if (!path || FaultFires(Fault::FileCreate)) return nullptr;
  // Only ReadWrite adds read rights; every other access value opens write-only, and CREATE_ALWAYS
  // below empties an existing file.
  DWORD rights = access == FileAccess::ReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
  return Wrap(CreateFileA(path, rights, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

PlatformFile* FileOpenRead(const char* path) {
  if (!path) return nullptr;
  // FILE_SHARE_WRITE lets a file that is still being written elsewhere be opened for reading.
  return Wrap(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A short write counts as failure, so true means every byte went out; a size of zero writes
// nothing and succeeds.
bool FileWrite(PlatformFile* f, const void* data, std::size_t size) {
  if (!f || FaultFires(Fault::FileWrite)) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD want = static_cast<DWORD>(size < kMaxChunk ? size : kMaxChunk);
    DWORD done = 0;
    if (!WriteFile(f->handle, p, want, &done, nullptr) || done != want) return false;
    p += done;
    size -= done;
  }
  return true;
}

// End of file is success with a short count: asking 100 bytes with 40 left, ReadFile gives done 40
// < want 100, the loop stops and got is 40. On a failed read got still holds the bytes read before
// it.
bool FileRead(PlatformFile* f, void* data, std::size_t size, std::size_t* got) {
  if (got) *got = 0;
  if (!f) return false;
  char* p = static_cast<char*>(data);
  std::size_t total = 0;
  while (total < size) {
    std::size_t left = size - total;
    DWORD want = static_cast<DWORD>(left < kMaxChunk ? left : kMaxChunk);
    DWORD done = 0;
    if (!ReadFile(f->handle, p + total, want, &done, nullptr)) {
      if (got) *got = total;
      return false;
    }
    total += done;
    if (done < want) break;  // end of file
  }
  if (got) *got = total;
  return true;
}

bool FileSeek(PlatformFile* f, std::int64_t offset, SeekFrom from) {
  if (!f || FaultFires(Fault::FileSeek)) return false;
  DWORD method = from == SeekFrom::Begin     ? FILE_BEGIN
                 : from == SeekFrom::Current ? FILE_CURRENT
                                             : FILE_END;
  // The 64-bit offset splits into a signed high half and a low half, e.g. 0x100000010 gives high 1
  // and low 0x10.
  LONG high = static_cast<LONG>(offset >> 32);
  // INVALID_SET_FILE_POINTER can also be a real low half, so the error is cleared first and only a
  // set error means failure.
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(f->handle, static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

std::int64_t FileSize(PlatformFile* f) {
  if (!f) return -1;
  DWORD high = 0;
  SetLastError(NO_ERROR);
  DWORD low = GetFileSize(f->handle, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
  // High 1 and low 5 give 4294967301.
  return (static_cast<std::int64_t>(high) << 32) | low;
}

bool FileClose(PlatformFile* f) {
  if (!f) return false;
  // The handle is closed and the wrapper deleted even when a fault is injected, so f is never
  // usable afterwards.
  bool fail = FaultFires(Fault::FileClose);
  bool closed = CloseHandle(f->handle) != 0;
  delete f;
  return closed && !fail;
}

bool FileDelete(const char* path) { return path && DeleteFileA(path) != 0; }

bool FileExists(const char* path) {
  if (!path) return false;
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

PathKind KindOfPath(const char* path) {
  if (!path) return PathKind::Absent;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // Only a missing file or folder is Absent; any other error, such as access denied, gives
    // Other.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::Absent
                                                                          : PathKind::Other;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return PathKind::Other;
  // Device names such as NUL or COM1 answer attributes too: only a disk file is regular.
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Opening with no access rights needs no permission to read; a path that cannot be opened at all
  // is Other.
  if (h == INVALID_HANDLE_VALUE) return PathKind::Other;
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  return type == FILE_TYPE_DISK ? PathKind::Regular : PathKind::Other;
}

// Links are replaced as files: the A-functions offer no portable way to follow them.
bool ResolvedPath(const char* path, char* out, std::size_t size) {
  // The path is copied unchanged and must fit with its terminator: a 10-character path needs size
  // at least 11.
  if (!path || !out) return false;
  const std::size_t n = std::strlen(path);
  if (n + 1 > size) return false;
  std::memcpy(out, path, n + 1);
  return true;
}

bool MayReplace(const char* path) {
  // A null or missing path, or a read-only one, may not be replaced.
  const DWORD attributes = path ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
}

// Windows files carry no permission bits of the kind a rename would lose.
bool CopyFileMode(const char* from, const char* to) { return from && to; }

bool FileReplace(const char* from, const char* to) {
  if (!from || !to || FaultFires(Fault::FileReplace)) return false;
  // MOVEFILE_WRITE_THROUGH returns only once the move has reached the disk; an existing target is
  // overwritten.
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace zel

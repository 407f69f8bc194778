#include "writers/save_target.h"

#include <cstring>

#include "platform/path.h"

namespace zel {

Result OpenSaveTarget(const char* fileName, SaveTarget* out) {
  out->target[0] = out->writeTo[0] = '\0';
  out->inPlace = out->created = false;
  if (!fileName || !ResolvedPath(fileName, out->target, sizeof out->target))
    return Result::NameTooLong;
  const PathKind kind = KindOfPath(out->target);
  switch (kind) {
    case PathKind::Other:
      out->inPlace = true;
      std::memcpy(out->writeTo, out->target, std::strlen(out->target) + 1);
      return Result::Ok;
    case PathKind::Regular:
      // A read-only file was refused before saves went through a rename; it still is.
      if (!MayReplace(out->target)) return Result::CreateFile;
      break;
    case PathKind::Absent:
      break;
  }
  if (!TempNameBeside(out->target, out->writeTo, kMaxOpenPath + 1)) {
    // No temporary name beside it is one the system opens (a target near
    // Windows' 260 characters): writing in place is the only way to save it.
    out->inPlace = true;
    out->created = kind == PathKind::Absent;
    std::memcpy(out->writeTo, out->target, std::strlen(out->target) + 1);
    return Result::Ok;
  }
  switch (KindOfPath(out->writeTo)) {
    case PathKind::Absent:
      return Result::Ok;
    // The marker's name is ours: a file by it is what a killed save left.
    case PathKind::Regular:
      FileDelete(out->writeTo);
      return Result::Ok;
    case PathKind::Other:
      return Result::CreateFile;
  }
  return Result::CreateFile;
}

Result SettleSaveTarget(const SaveTarget& t, Result written) {
  if (t.inPlace) {
    if (written != Result::Ok && t.created) FileDelete(t.writeTo);
    return written;
  }
  if (written != Result::Ok) {
    FileDelete(t.writeTo);
    return written;
  }
  // The new file keeps the old one's permissions, as an overwrite would.
  if (KindOfPath(t.target) == PathKind::Regular) (void)CopyFileMode(t.target, t.writeTo);
  if (!FileReplace(t.writeTo, t.target)) {
    FileDelete(t.writeTo);
    return Result::ReplaceFile;
  }
  return Result::Ok;
}

}  // namespace zel

#include "writers/save_target.h"

#include <cstring>

#include "platform/path.h"

namespace zel {

Result OpenSaveTarget(const char* fileName, SaveTarget* out) {
  out->target[0] = out->writeTo[0] = '\0';
  out->inPlace = false;
  if (!fileName || !ResolvedPath(fileName, out->target, sizeof out->target))
    return Result::NameTooLong;
  switch (KindOfPath(out->target)) {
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
  if (!TempNameBeside(out->target, out->writeTo, sizeof out->writeTo)) return Result::NameTooLong;
  switch (KindOfPath(out->writeTo)) {
    case PathKind::Absent: return Result::Ok;
    // The marker's name is ours: a file by it is what a killed save left.
    case PathKind::Regular: FileDelete(out->writeTo); return Result::Ok;
    case PathKind::Other: return Result::CreateFile;
  }
  return Result::CreateFile;
}

Result SettleSaveTarget(const SaveTarget& t, Result written) {
  if (t.inPlace) return written;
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

/*
 * Splits paths into drive, directory, name and extension, joins those parts back together, and
 * derives a temporary file name that sits beside a target. Both '\\' and '/' count as separators.
 * Every output is bounded by its buffer, and a result that does not fit comes back as failure.
 */
#include "platform/path.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zel {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool CopyPart(char* out, const char* begin, const char* end) {
  const std::size_t n = static_cast<std::size_t>(end - begin);
  // A part must leave room for its NUL within kMaxPath bytes.
  if (n >= kMaxPath) return false;
  std::memcpy(out, begin, n);
  out[n] = '\0';
  return true;
}

}  // namespace

// The directory keeps its trailing separator and the extension keeps its dot, split at the last
// dot. For example, "C:\a\b.tar.gz" gives "C:", "\a\", "b.tar" and ".gz", while ".rc" gives an
// empty name with extension ".rc". If any part is too long, all four come back empty.
bool SplitPath(const char* path, PathParts* out) {
  out->drive[0] = out->dir[0] = out->fname[0] = out->ext[0] = '\0';
  const char* p = path;
  if (p[0] != '\0' && p[1] == ':') {
    out->drive[0] = p[0];
    out->drive[1] = ':';
    out->drive[2] = '\0';
    p += 2;
  }
  const char* end = p + std::strlen(p);
  const char* last_sep = nullptr;
  for (const char* q = p; q < end; ++q)
    if (IsSeparator(*q)) last_sep = q;
  const char* name = last_sep ? last_sep + 1 : p;
  const char* dot = nullptr;
  for (const char* q = name; q < end; ++q)
    if (*q == '.') dot = q;
  if (!dot) dot = end;
  if (CopyPart(out->dir, p, name) && CopyPart(out->fname, name, dot) &&
      CopyPart(out->ext, dot, end))
    return true;
  out->drive[0] = out->dir[0] = out->fname[0] = out->ext[0] = '\0';
  return false;
}

bool MakePath(char* out, std::size_t out_size, const char* drive, const char* dir,
              const char* fname, const char* ext) {
  if (out_size == 0) return false;
  std::size_t n = 0;
  bool fits = true;
  // Always keeps one byte free for the terminating NUL. A character that does not fit is dropped
  // and marks the result as failed.
  auto put = [&](char c) {
    if (n + 1 < out_size)
      out[n++] = c;
    else
      fits = false;
  };
  auto puts = [&](const char* s) {
    for (; s && *s; ++s) put(*s);
  };
  // Only the first character of drive is used, and the colon is always added.
  if (drive && *drive) {
    put(drive[0]);
    put(':');
  }
  if (dir && *dir) {
    puts(dir);
    // Adds a backslash only when dir does not already end in a separator. For example, "C", "a",
    // "x", "png" gives "C:a\x.png".
    if (!IsSeparator(dir[std::strlen(dir) - 1])) put('\\');
  }
  puts(fname);
  if (ext && *ext) {
    if (*ext != '.') put('.');
    puts(ext);
  }
  // A path that does not fit is returned as an empty string, never as a truncated one.
  out[fits ? n : 0] = '\0';
  return fits;
}

bool TempNameBeside(const char* target, char* out, std::size_t size) {
  if (!target || !out) return false;
  const std::size_t n = std::strlen(target);
  // The preferred form is target followed by kTempMarker, where sizeof includes the marker's NUL.
  if (n + sizeof kTempMarker <= size) {
    std::memcpy(out, target, n);
    std::memcpy(out + n, kTempMarker, sizeof kTempMarker);
    return true;
  }
  // Stops just after the last '/', '\\' or ':', so the fallback name stays in the target's
  // directory.
  std::size_t dir = n;
  while (dir > 0 && target[dir - 1] != '/' && target[dir - 1] != '\\' && target[dir - 1] != ':')
    --dir;
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (std::size_t i = 0; i < n; ++i)
    hash = (hash ^ static_cast<unsigned char>(target[i])) * 16777619u;
  char name[16];
  // "~zs" plus 8 hex digits plus "~" is 12 characters, which fits name[16] with its NUL. The same
  // target always gives the same name.
  std::snprintf(name, sizeof name, "~zs%08x~", static_cast<unsigned>(hash));
  const std::size_t len = std::strlen(name);
  if (dir + len + 1 > size) return false;
  std::memcpy(out, target, dir);
  std::memcpy(out + dir, name, len + 1);
  return true;
}

}  // namespace zel

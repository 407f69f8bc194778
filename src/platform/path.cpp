#include "platform/path.h"

#include <cstring>

namespace zel {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void CopyPart(char* out, const char* begin, const char* end) {
  std::size_t n = static_cast<std::size_t>(end - begin);
  if (n >= kMaxPath) n = kMaxPath - 1;
  std::memcpy(out, begin, n);
  out[n] = '\0';
}

}  // namespace

void SplitPath(const char* path, PathParts* out) {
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
  CopyPart(out->dir, p, name);
  const char* dot = nullptr;
  for (const char* q = name; q < end; ++q)
    if (*q == '.') dot = q;
  if (!dot) dot = end;
  CopyPart(out->fname, name, dot);
  CopyPart(out->ext, dot, end);
}

void MakePath(char* out, std::size_t out_size, const char* drive, const char* dir,
              const char* fname, const char* ext) {
  if (out_size == 0) return;
  std::size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < out_size) out[n++] = c;
  };
  auto puts = [&](const char* s) {
    for (; s && *s; ++s) put(*s);
  };
  if (drive && *drive) {
    put(drive[0]);
    put(':');
  }
  if (dir && *dir) {
    puts(dir);
    if (!IsSeparator(dir[std::strlen(dir) - 1])) put('\\');
  }
  puts(fname);
  if (ext && *ext) {
    if (*ext != '.') put('.');
    puts(ext);
  }
  out[n] = '\0';
}

}  // namespace zel

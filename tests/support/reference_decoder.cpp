/*
 * Runs the reference decoder script on a file through the shell and reads its output, one "key
 * value" line each, into a RefImage; an error line, a failed run or a pixel string of the wrong
 * length leaves ok false with a reason.
 */
#include "support/reference_decoder.h"

#include <cstdio>
#include <sstream>

namespace zeltest {

std::uint32_t RefImage::Argb(int x, int y) const {
  // Pixels run row by row, four bytes each: (2, 1) in a width-3 image starts at byte (1 * 3 + 2) *
  // 4 = 20.
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) |
         p[2];
}

static std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // Each quote becomes '\'' (close, escaped quote, reopen), so the path stays one shell word.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

RefImage DecodeWithReference(const std::string& path) {
  RefImage r;
  std::string cmd = "/usr/bin/python3 " ZEL_TEST_TOOLS_DIR "/refdecode.py " + ShellQuote(path);
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) {
    r.error = "cannot run the reference decoder";
    return r;
  }
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // A nonzero exit status fails the decode even when output arrived.
  if (pclose(pipe) != 0) {
    r.error = "the reference decoder failed: " + out.substr(0, 200);
    return r;
  }
  std::istringstream in(out);
  std::string line;
  std::string hex;
  while (std::getline(in, line)) {
    auto sp = line.find(' ');
    std::string key = line.substr(0, sp);
    std::string val = sp == std::string::npos ? "" : line.substr(sp + 1);
    if (key == "error")
      r.error = val;
    else if (key == "format")
      r.format = val;
    else if (key == "mode")
      r.mode = val;
    else if (key == "size")
      std::istringstream(val) >> r.width >> r.height;
    else if (key == "info")
      r.info = val;
    else if (key == "rgba")
      hex = val;
  }
  if (!r.error.empty()) return r;
  if (r.width < 1 || r.height < 1 ||
      hex.size() != static_cast<std::size_t>(r.width) * r.height * 8) {
    r.error = "reference decoder gave no pixels: " + out.substr(0, 200);
    return r;
  }
  r.rgba.resize(hex.size() / 2);
  for (std::size_t i = 0; i < r.rgba.size(); ++i)
    r.rgba[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  r.ok = true;
  return r;
}

}  // namespace zeltest
